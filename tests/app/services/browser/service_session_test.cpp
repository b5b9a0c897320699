// A service tab's session against the fake panel: its cookies, the
// heartbeat, the loading limit and every way it asks its tab to close.
#include "app/services/browser/service_session.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/app/services/browser/panel_session.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;

// The fixture stores this token before each test, and the expected cookie logs spell its value
// out, so both must change together.
constexpr const char* kToken = "token-1";

// Records every cookie operation; refuses the names in `refuse`.
class CookieJar : public engine::WebViewEnvironment {
 public:
  // A refused cookie leaves no entry, so the size of the log counts the accepted cookies as long
  // as the store is not silent.
  std::vector<std::string> log;  // "set name=value domain", "delete name", "clear"
  std::set<std::string> refuse;
  // Holds accepted cookies with all their attributes, for the checks the one-line log is too short
  // for.
  std::vector<engine::WebCookie> cookies;
  bool silent = false;  // setCookie never answers

  bool hasContext() const override { return true; }
  // Null although hasContext() says there is a context, so code that uses the pointer cannot be
  // tested with this fake.
  WebKitWebContext* context() override { return nullptr; }
  void clearCookies(std::function<void(bool)> done) override {
    log.push_back("clear");
    if (done) done(true);
  }
  void setProxyPort(std::optional<int>, std::function<void(bool)> done) override {
    if (done) done(true);
  }
  // The answer comes inside the call itself, before setCookie returns. A silent store drops the
  // callback unanswered, and this is checked before the refused names.
  void setCookie(const engine::WebCookie& cookie, std::function<void(bool)> done) override {
    if (silent) {
      log.push_back("unanswered " + cookie.name);
      return;
    }
    bool ok = !refuse.count(cookie.name);
    if (ok) {
      log.push_back("set " + cookie.name + "=" + cookie.value + " " + cookie.domain);
      cookies.push_back(cookie);
    }
    if (done) done(ok);
  }
};

// The id shows up twice in what the tests expect: as the value of the choice cookie and as the
// heartbeat's subscriptionId.
Subscription serviceSubscription() {
  Subscription s;
  s.id = "sub-1";
  s.product.name = "چت";
  s.isActive = true;
  return s;
}

// The path and query are there to show that they do not reach the cookie's address, which ends at
// the host's slash.
Workspace chatWorkspace() {
  Workspace w;
  w.url = "https://chat.talvero.localhost/app?x=1";
  w.cookieDomain = ".talvero.localhost";
  w.choiceCookie = "zr_ws_chat";
  return w;
}

// It names a choice cookie just as chatWorkspace() does, yet that cookie must not be set. The
// difference therefore has to come from the address, not from an empty cookie name.
Workspace linkWorkspace() {
  Workspace w;
  w.url = "https://panel.talvero.localhost/api/workspace/5/proxy";
  w.cookieDomain = ".talvero.localhost";
  w.choiceCookie = "zr_ws_chat";
  return w;
}

class ServiceSessionTest : public ::testing::Test {
 protected:
  ServiceSessionTest() : session(kToken), panel(session.panel), settings(session.settings), api(session.api) {}

  // Leaves cookieReset unset, so setup has nothing to wait for. The session's callbacks use the
  // fixture's jar, settings and closes, so it must be destroyed before the fixture; the tests keep
  // it in a local variable for that.
  std::unique_ptr<ServiceSession> make(Workspace workspace, ServiceSessionTiming timing = {}) {
    ServiceSessionDeps deps;
    deps.api = &api;
    deps.readToken = [this] { return settings.readAccessToken(); };
    deps.environment = [this] { return &jar; };
    deps.timing = timing;
    return std::make_unique<ServiceSession>(serviceSubscription(), std::move(workspace), deps,
                                            [this](std::optional<std::string> message) {
                                              // A close without a message is recorded as "(none)",
                                              // which lets one list of strings show both that the
                                              // tab closed and whether it gave a reason.
                                              closes.push_back(message.value_or("(none)"));
                                            });
  }

  // A timeout fails the test but returns only from this helper, so the lines after the call still
  // run.
  void waitFor(const std::function<bool()>& done, int ms = 5000) {
    ASSERT_TRUE(testsupport::waitFor(done, std::chrono::milliseconds(ms)));
  }

