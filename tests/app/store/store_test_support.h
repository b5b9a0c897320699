// Shared pieces of the store tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/settings/settings_store.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/text/without_zwnj.h"

namespace talvero::storetest {

// The text with every U+200C removed: the written texts put the zero-width
// non-joiners back, the reference texts have none.
using testsupport::withoutZwnj;

// Counts the bumps of a change counter while it exists.
class ChangeCount {
 public:
  explicit ChangeCount(AppNotifiers& notifiers)
      : notifiers_(notifiers), id_(notifiers.changeCounter().addListener([this] { ++count_; })) {}
  ~ChangeCount() { notifiers_.changeCounter().removeListener(id_); }
  ChangeCount(const ChangeCount&) = delete;
  ChangeCount& operator=(const ChangeCount&) = delete;
  int operator()() const { return count_; }

 private:
  AppNotifiers& notifiers_;
  int count_ = 0;
  ChangeNotifier::ListenerId id_;
};

// Sends one request through api and waits for its answer (a 404, which
// counts for no page). The panel answers requests in the order they came,
// so one sent before it, with no longer a wait of its own, has had its
// answer taken in by then: the later event that shows nothing more came of
// the earlier one.
inline void roundTrip(ApiClient& api) {
  try {
    runUntilComplete(api.apiGet("/test-round-trip"));
  } catch (const ApiError&) {
  }
}

// Logs the demo panel's sample account in through api and keeps its token.
inline void loginToDemoPanel(ApiClient& api, SettingsStore& settings) {
  auto login = runUntilComplete(api.apiPost("/auth/password-login",
                                            JsonBody{{"phone", testsupport::DemoPanel::kDemoPhone},
                                                     {"password", "demo1234"},
                                                     {"devicePublicKey", "store-test-key"}}));
  runUntilComplete(settings.saveAccessToken(login["accessToken"].get<std::string>()));
}

}  // namespace talvero::storetest
