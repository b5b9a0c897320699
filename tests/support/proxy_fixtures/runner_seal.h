// The runner's real seal channel ("publicKey", "open", "coreIntact") on a
// private messenger of the test process, over the session's keyring. Tests
// that use it take the "keyring" resource lock.
#pragma once

#include "engine/messenger.h"

namespace talvero::testsupport {

engine::BinaryMessenger& runnerSealMessenger();

}  // namespace talvero::testsupport
