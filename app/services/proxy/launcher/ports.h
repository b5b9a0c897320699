// Loopback ports for proxy cores.
#pragma once

#include <functional>
#include <set>

namespace talvero::CoreLauncher {

// Ports handed to temporary cores and not yet released (UI thread only).
std::set<int>& reservedPorts();

// Binds 127.0.0.1:0 once and returns the port the system gave (the socket is
// closed again). Throws std::system_error when no socket can be bound.
int bindLoopbackPort();

// A free loopback port, avoiding reservedPorts: up to 20 more binds while the
// port is reserved, after which the last port is used anyway. With reserve
// the port is added to reservedPorts. bindOnce is a seam for tests.
int pickFreePort(bool reserve, const std::function<int()>& bindOnce = bindLoopbackPort);

}  // namespace talvero::CoreLauncher
