/*
 * Lends callers one process-wide messenger, with the runner's seal registered on first use.
 */
#include "tests/support/proxy_fixtures/runner_seal.h"

#include "runner/device_seal.h"

namespace talvero::testsupport {

engine::BinaryMessenger& runnerSealMessenger() {
  static engine::BinaryMessenger* messenger = [] {
    // Never deleted here, so the reference stays valid even during static destruction.
    auto* m = new engine::BinaryMessenger();
    device_seal_register(m);
    return m;
  }();
  return *messenger;
}

}  // namespace talvero::testsupport
