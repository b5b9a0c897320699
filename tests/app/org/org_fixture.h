// A sample organisation answer and a screen that records what the action
// runner asks of it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/async/task.h"
#include "app/org/panel/org_actions.h"
#include "app/org/panel/org_repository.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/text/without_zwnj.h"

namespace talvero::orgtest {

using testsupport::withoutZwnj;

// Every status, with the values the actions send back.
inline constexpr const char* kSampleView = R"({
  "enabled": true, "minWallet": 1000000, "panelFee": 500000, "wallet": 3000000, "termDays": 30,
  "org": {"name": "شرکت آریا", "status": "approved", "reason": null, "appliedAt": "2026-11-01T09:00:00Z",
          "form": {"name": "شرکت آریا", "headcount": 12}},
  "features": [{"key": "images", "label": "تصویر", "hint": "ساخت تصویر"}, 5],
  "plans": [{"id": "plan-1", "productName": "دستیار", "type": "chatgpt", "price": 9007199254740993,
             "memberPrice": 150000, "seats": 5}],
  "accounts": [
    {"id": "acc/1", "label": "فروش", "productName": "دستیار", "type": "chatgpt", "status": "active", "seats": 5,
     "used": 2, "renewPrice": 2400000, "memberPrice": 150000, "paidUntil": "2026-12-21T10:00:00.000Z",
     "daysLeft": 4, "autoRenew": true, "openSub": "sub-1",
     "members": [{"id": "seat-1", "memberId": "m-2", "memberName": "مریم", "phone": "09121110001",
                  "status": "active", "endAt": "2026-12-30T08:00:00+03:30", "daysLeft": 13, "autoRenew": false},
                 {"id": "seat-2", "memberId": "m-3", "memberName": "رضا", "phone": "09121110002",
                  "status": "revoked", "endAt": "soon", "daysLeft": 0, "autoRenew": false}]},
    {"id": "acc-2", "label": "فنی", "status": "expired", "seats": 0, "used": 0, "renewPrice": 0, "memberPrice": 0},
    {"id": "acc-3", "label": "پشتیبانی", "status": "requested", "seats": 5, "used": 0, "renewPrice": null,
     "memberPrice": 150000}
  ],
  "members": [
    {"id": "m-1", "phone": "09120000000", "name": "مدیر", "status": "active", "isOwner": true},
    {"id": "m-2", "phone": "09121110001", "name": "مریم", "status": "active", "accounts": ["فروش"], "denied": ["images"]},
    {"id": "m-3", "phone": "09121110002", "name": "", "status": "active"},
    {"id": "m-4", "phone": "09121110003", "name": null, "status": "invited"},
    {"id": "m-5", "phone": "09121110004", "status": "removed"}
  ],
  "nextBill": 2700000,
  "invites": [{"id": "inv-1", "orgName": "هلدینگ پارس"}],
  "memberships": [{"id": "ms-1", "orgName": "مؤسسهٔ دانش", "isOwner": false, "denied": ["تصویر"],
                   "seats": [{"productName": "دستیار", "status": "paused", "endAt": "2026-12-20T00:00:00Z"}]}]
})";

