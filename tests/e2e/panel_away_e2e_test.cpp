// The real program (demo flavour) while the panel goes away in the middle of
// a session and comes back on the same port. While it is away: a request in
// flight loses its connection, sections opened or pulled to reload show the
// error view with the API client's connection text, the account section
// keeps its profile, a purchase that could not leave says so, and the session
// stays (no logout, the stored token kept). Once it is back: each retry or
// pull loads its page with one request, nothing is sent twice and no paid
// call again; the program closes cleanly, its next start with the panel away
// shows the offline screen with the login kept and its retry lands in the
// panel. Also an answer that never comes (the receive timeout), a service
// tab, its picker and its heartbeat across the panel's absence, and a start
// whose profile fails after the heartbeat held.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::awaitRequestWhere;
using talvero::e2e::awaitServicePageRequest;
using talvero::e2e::readFile;
using talvero::e2e::RecordedRequest;
using talvero::e2e::requestsOf;
using talvero::e2e::servicePageRequests;
using talvero::e2e::spinUntil;
using talvero::e2e::storedToken;
using talvero::e2e::UiDriver;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using namespace std::chrono_literals;

constexpr const char* kNoConnection = "ارتباط با سرور برقرار نشد. اتصال خود را بررسی کنید.";
constexpr const char* kLoadFailedTitle = "اطلاعات دریافت نشد";
constexpr const char* kRetry = "تلاش مجدد";
constexpr const char* kLostAnswer =
    "پاسخ سرور نرسید و معلوم نیست خرید انجام شده یا نه. پیش از خریدِ دوباره، «اشتراک من» و موجودیِ «کیف پول» را "
    "ببینید.";
// The login page's phone step.
constexpr const char* kPasswordLogin = "ورود با رمز عبور";
constexpr const char* kOfflineTitle = "اتصال به اینترنت برقرار نیست";
constexpr const char* kMySubscriptions = "اشتراک من";
constexpr const char* kMySubscriptionsSubtitle =
    "اشتراک‌های فعال‌تان را از این‌جا باز کنید، وضعیتشان را ببینید و پیش از پایان تمدید کنید.";
constexpr const char* kProducts = "محصولات";
constexpr const char* kProductsSubtitle =
    "سرویس موردنظرتان را انتخاب کنید. از هر سرویس می‌توانید چند اشتراک مستقل داشته باشید.";
constexpr const char* kAccount = "حساب کاربری";
constexpr const char* kAccountSubtitle = "اطلاعات حساب و خلاصهٔ خریدهای شما.";
constexpr const char* kAssistant = "دستیار هوشمند پلاس";
constexpr const char* kStudio = "استودیو تصویرسازی";
constexpr const char* kAssistantHost = "assistant.talvero.localhost";
// The assistant card's "ورود", named by the service it opens.
const std::string kOpenAssistant = std::string("ورود به ") + kAssistant;
constexpr const char* kPageLoading = "در حال بارگذاری";
constexpr const char* kPageFailedTitle = "صفحه باز نشد";
constexpr const char* kPageFailedMessage = "اتصال برقرار نشد. اینترنت را بررسی کنید و دوباره تلاش کنید.";
constexpr const char* kPaymentsSubtitle = "تراکنش‌های ثبت‌شده روی حساب شما.";

// A section first opened while the panel is away: the panel path its page
// loads, a widget only its loaded page shows, and whether the user reloads
// it by pulling the page down (the wheel at its top) rather than with the
// error view's retry.
struct AwaySection {
  const char* label;
  const char* apiPath;
  const char* loadedRole;
  const char* loadedName;
  bool pulled = false;
};

// The first loses its request in flight when the panel goes; the others
// find no panel at all.
const std::vector<AwaySection> kAwaySections = {
    {"پشتیبانی", "/support", "label", "راه‌های ارتباطی"},
    {"اطلاعیه‌ها", "/announcements", "label", "به\u200cروزرسانی امنیتی برنامه"},
    {"فاکتورها", "/purchases/me", "label", "هنوز فاکتوری ندارید"},
    {"کیف پول", "/wallet", "push button", "پرداخت و شارژ", true},
    {"پنل سازمانی", "/org", "label", "شرکت نمونهٔ آریا"},
    {"هدیه", "/gifts", "label", "هدیه بده"},
};

// A heartbeat of the assistant's tab.
bool isTabHeartbeat(const RecordedRequest& r) {
  if (r.path != std::string(FakePanel::kApiBase) + "/me/heartbeat") return false;
  auto id = r.query.find("subscriptionId");
  return id != r.query.end() && id->second == "s-2001";
}