  // Counts requests that reached the panel, including those it dropped or has not answered yet.
  std::size_t heartbeats() const { return panel.requestsTo(std::string(FakePanel::kApiBase) + "/me/heartbeat").size(); }

  // Heartbeat periods and the loading limit pass when the test moves it.
  testsupport::VirtualClock clock;
  // Declared ahead of the three references because they are bound to its parts. Many tests have a
  // local variable of the same name, which is the service session and hides this one.
  testsupport::PanelSession session;
  FakePanel& panel;
  SettingsStore& settings;
  ApiClient& api;
  CookieJar jar;
  std::vector<std::string> closes;
};

TEST_F(ServiceSessionTest, CookiesBeforeReadyOneForAWorkspaceLinkTwoOtherwise) {
  struct Case {
    Workspace workspace;
    std::vector<std::string> log;
  } cases[] = {
      {chatWorkspace(), {"set zr_user=token-1 .talvero.localhost", "set zr_ws_chat=sub-1 .talvero.localhost"}},
      {linkWorkspace(), {"set zr_user=token-1 .talvero.localhost"}},
  };
  for (const auto& c : cases) {
    // The jar is shared by both cases, so the first case's cookies would otherwise count in the
    // second.
    jar.log.clear();
    jar.cookies.clear();
    auto session = make(c.workspace);
    session->startTabSession();
    waitFor([&] { return session->ready(); });
    // The order is part of the check: the user cookie goes in before the choice cookie.
    EXPECT_EQ(jar.log, c.log) << c.workspace.url;
    for (const auto& cookie : jar.cookies) {
      EXPECT_EQ(cookie.uri, c.workspace.url.rfind("https://panel", 0) == 0 ? "https://panel.talvero.localhost/"
                                                                            : "https://chat.talvero.localhost/");
      EXPECT_EQ(cookie.path, "/");
      // One hour covers twelve heartbeat periods of five minutes, so a few failed ticks do not
      // cost the tab its cookies.
      EXPECT_EQ(cookie.maxAgeSeconds, 3600);
      EXPECT_TRUE(cookie.secure);
      EXPECT_TRUE(cookie.httpOnly);
    }
  }
}

TEST_F(ServiceSessionTest, WaitsForTheCookieResetBeforeSettingCookies) {
  ServiceSessionDeps deps;
  deps.api = &api;
  deps.readToken = [this] { return settings.readAccessToken(); };
  deps.environment = [this] { return &jar; };
  deps.cookieReset = std::make_shared<Completion<void>>();
  bool tokenRead = false;
  // Wraps the read to show how far setup has come. Once the flag is set and the queue has run, an
  // empty log means that setup is held back by the reset, not that it has yet to start.
  deps.readToken = [this, &tokenRead]() -> Task<std::optional<std::string>> {
    auto token = co_await settings.readAccessToken();
    tokenRead = true;
    co_return token;
  };
  ServiceSession session(serviceSubscription(), chatWorkspace(), deps, nullptr);
  session.startTabSession();
  waitFor([&] { return tokenRead; });
  testsupport::runQueued();
  EXPECT_TRUE(jar.log.empty());
  EXPECT_FALSE(session.ready());
  // The session shares this completion through the pointer in its deps, so resolving it here
  // releases the waiting setup.
  deps.cookieReset->resolve();
  waitFor([&] { return session.ready(); });
  EXPECT_EQ(jar.log.size(), 2u);
}

TEST_F(ServiceSessionTest, SetupErrors) {
  // No token.
  runUntilComplete(settings.deleteAccessToken());
  auto noToken = make(chatWorkspace());
  noToken->startTabSession();
  waitFor([&] { return noToken->setupError().has_value(); });
  EXPECT_EQ(*noToken->setupError(), "دوباره وارد شوید.");
  EXPECT_FALSE(noToken->ready());

  // A refused choice cookie; the retry succeeds once the store accepts it.
  runUntilComplete(settings.saveAccessToken("token-2"));
  jar.refuse = {"zr_ws_chat"};
  auto refused = make(chatWorkspace());
  refused->startTabSession();
  waitFor([&] { return refused->setupError().has_value(); });
  EXPECT_EQ(*refused->setupError(), "آماده‌سازی ممکن نشد. دوباره تلاش کنید.");
  jar.refuse.clear();
  refused->retrySetup();
  // Checked before the loop runs again: the retry clears the old error at once, not when it
  // succeeds.
  EXPECT_FALSE(refused->setupError());
  waitFor([&] { return refused->ready(); });
}

