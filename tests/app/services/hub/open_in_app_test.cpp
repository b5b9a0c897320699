/*
 * Runs openServiceInApp on the main loop against a scripted fetch and a ModalHost holding two
 * routes. A match with a workspace puts a request in the hub and pops the navigator to its first
 * route; the other outcomes show a text and leave the hub empty. One call may run at a time,
 * across navigators and hubs, so the later tests also check that the lock is released, even when
 * the window goes away during the wait.
 */
#include "app/services/hub/open_service_in_app.h"

#include <gtest/gtest.h>

#include "app/core/api/api_client.h"
#include "app/ui/nav/modal_host.h"
#include "app/ui/nav/navigator.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;
using namespace std::chrono_literals;

Subscription withWorkspace(const std::string& id) {
  Subscription s;
  s.id = id;
  Workspace w;
  w.url = "https://chat.example.com/";
  w.cookieDomain = ".example.com";
  w.choiceCookie = "zr_ws_a";
  s.workspace = w;
  return s;
}

// What the fake panel call does: answer after a delay, or fail.
struct Script {
  std::vector<Subscription> answer;
  // Wins over answer: when it is set, the fetch throws after the wait and answer is not used.
  std::exception_ptr error;
  std::chrono::milliseconds wait{5};
  int calls = 0;
};

// The task reads the script after its delay, through a pointer held in the lambda object and not
// in the coroutine frame. Both the script and the returned function must therefore outlive the
// task. The call is counted before the wait, so an unanswered fetch shows up too.
SubscriptionsFetch scripted(Script* script) {
  return [script]() -> Task<std::vector<Subscription>> {
    ++script->calls;
    co_await delay(script->wait);
    if (script->error) std::rethrow_exception(script->error);
    co_return script->answer;
  };
}

class OpenInAppTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window_ = std::make_unique<Gtk::Window>();
    // Managed widgets belong to their container, so host_ is left dangling once window_ is reset.
    host_ = Gtk::make_managed<ModalHost>();
    window_->add(*host_);
    first_ = Gtk::make_managed<Gtk::Label>("first");
    second_ = Gtk::make_managed<Gtk::Label>("second");
    host_->pushRoute(*first_);
    host_->pushRoute(*second_);
    window_->show_all();
    testsupport::runQueued();
  }
  std::unique_ptr<Gtk::Window> window_;
  ModalHost* host_ = nullptr;
  Gtk::Label* first_ = nullptr;
  Gtk::Label* second_ = nullptr;
  OpenServiceHub hub_;
};

TEST_F(OpenInAppTest, OutcomesTable) {
  struct Row {
    const char* name;
    std::vector<Subscription> answer;
    std::exception_ptr error;
    Glib::ustring snack;
    bool opened;
  };
  // The id matches the one asked for, so this row fails on the absent workspace alone and gets the
  // same text as no match.
  Subscription noWorkspace;
  noWorkspace.id = "s1";
  // The message of an ApiError reaches the user as it is. Other exceptions, here "parse", are
  // replaced by a fixed text.
  const Row rows[] = {
      {"match", {withWorkspace("s0"), withWorkspace("s1")}, nullptr, "", true},
      {"no match", {withWorkspace("s0")}, nullptr, kOpenInAppUnavailableText, false},
      {"no workspace", {noWorkspace}, nullptr, kOpenInAppUnavailableText, false},
      {"api error", {}, std::make_exception_ptr(ApiError("پنل پاسخ نداد", 500)), "پنل پاسخ نداد", false},
      {"other error", {}, std::make_exception_ptr(std::runtime_error("parse")), kOpenInAppFailedText, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // The matching row pops the host down to one route; pushing a second again lets the next row
    // start from two.
    if (host_->routeCount() == 1) host_->pushRoute(*Gtk::make_managed<Gtk::Label>("second"));
    OpenServiceHub hub;
    Script script{row.answer, row.error};
    runUntilComplete(openServiceInApp(inAppNavigator(*first_), "s1", "/", scripted(&script), hub));
    EXPECT_EQ(snackText(*host_), row.snack.raw());
    EXPECT_EQ(hub.pendingRequest().has_value(), row.opened);
    if (row.opened) {
      EXPECT_EQ(hub.pendingRequest()->subscription.id, "s1");
      EXPECT_EQ(host_->routeCount(), 1u) << "the navigator pops to its first route";
    }
  }
}

// The second call is made while the first sits in its 50 ms wait. A count of 0 for the fast script
// shows that it was turned away before fetching, not merely that its result was dropped.
TEST_F(OpenInAppTest, OneCallAtATime) {
  Script slow{{withWorkspace("s1")}, nullptr, 50ms};
  Script fast{{withWorkspace("s1")}, nullptr, 1ms};
  bool firstDone = false;
  spawnWithCallback(openServiceInApp(inAppNavigator(*first_), "s1", "/", scripted(&slow), hub_), nullptr,
                    [&](std::exception_ptr) { firstDone = true; });
  runUntilComplete(openServiceInApp(inAppNavigator(*first_), "s1", "/", scripted(&fast), hub_));
  EXPECT_EQ(fast.calls, 0) << "a second call while the first waits does nothing";
  while (!firstDone) g_main_context_iteration(nullptr, TRUE);
  runUntilComplete(openServiceInApp(inAppNavigator(*first_), "s1", "/", scripted(&fast), hub_));
  EXPECT_EQ(fast.calls, 1) << "after the first returns, a new call works";
}

TEST_F(OpenInAppTest, NavigatorGoneMeansSilence) {
  // The fetch fails after the host is gone, so the error text has nowhere to appear. The call must
  // still run to its end without touching the destroyed widgets.
  Script slow{{}, std::make_exception_ptr(ApiError("x", 500)), 30ms};
  bool done = false;
  spawnWithCallback(openServiceInApp(inAppNavigator(*first_), "s1", "/", scripted(&slow), hub_), nullptr,
                    [&](std::exception_ptr) { done = true; });
  window_.reset();  // the host and its pages go away while the call waits
  while (!done) g_main_context_iteration(nullptr, TRUE);
  Script again{{}, nullptr};
  // The flag was cleared: a later call runs (and returns at once without a host).
  auto* lone = Gtk::make_managed<Gtk::Label>("x");
  Gtk::Window other;
  auto* host = Gtk::make_managed<ModalHost>();
  other.add(*host);
  host->pushRoute(*lone);
  runUntilComplete(openServiceInApp(inAppNavigator(*lone), "s1", "/", scripted(&again), hub_));
  // Were the lock still held by the interrupted call, the fetch would not run and this would be 0.
  EXPECT_EQ(again.calls, 1);
}

}  // namespace
}  // namespace talvero