class PanelAwayE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    criticalsFatal_ = true;
    demo_.install(panel_);
    trustPanel(panel_);
  }

  static DemoPanel::Options demoOptions() {
    DemoPanel::Options options;
    options.latestVersion = "1.2.4";  // no update offer over the pages
    return options;
  }

  // The requests of method and path that came after the first `from` of the
  // log.
  std::vector<RecordedRequest> requestsSince(std::size_t from, const std::string& method,
                                             const std::string& apiPath) const {
    const std::string path = std::string(FakePanel::kApiBase) + apiPath;
    std::vector<RecordedRequest> out;
    const auto all = panel_.requests();
    for (std::size_t i = from; i < all.size(); ++i) {
      if (all[i].method == method && all[i].path == path) out.push_back(all[i]);
    }
    return out;
  }

  // The error view of a page that could not reach the panel.
  void expectConnectionError(const std::string& where, int ms = 20000) {
    EXPECT_TRUE(waitFor("label", kLoadFailedTitle, 0, ms)) << where;
    EXPECT_TRUE(waitFor("label", kNoConnection)) << where;
    EXPECT_TRUE(waitFor("push button", kRetry)) << where;
  }

  // Still signed in: the shell's rail, no login page, no offline screen,
  // the same token stored and no logout sent.
  void expectSignedIn(const std::string& where) {
    EXPECT_TRUE(sectionItem(kMySubscriptions)) << where;
    EXPECT_FALSE(ui_->find("push button", kPasswordLogin)) << where;
    EXPECT_FALSE(ui_->showsText(kOfflineTitle)) << where;
    EXPECT_EQ(storedToken(), token_) << where;
    EXPECT_TRUE(requestsOf(panel_, "POST", "/auth/logout").empty()) << where;
  }

  // Password login of the full demo account (freeing a device), on a
  // window tall enough for every item of the rail.
  void logIn() {
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo_.options().password));
    ASSERT_TRUE(sectionItem(kMySubscriptions, 20000));
    ASSERT_TRUE(spinUntil([&] { return (token_ = storedToken()).has_value(); }, 10000)) << "no token stored";
    ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 960));
  }

  DemoPanel demo_{demoOptions()};
  FakePanel panel_;
  std::optional<std::string> token_;
};

