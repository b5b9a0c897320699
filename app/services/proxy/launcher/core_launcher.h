// The proxy core as a child process: start, readiness, local port, kill.
//
// startCore runs lib/TalveroCore (under /usr/bin/setpriv --pdeathsig KILL when
// that exists) with an empty environment, writes the JSON configuration to its
// standard input and closes it, drains its standard output and error for the
// life of the process, waits for the ready line (or the exit, or the ready
// timeout), then for its loopback port. On failure the process is killed.
// The child also asks the kernel for SIGKILL when the application dies.
//
// Failures meant for the user are thrown as ProxyTextError (share_link.h).
#pragma once

#include "app/core/async/task.h"
#include "app/services/proxy/launcher/core_config.h"
#include "app/services/proxy/launcher/launcher_texts.h"
#include "app/services/proxy/launcher/ports.h"
#include "app/services/proxy/launcher/share_link.h"
#include "engine/messenger.h"

#include <gio/gio.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace talvero {

namespace CoreLauncher {

inline constexpr const char* kSetprivPath = "/usr/bin/setpriv";

// Waits of the launcher; tests shorten them.
struct Timings {
  std::chrono::milliseconds readyWait{9000};    // ready line or exit
  std::chrono::milliseconds portWait{3000};     // waitForLocalPort, in all
  std::chrono::milliseconds portAttempt{400};   // one connection attempt
  std::chrono::milliseconds portRetry{200};     // pause after a failed attempt
  std::chrono::milliseconds killWait{3000};     // exit after SIGKILL
};

struct Options {
  std::optional<std::string> corePath;            // default: corePath()
  engine::BinaryMessenger* messenger = nullptr;   // seal channel; required
  Timings timings;
  // The caller has already had the runner check the core file (the probes
  // check once per round); startCore then skips its own check.
  bool integrityChecked = false;
};

}  // namespace CoreLauncher

namespace detail {
struct CoreProcess;
}

// One running core and its loopback port. Whoever holds it kills it
// (CoreLauncher::killProcess); dropping the last reference leaves the
// process running.
class CoreSession {
 public:
  explicit CoreSession(std::shared_ptr<detail::CoreProcess> process);
  int port() const;
  bool exited() const;
  GPid pid() const;  // 0 once the process has been reaped
  GSubprocess* process() const;
  // Completes when the process has exited.
  Task<void> waitExit() const;

 private:
  std::shared_ptr<detail::CoreProcess> process_;
};

namespace CoreLauncher {

// corePath, isCoreAvailable, coreConfig: core_config.h; reservedPorts,
// pickFreePort: ports.h.

// The runner's answer to "coreIntact" on the seal channel; false for any
// answer but a true bool.
Task<bool> askCoreIntact(engine::BinaryMessenger& messenger);

Task<std::shared_ptr<CoreSession>> startCore(std::string link, bool temporary = false,
                                             Options options = {});
// Completes when 127.0.0.1:port accepts a connection; throws
// ProxyTextError(kPortTimeoutText) when timings.portWait is over.
Task<void> waitForLocalPort(int port, Timings timings = {});
// SIGKILL, then waits for the exit at most timings.killWait. Never fails.
Task<void> killProcess(std::shared_ptr<CoreSession> session, Timings timings = {});

}  // namespace CoreLauncher
}  // namespace talvero