// A missing subscription key and a subscription without isActive come out as opposites: the first
// keeps the tab and renews its cookies, the second closes it as inactive.
TEST_F(ServiceSessionTest, HeartbeatAnswers) {
  struct Case {
    const char* name;
    Answer answer;
    std::optional<std::string> close;  // none: the tab stays
    bool renewed;
  } cases[] = {
      {"no subscription key: stays, cookies renewed", Answer::json(200, {{"ok", true}}), std::nullopt, true},
      {"active", Answer::json(200, {{"subscription", {{"isActive", true}}}}), std::nullopt, true},
      {"inactive", Answer::json(200, {{"subscription", {{"isActive", false}}}}), "اشتراک این سرویس دیگر فعال نیست.",
       false},
      {"no isActive", Answer::json(200, {{"subscription", nlohmann::ordered_json::object()}}),
       "اشتراک این سرویس دیگر فعال نیست.", false},
      {"401", Answer::json(401, {{"error", "expired"}}), "(none)", false},
      {"500: the next tick tries again", Answer::json(500, {{"error", "x"}}), std::nullopt, false},
  };
  for (const auto& c : cases) {
    closes.clear();
    panel.clearRoutes();
    panel.onApi("GET", "/me/heartbeat", c.answer);
    auto session = make(chatWorkspace());
    session->startTabSession();
    waitFor([&] { return session->ready(); });
    // Drops the two cookies of the setup, so that what is counted below comes from the tick alone.
    jar.log.clear();
    // Runs one tick directly, so no period has to pass on the clock.
    runUntilComplete(session->heartbeatTick());
    testsupport::runQueued();  // a close reaches the tab from the next dispatch
    if (c.close) {
      ASSERT_EQ(closes.size(), 1u) << c.name;
      EXPECT_EQ(closes[0], *c.close) << c.name;
      EXPECT_TRUE(session->closed()) << c.name;
    } else {
      EXPECT_TRUE(closes.empty()) << c.name;
    }
    EXPECT_EQ(jar.log.size(), c.renewed ? 2u : 0u) << c.name;
  }
  auto requests = panel.requestsTo(std::string(FakePanel::kApiBase) + "/me/heartbeat");
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].query.at("subscriptionId"), "sub-1");
}

TEST_F(ServiceSessionTest, HeartbeatRunsOnItsPeriodAndStopsWhenClosed) {
  panel.onApi("GET", "/me/heartbeat", Answer::json(200, {{"subscription", {{"isActive", true}}}}));
  auto session = make(chatWorkspace(), ServiceSessionTiming{.heartbeat = 100ms});
  session->startTabSession();
  waitFor([&] { return session->ready(); });
  // The heartbeat's is the one timer: no load has been reported, so the loading limit is not
  // running.
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(clock.untilNext(), 100ms) << "the first tick is one period after the start";
  for (std::size_t tick = 1; tick <= 3; ++tick) {
    clock.advance(100ms);
    // The tick's answer renews the two cookies.
    waitFor([&] { return jar.log.size() == 2 + 2 * tick; });
    EXPECT_EQ(heartbeats(), tick);
    EXPECT_EQ(clock.untilNext(), 100ms);
  }
  session->closeTabView();
  testsupport::runQueued();
  EXPECT_EQ(closes, (std::vector<std::string>{"(none)"}));
  EXPECT_EQ(clock.pending(), 0u) << "a period still runs";
  // Ten periods' worth of time, in which a surviving timer would have sent more heartbeats.
  clock.advance(1s);
  testsupport::runQueued();
  EXPECT_EQ(heartbeats(), 3u);
  // Once only.
  session->closeTabView("again");
  testsupport::runQueued();
  EXPECT_EQ(closes.size(), 1u);
}