// Handles the main-loop work already queued, without waiting for more.
inline void drainQueued() {
  // With FALSE the call does not block, and it returns false when no source was ready, which ends
  // the loop. Work queued by a callback while draining is run too, so a source that stays ready
  // would keep the loop going.
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Sends one request of its own through the client (its answer does not
// matter) and waits for its end. The client sends in order, so a request it
// started before this one is in the panel's log when this returns: a count
// read afterwards shows whether one was started.
inline bool roundTrip(ApiClient& api) {
  // The flag is shared with the callback rather than kept on the stack: if waitFor gives up, the
  // callback may still run after this function has returned.
  auto done = std::make_shared<bool>(false);
  // The client is a parameter, not a capture. The closure is a temporary that dies with this
  // statement, while a coroutine's parameters live in its frame. The callback ignores the
  // exception it is given, so a failed request ends the wait as well.
  spawnWithCallback([](ApiClient& client) -> Task<void> { co_await client.apiGet("/round-trip"); }(api), nullptr,
                    [done](std::exception_ptr) { *done = true; });
  return testsupport::waitFor([&] { return *done; });
}

// Parsed anew on each call, so a test can change its view without touching another's.
inline OrgView sampleView() { return parseOrgView(nlohmann::json::parse(kSampleView)); }

// The extra text is spliced in as it stands, so it must be empty or end with its own comma:
// passing "id": "a", with the comma gives an answer with ok, id and view.
inline std::string answerWithView(const std::string& extra = "") {
  return std::string(R"({"ok": true, )") + extra + R"("view": )" + kSampleView + "}";
}

// Plays the page for the action runner without a display. Its state is public: a test sets
// mounted, busy, view or confirmAnswer beforehand and reads the counters and lists afterwards.
class RecordingScreen : public OrgActionScreen {
 public:
  // Only a reference is kept, so the repository must outlive the screen.
  explicit RecordingScreen(OrgRepository& repository) : repository_(repository) {}

  bool orgMounted() const override { return mounted; }
  bool orgBusy() const override { return busy; }
  void setOrgBusy(bool value) override { busy = value; }
  const std::optional<OrgView>& orgView() const override { return view; }
  // Counts the views handed over through this setter. A silent reload assigns the view directly
  // and raises its own counter, so a test can tell the two apart.
  void setOrgView(OrgView value) override {
    view = std::move(value);
    ++viewsSet;
  }
  // The counter rises before the request, so a failed reload counts too. The view is replaced only
  // once the fetch has succeeded; on failure the old one stays.
  Task<bool> reloadOrgSilently() override {
    ++reloads;
    try {
      view = co_await repository_.fetchOrg();
      co_return true;
    } catch (const Cancelled&) {
      // Cancellation has to be caught before the general handler, which would otherwise turn it
      // into an ordinary false.
      throw;
    } catch (...) {
      co_return false;
    }
  }
  void showOrgSnack(const std::string& text) override { snacks.push_back(text); }
  // Answers without waiting, with the value confirmAnswer has at that moment; the question is
  // stored either way.
  Task<bool> confirmOrg(const OrgConfirmation& confirmation) override {
    confirmations.push_back(confirmation);
    co_return confirmAnswer;
  }
  // Ends at once, like a dialog that is closed straight away, and keeps the pair in the order
  // required, wallet.
  Task<void> showWalletShortfallDialog(std::int64_t required, std::int64_t wallet) override {
    shortfalls.emplace_back(required, wallet);
    co_return;
  }
  AppNotifiers& orgNotifiers() override { return notifiers; }

  AppNotifiers notifiers;

  bool mounted = true;
  bool busy = false;
  std::optional<OrgView> view;
  int viewsSet = 0;
  int reloads = 0;
  bool confirmAnswer = true;
  std::vector<std::string> snacks;
  std::vector<OrgConfirmation> confirmations;
  std::vector<std::pair<std::int64_t, std::int64_t>> shortfalls;

 private:
  OrgRepository& repository_;
};

class OrgFixture : public apitest::PanelFixture {
 protected:
  OrgFixture() : client_(config()), repository_(client_), screen_(repository_) {}

  // Reads and actions share one path, so the method tells them apart. The copies keep the order in
  // which the panel returns them.
  std::vector<testsupport::RecordedRequest> posts() {
    std::vector<testsupport::RecordedRequest> out;
    for (auto& r : panel_.requestsTo("/api/app/org")) {
      if (r.method == "POST") out.push_back(r);
    }
    return out;
  }

  // The declaration order matters: members are built from top to bottom, and the repository takes
  // the client, the screen the repository. They are destroyed in reverse.
  ApiClient client_;
  OrgRepository repository_;
  RecordingScreen screen_;
};

}  // namespace talvero::orgtest