TEST_F(PanelAwayE2eTest, ThePanelGoingAwayKeepsTheSessionAndItsReturnBringsTheDataBack) {
  ASSERT_NO_FATAL_FAILURE(logIn());

  // The products page, loaded while the panel is there (the reviewed ids
  // are its last request).
  ASSERT_NO_FATAL_FAILURE(pressItem(kProducts));
  ASSERT_TRUE(waitFor("label", kProductsSubtitle, 0, 20000));
  ASSERT_TRUE(awaitRequest(panel_, "GET", "/reviews/mine/all", 20000));
  ASSERT_TRUE(waitFor("push button", "خرید"));

  // The panel goes while a page waits for its answer: the page ends on its
  // error view, not on its loader.
  const AwaySection& inFlight = kAwaySections[0];
  panel_.queueApi("GET", inFlight.apiPath, Answer::json(200, {}).after(120s));
  ASSERT_NO_FATAL_FAILURE(pressItem(inFlight.label));
  ASSERT_TRUE(awaitRequest(panel_, "GET", inFlight.apiPath));
  panel_.stop();
  const std::size_t loggedBeforeAway = panel_.requestCount();
  expectConnectionError(std::string("in flight: ") + inFlight.label);
  shot("e2e-panel-away-error");

  // Sections opened while it is away show the same view; a retry ends on it
  // again.
  for (std::size_t i = 1; i < kAwaySections.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(pressItem(kAwaySections[i].label));
    expectConnectionError(kAwaySections[i].label);
  }
  ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
  expectConnectionError("retry while away");

  // A section loaded before keeps its data; pulling it to reload ends in
  // the error view.
  ASSERT_NO_FATAL_FAILURE(pressItem(kMySubscriptions));
  EXPECT_TRUE(waitFor("label", kMySubscriptionsSubtitle));
  EXPECT_TRUE(waitFor("label", kAssistant));
  EXPECT_FALSE(ui_->showsText(kLoadFailedTitle));
  ASSERT_NO_FATAL_FAILURE(wheel(4, 5));
  expectConnectionError("my subscriptions pulled while away");

  // The account section reloads the profile: it fails, the page keeps the
  // profile it has and the session stays.
  ASSERT_NO_FATAL_FAILURE(pressItem(kAccount));
  EXPECT_TRUE(waitFor("label", kAccountSubtitle));
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("account section while away"));

  // A purchase: the wallet cannot be read, so the gateway checkout is tried;
  // its connection is refused, so nothing left and the dialog says the
  // connection failed (never that the order may exist).
  ASSERT_NO_FATAL_FAILURE(pressItem(kProducts));
  ASSERT_NO_FATAL_FAILURE(press("push button", "خرید"));
  ASSERT_TRUE(waitFor("label", kNoConnection, 0, 20000)) << "the purchase did not say the connection failed";
  EXPECT_FALSE(ui_->showsText(kLostAnswer));
  ASSERT_NO_FATAL_FAILURE(press("push button", "باشه"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->showsText(kNoConnection); }, 5000)) << "the dialog stays";
  EXPECT_TRUE(waitFor("push button", "خرید"));
  EXPECT_FALSE(ui_->showsText(kLoadFailedTitle));
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("after the purchase while away"));
  EXPECT_EQ(panel_.requestCount(), loggedBeforeAway) << "a request reached a stopped panel";

  // The panel comes back on its port. Each section's retry loads it with
  // one request, under the same login.
  panel_.start();
  const std::size_t back = panel_.requestCount();
  for (const AwaySection& section : kAwaySections) {
    ASSERT_NO_FATAL_FAILURE(pressItem(section.label));
    ASSERT_TRUE(waitFor("push button", kRetry)) << section.label;
    if (section.pulled) {
      ASSERT_NO_FATAL_FAILURE(wheel(4, 5));
    } else {
      ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
    }
    EXPECT_TRUE(waitFor(section.loadedRole, section.loadedName, 0, 20000)) << section.label;
    EXPECT_FALSE(ui_->showsText(kLoadFailedTitle)) << section.label;
    const auto loads = requestsSince(back, "GET", section.apiPath);
    ASSERT_EQ(loads.size(), 1u) << section.label;
    EXPECT_EQ(loads[0].bearerToken(), token_) << section.label;
  }
  // Pulled again, my subscriptions come back.
  ASSERT_NO_FATAL_FAILURE(pressItem(kMySubscriptions));
  ASSERT_TRUE(waitFor("push button", kRetry));
  ASSERT_NO_FATAL_FAILURE(wheel(4, 5));
  EXPECT_TRUE(waitFor("label", kAssistant, 0, 20000));
  EXPECT_FALSE(ui_->showsText(kLoadFailedTitle));
  EXPECT_EQ(requestsSince(back, "GET", "/subscriptions/me").size(), 1u);
  shot("e2e-panel-back");
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("after the panel came back"));
  EXPECT_TRUE(demo_.isSessionValid(*token_));
  // Nothing sent while the panel was away is sent again now: no checkout,
  // nothing twice, nothing but the retries' loads (and what they lead to).
  EXPECT_TRUE(requestsOf(panel_, "POST", "/purchases/checkout").empty());
  const auto log = panel_.requests();
  std::set<std::pair<std::string, std::string>> seen;
  for (std::size_t i = back; i < log.size(); ++i) {
    EXPECT_TRUE(log[i].method == "GET" || log[i].path == std::string(FakePanel::kApiBase) + "/announcements/read")
        << log[i].method << " " << log[i].path;
    EXPECT_TRUE(seen.insert({log[i].method, log[i].path}).second) << "again: " << log[i].method << " " << log[i].path;
  }

  // It closes cleanly. The next start finds the panel away: the offline
  // screen, with the login kept; once the panel is back, the retry lands in
  // the panel under the same login.
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
  panel_.stop();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(waitFor("label", kOfflineTitle, 0, 30000)) << readFile(errPath());
  EXPECT_FALSE(ui_->find("push button", kPasswordLogin));
  EXPECT_EQ(storedToken(), token_);
  panel_.start();
  const std::size_t retried = panel_.requestCount();
  ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
  EXPECT_TRUE(sectionItem(kMySubscriptions, 20000)) << readFile(errPath());
  const auto heartbeats = requestsSince(retried, "GET", "/me/heartbeat");
  ASSERT_EQ(heartbeats.size(), 1u);
  EXPECT_EQ(heartbeats[0].bearerToken(), token_);
  const auto profiles = requestsSince(retried, "GET", "/profile");
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0].bearerToken(), token_);
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("after a new start"));

  // Logging out while the panel is away still ends the session here.
  panel_.stop();
  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج"));
  EXPECT_TRUE(waitFor("push button", kPasswordLogin, 0, 20000)) << "no login page after the logout";
  EXPECT_TRUE(spinUntil([] { return !storedToken().has_value(); }, 10000)) << "the token stays stored";
}

// The panel takes a request and never answers (a connection that stalls):
// the page's loader ends at the receive timeout in the same error view, the
// session stays, and the retry loads the page.
TEST_F(PanelAwayE2eTest, AnAnswerThatNeverComesEndsInTheErrorView) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  panel_.queueApi("GET", "/payments", Answer::json(200, nlohmann::json::array()).after(120s));
  ASSERT_NO_FATAL_FAILURE(pressItem("پرداخت‌ها"));
  ASSERT_TRUE(awaitRequest(panel_, "GET", "/payments"));
  expectConnectionError("stalled answer", 40000);
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("after the stalled answer"));

  ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
  EXPECT_TRUE(waitFor("label", kPaymentsSubtitle, 0, 20000));
  EXPECT_TRUE(spinUntil([&] { return !ui_->showsText(kLoadFailedTitle); }, 20000)) << "the error view stays";
  EXPECT_EQ(requestsOf(panel_, "GET", "/payments").size(), 2u);
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
}