// One tick every period for as long as the tab lives, whatever a tick
// meets: a dropped connection, a server error, an answer slower than its
// receive limit, a cookie store that never answers.
TEST_F(ServiceSessionTest, HeartbeatTicksEveryPeriodWhateverATickMeets) {
  const Answer active = Answer::json(200, {{"subscription", {{"isActive", true}}}});
  panel.onApi("GET", "/me/heartbeat", active);
  auto session = make(chatWorkspace());
  session->startTabSession();
  waitFor([&] { return session->ready(); });
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(clock.untilNext(), 300000ms) << "the production period";

  struct Step {
    const char* name;
    std::optional<Answer> answer;  // none: the route's active answer
    bool silentStore;
    std::size_t requests;  // what the panel receives for the tick
  } steps[] = {
      {"answered", std::nullopt, false, 1},
      // When the kept-alive connection closes without an answer, the HTTP
      // client may send the GET once more on a new one (counted below).
      {"connection dropped", Answer::dropConnection(), false, 1},
      {"server error", Answer::json(503, {{"error", "x"}}), false, 1},
      // The next period passes the request's receive limit first.
      {"answer slower than a period", active.after(1500ms), false, 1},
      {"cookie store never answers", std::nullopt, true, 1},
      {"answered again", std::nullopt, false, 1},
      {"and again", std::nullopt, false, 1},
  };
  // A running total over all steps, because the panel's count is not reset between them.
  std::size_t requests = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    if (step.answer) panel.queueApi("GET", "/me/heartbeat", *step.answer);
    jar.silent = step.silentStore;
    // Stops 1 ms short of the period's 300000 ms. That a timer is due in exactly 1 ms proves the
    // period began on time, even when the previous step's tick is still waiting for its answer or
    // its cookie.
    clock.advance(299999ms);
    ASSERT_EQ(clock.untilNext(), 1ms) << "no period was running";
    clock.advance(1ms);
    requests += step.requests;
    // The tick's requests arrive and the next period runs, whether or not
    // the tick has ended.
    waitFor([&] { return heartbeats() >= requests; });
    // If the dropped GET was sent again, the total takes in the extra request. Without this each
    // later step would expect one too few: after "answered" the total is 1, and after the drop it
    // is 2 or 3.
    if (step.answer && step.answer->drop && heartbeats() == requests + 1) ++requests;
    EXPECT_EQ(heartbeats(), requests);
  }
  EXPECT_TRUE(closes.empty());

  // Closed: the running period ends and no tick follows.
  session->closeTabView();
  // Two full periods, so a timer that outlived the close would show up as an extra request.
  clock.advance(600000ms);
  testsupport::runQueued();
  EXPECT_EQ(heartbeats(), requests);
}

// With a limit of 150 ms, the load started at 0 would end at 150. The second start at 100 moves
// the end to 250: still loading at 249, finished at 250. The session counts as loading even before
// the first start is reported.
TEST_F(ServiceSessionTest, LoadingEndsAtItsLimitAndRestartsWithEveryLoad) {
  auto session = make(chatWorkspace(), ServiceSessionTiming{.loadingLimit = 150ms});
  EXPECT_TRUE(session->loading());
  session->setTabLoading(true);
  clock.advance(100ms);
  session->setTabLoading(true);  // a new load start restarts the limit
  clock.advance(149ms);
  EXPECT_TRUE(session->loading());
  clock.advance(1ms);
  EXPECT_FALSE(session->loading());
}

// The subscriptions request is made to fail on purpose: the tab must still close with its message.
// The session was not started either, so this way out does not depend on setup.
TEST_F(ServiceSessionTest, SessionEndedAsksForSubscriptionsThenCloses) {
  panel.onApi("GET", "/subscriptions/me", Answer::json(500, {{"error", "x"}}));
  auto session = make(chatWorkspace());
  session->sessionEnded();
  waitFor([&] { return !closes.empty(); });
  EXPECT_EQ(closes, (std::vector<std::string>{"نشست این سرویس تمام شد. دوباره باز کنید."}));
  EXPECT_EQ(panel.requestsTo(std::string(FakePanel::kApiBase) + "/subscriptions/me").size(), 1u);
}

}  // namespace
}  // namespace talvero
