// The chat-backup endpoints of the demo panel: GET /chat-backup/status,
// /chat-backup/me?subscriptionId=... and /chat-backup/<conversation id>.
//
// DemoPanel::kDemoPhone is entitled and has sample conversations under its
// active subscription s-1001 (one of them long, one with text that looks
// like markup); every other number is not entitled.
#pragma once

#include "tests/support/panel/demo_panel_org.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

// caller: the number of the account whose session made the request.
void installDemoBackupRoutes(FakePanel& panel, DemoOrgCaller caller);

}  // namespace talvero::testsupport
