// GET /ping of the panel, the target of the latency probes: 200 {"ok": true}
// after a delay that a test may change at any time.
#pragma once

#include "tests/support/panel/fake_panel.h"

#include <atomic>
#include <chrono>
#include <memory>

namespace talvero::testsupport {

class PingRoute {
 public:
  explicit PingRoute(FakePanel& panel, std::chrono::milliseconds delay = std::chrono::milliseconds(0));
  void setDelay(std::chrono::milliseconds delay);

 private:
  std::shared_ptr<std::atomic<long long>> delayMs_;
};

}  // namespace talvero::testsupport