// A start whose heartbeat is answered and whose profile then fails: the
// preparing splash gives way to the panel by itself, its profile loaded by
// one quiet reload under the same login, with no restart.
TEST_F(PanelAwayE2eTest, AProfileThatFailedAtStartIsLoadedAgain) {
  ASSERT_NO_FATAL_FAILURE(logIn());
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
  panel_.queueApi("GET", "/profile", Answer::json(500, {{"error", "unavailable"}}));
  const std::size_t from = panel_.requestCount();
  ASSERT_NO_FATAL_FAILURE(start());
  EXPECT_TRUE(sectionItem(kMySubscriptions, 30000)) << readFile(errPath());
  EXPECT_EQ(requestsSince(from, "GET", "/me/heartbeat").size(), 1u);
  const auto profiles = requestsSince(from, "GET", "/profile");
  ASSERT_EQ(profiles.size(), 2u) << "the failed load and its reload";
  EXPECT_EQ(profiles[1].bearerToken(), token_);
  ASSERT_NO_FATAL_FAILURE(expectSignedIn("after the profile's reload"));
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
}

// A service tab while the panel (which serves the service hosts too) goes
// away: a reload of the tab shows its load-error view, a new tab's picker
// says that the list did not come; the heartbeat's failures close nothing.
// Once the panel is back, both retries load, and the heartbeat goes on with
// its period (shortened for the test, which only a demo build allows).
TEST_F(PanelAwayE2eTest, AServiceTabOutlivesThePanelGoingAwayAndReloadsWhenItIsBack) {
  constexpr int kHeartbeatMs = 3000;
  environment_.push_back({"TALVERO_DEMO_HEARTBEAT_MS", std::to_string(kHeartbeatMs)});
  ASSERT_NO_FATAL_FAILURE(logIn());
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(awaitServicePageRequest(panel_, kAssistantHost)) << "the service page was never asked for";
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", kPageLoading); }, 30000)) << "the page kept loading";
  ASSERT_TRUE(awaitRequestWhere(panel_, [](const RecordedRequest& r) { return isTabHeartbeat(r); },
                                4 * kHeartbeatMs))
      << "no heartbeat of the tab";

  panel_.stop();
  ASSERT_NO_FATAL_FAILURE(press("push button", "بارگذاری مجدد"));
  ASSERT_TRUE(waitFor("label", kPageFailedTitle, 0, 30000));
  EXPECT_TRUE(ui_->showsText(kPageFailedMessage));
  ASSERT_NO_FATAL_FAILURE(press("push button", "باز کردنِ تب جدید"));
  EXPECT_TRUE(waitFor("label", kNoConnection, 0, 20000)) << "the picker did not say the list did not come";
  EXPECT_TRUE(ui_->find("push button", kRetry));
  shot("e2e-panel-away-picker");

  panel_.start();
  const std::size_t back = panel_.requestCount();
  ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
  EXPECT_TRUE(waitFor("push button", kStudio, 0, 20000)) << "the picker's retry brought no list";
  UiDriver::key("ctrl+w");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("push button", kStudio); }, 10000)) << "the empty tab stays";
  ASSERT_TRUE(waitFor("label", kPageFailedTitle));
  const std::size_t pagesBefore = servicePageRequests(panel_, kAssistantHost).size();
  ASSERT_NO_FATAL_FAILURE(press("push button", kRetry));
  EXPECT_TRUE(spinUntil([&] { return servicePageRequests(panel_, kAssistantHost).size() > pagesBefore; }, 30000))
      << "the retry asked for nothing";
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("label", kPageFailedTitle); }, 30000));
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("panel", kPageLoading); }, 30000)) << "the page kept loading";

  // The heartbeat ticks on after the panel's return, the tab stays open and
  // the login is the same.
  EXPECT_TRUE(spinUntil(
      [&] {
        const auto log = panel_.requests();
        for (std::size_t i = back; i < log.size(); ++i) {
          if (isTabHeartbeat(log[i])) return true;
        }
        return false;
      },
      4 * kHeartbeatMs))
      << "no heartbeat after the panel came back";
  EXPECT_TRUE(ui_->find("page tab", kAssistant)) << "the tab closed";
  EXPECT_EQ(storedToken(), token_);
  EXPECT_TRUE(requestsOf(panel_, "POST", "/auth/logout").empty());
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
}

}  // namespace
