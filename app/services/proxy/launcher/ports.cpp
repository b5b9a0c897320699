/*
 * Finds loopback ports by letting the kernel choose one and reading back its choice. A single
 * process-wide set remembers the ports promised to temporary cores; pickFreePort consults and
 * fills it, and other code erases entries when a core ends. The set has no lock.
 */
#include "app/services/proxy/launcher/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace talvero::CoreLauncher {

namespace {
constexpr int kExtraBinds = 20;
}

std::set<int>& reservedPorts() {
  static std::set<int> ports;
  return ports;
}

int bindLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    close(fd);
    throw std::system_error(err, std::generic_category(), "bind 127.0.0.1:0");
  }
  close(fd);
  return ntohs(addr.sin_port);
}

int pickFreePort(bool reserve, const std::function<int()>& bindOnce) {
  int port = bindOnce();
  // With the first bind above this makes at most 21 tries. Inserting a port that is already in the
  // set changes nothing, so one later erase frees it.
  for (int i = 0; i < kExtraBinds && reservedPorts().count(port) > 0; ++i) port = bindOnce();
  if (reserve) reservedPorts().insert(port);
  return port;
}

}  // namespace talvero::CoreLauncher
