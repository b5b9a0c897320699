// The organisation endpoints of the demo panel: GET/POST /org and
// GET /org/history, with per-account state in memory.
//
// Sample organisations by the caller's number: DemoPanel::kDemoPhone owns an
// approved organisation (accounts, seats and members in every status, paged
// chats, an invitation from another organisation and memberships);
// DemoPanel::kFullPhone's organisation is suspended. Any other number by its
// last digit: 1 pending, 2 rejected, 3 an unknown status, 4 applications
// closed, 6 suspended (the same sample); else no organisation yet. POST /org/demo/approve approves the
// caller's pending application (the demo's switch).
//
// The wallet is the organisation panel's own (charged and refunded by the
// actions). A price or date that is not the current one answers 409; any
// action but respond and leave answers 400 while the application is pending
// and 403 while the organisation is suspended.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

// The number of the account whose session made the request, or none.
using DemoOrgCaller = std::function<std::optional<std::string>(const RecordedRequest&)>;

void installDemoOrgRoutes(FakePanel& panel, DemoOrgCaller caller);

}  // namespace talvero::testsupport
