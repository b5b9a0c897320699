/*
 * Follows a session from the start-up check through login, expiry and logout, and the reloads of a
 * profile that failed to load. A test builds a World, scripts the fake panel's answers, creates
 * the controller with make() and runs its coroutines on the main loop. It then compares the
 * controller's status, profile and message with what reached the panel, the secure storage, the
 * web view and the counting hooks. The profile reload tests also put a virtual clock in place
 * before the World, so that waits of seconds or minutes pass when the test moves them.
 */
#include "app/core/session/auth_controller.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <future>

#include "tests/support/virtual_clock.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using talvero::testsupport::Answer;
using talvero::testsupport::FakePanel;
using namespace std::chrono_literals;

namespace {

const nlohmann::ordered_json kProfile = {
    {"id", "u1"}, {"phone", "09120000000"}, {"firstName", "سارا"}, {"profileComplete", true}};

// Runs what the main loop has ready: the fakes answer from idle callbacks,
// so a clean-up left running in the background gets to its end.
void finishBackgroundWork() { testsupport::runQueued(); }

// The panel world with a session controller whose proxy stops and
// registration resets are counted.
struct World : testsupport::PanelWorld {
  // Destroyed before the PanelWorld base that supplied its environment. Tests also reset it early
  // to play a controller that is gone; the reference from make() dangles from then on.
  std::unique_ptr<AuthController> auth;
  bool vpn = false;
  int proxyStops = 0;
  int registrationResets = 0;

  // The 2 s is the client's receive limit. The retry tests move their clock by that amount to make
  // a request time out, so the two have to change together.
  explicit World(const std::string& name, std::optional<std::string> baseUrl = std::nullopt)
      : PanelWorld(name, std::move(baseUrl), 2s) {}

  // The hooks capture this World, so it must stay where it is while the controller lives. They
  // read vpn when called, so a test may set it before or after make().
  AuthController& make() {
    AuthEnvironment env = authEnvironment();
    env.isVpnActive = [this] { return vpn; };
    env.stopProxyFullReset = [this] { ++proxyStops; };
    env.resetDeviceKeyRegistration = [this] { ++registrationResets; };
    auth = std::make_unique<AuthController>(env);
    return *auth;
  }
};

}  // namespace

TEST(AuthStatusText, PrintsEnumerationName) {
  EXPECT_EQ(toString(AuthStatus::offline), "AuthStatus.offline");
}

// The markers match without regard to case and also inside a name, as in myvpn. One matching
// interface among several is enough, and an empty list means no VPN.
TEST(VpnMarkers, InterfaceNames) {
  struct Case {
    std::vector<std::string> names;
    bool vpn;
  } cases[] = {
      {{"eth0", "wlan0"}, false},
      {{"eth0", "TUN0"}, true},
      {{"wg-home"}, true},
      {{"NordLynx"}, true},
      {{"enp3s0", "docker0"}, false},
      {{"myvpn"}, true},
      {{}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(hasVpnInterface(c.names), c.vpn) << testing::PrintToString(c.names);
}

// No subscription at all counts as active, but a subscription whose isActive is absent or null
// counts as inactive. Wrong types throw and are not read as inactive, even when the bad field is
// daysRemaining beside a good isActive.
TEST(Heartbeat, ParseRules) {
  using J = nlohmann::json;
  EXPECT_TRUE(parseHeartbeat(J::object()).isActive);
  EXPECT_TRUE(parseHeartbeat(J{{"subscription", {{"isActive", true}}}}).isActive);
  EXPECT_FALSE(parseHeartbeat(J{{"subscription", J::object()}}).isActive);
  EXPECT_FALSE(parseHeartbeat(J{{"subscription", {{"isActive", nullptr}}}}).isActive);
  EXPECT_THROW(parseHeartbeat(J{{"subscription", "x"}}), std::exception);
  EXPECT_THROW(parseHeartbeat(J{{"subscription", {{"isActive", 1}}}}), std::exception);
  EXPECT_THROW(parseHeartbeat(J{{"subscription", {{"isActive", true}, {"daysRemaining", "3"}}}}), std::exception);
}

// The start-up check, one world per row.
TEST(StartupCheck, Table) {
  struct Row {
    const char* name;
    bool vpn;
    std::optional<std::string> token;
    std::optional<Answer> heartbeat;  // nullopt: not scripted
    std::optional<Answer> products;
    bool panelDown;
    AuthStatus expected;
    bool profileLoaded;
    bool tokenKept;
    bool notice;
  };
  // With a token the check asks the heartbeat, without one /products. Of the answers to a token,
  // 401 alone ends the session and deletes it: a 500 still shows a reachable panel, so the user
  // stays signed in, and a refused connection gives offline with the token kept for later. Without
  // a token even a 503 counts as reached, so the result is unauthenticated and not offline.
  const Row rows[] = {
      {"vpn", true, "t", Answer::json(200, nlohmann::ordered_json::object()), std::nullopt, false, AuthStatus::unauthenticated, false, true, false},
      {"token_ok", false, "t", Answer::json(200, {{"ok", true}}), std::nullopt, false, AuthStatus::authenticated, true, true, false},
      {"token_401", false, "t", Answer::json(401, {{"error", "x"}}), std::nullopt, false, AuthStatus::unauthenticated, false, false, true},
      {"token_500", false, "t", Answer::json(500, {}), std::nullopt, false, AuthStatus::authenticated, true, true, false},
      {"token_down", false, "t", std::nullopt, std::nullopt, true, AuthStatus::offline, false, true, false},
      {"none_503", false, std::nullopt, std::nullopt, Answer::json(503, {}), false, AuthStatus::unauthenticated, false, false, false},
      {"none_down", false, std::nullopt, std::nullopt, std::nullopt, true, AuthStatus::offline, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::optional<std::string> base;
    if (row.panelDown) base = "https://panel.talvero.localhost:1/api/app";  // nothing listens on port 1
    World w(row.name, base);
    // Stored just for rows that have one, because the check below counts the key and an empty
    // entry would look like a kept token.
    if (row.token) w.secure.items[kAccessTokenKey] = *row.token;
    w.vpn = row.vpn;
    if (row.heartbeat) w.panel.onApi("GET", "/me/heartbeat", *row.heartbeat);
    if (row.products) w.panel.onApi("GET", "/products", *row.products);
    // Scripted for every row, so whether a profile was loaded depends on the path the check took
    // and not on the panel's answer.
    w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
    auto& auth = w.make();
    runUntilComplete(auth.bootstrapSession());
    finishBackgroundWork();
    EXPECT_EQ(auth.status(), row.expected);
    EXPECT_EQ(auth.profile().has_value(), row.profileLoaded);
    EXPECT_EQ(w.secure.items.count(kAccessTokenKey) == 1, row.tokenKept);
    EXPECT_EQ(auth.message().has_value(), row.notice);
    // The VPN check comes before any network use, so not even the heartbeat may be sent.
    if (row.vpn) EXPECT_EQ(w.panel.requestCount(), 0u);
    if (row.notice) {
      EXPECT_GE(w.web.cookieClears, 1);
      EXPECT_EQ(w.proxyStops, 1);
      EXPECT_GE(w.registrationResets, 1) << "every end of the session forgets the key's registration";
    }
  }
}

TEST(Session, TwoUnauthorizedAnswersEndTheSessionOnce) {
  World w("two401");
  w.secure.items[kAccessTokenKey] = "t";
  w.panel.onApi("GET", "/me/heartbeat", Answer::json(200, nlohmann::ordered_json::object()));
  w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
  auto& auth = w.make();
  runUntilComplete(auth.bootstrapSession());
  ASSERT_EQ(auth.status(), AuthStatus::authenticated);

  // The delay keeps the first 401 back until both calls are on their way; otherwise the second
  // might start after the session had ended and prove nothing.
  w.panel.onApi("GET", "/wallet", Answer::json(401, {}).after(30ms));
  int notified = 0;
  auth.addListener([&] { ++notified; });
  int finished = 0;
  auto call = [](ApiClient& api, int& done) -> Task<void> {
    try {
      co_await api.apiGet("/wallet");
    } catch (const ApiError&) {
    }
    ++done;
  };
  spawn(call(*w.api, finished));
  spawn(call(*w.api, finished));
  while (finished < 2) g_main_context_iteration(nullptr, TRUE);
  // The clean-up ends with the web view's cookies cleared.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.web.cookieClears >= 1 && w.proxyStops >= 1; }));
  // Gives a second clean-up the chance to show itself before the exact counts are checked.
  testsupport::runQueued();
  EXPECT_EQ(w.proxyStops, 1);
  EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
  EXPECT_EQ(auth.message(), std::string(AuthController::kDeviceAccessEndedMessage));
  EXPECT_EQ(w.web.cookieClears, 1);
  EXPECT_EQ(w.secure.items.count(kAccessTokenKey), 0u);
}

// Unlike a 401, a 403 on the profile ends the session without a message and without stopping the
// proxy. The token and the key's registration still go.
TEST(Session, ProfileForbiddenEndsTheSessionWithoutNotice) {
  World w("p403");
  w.secure.items[kAccessTokenKey] = "t";
  w.panel.onApi("GET", "/me/heartbeat", Answer::json(200, nlohmann::ordered_json::object()));
  w.panel.onApi("GET", "/profile", Answer::json(403, {{"error", "forbidden"}}));
  auto& auth = w.make();
  runUntilComplete(auth.bootstrapSession());
  EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
  EXPECT_FALSE(auth.message().has_value());
  EXPECT_EQ(w.secure.items.count(kAccessTokenKey), 0u);
  EXPECT_EQ(w.proxyStops, 0);
  EXPECT_GE(w.registrationResets, 1);
}

// Nothing listens on this port, so the panel cannot confirm anything; the local end of the session
// must not depend on it.
TEST(Session, LogoutWithThePanelDownStillEnds) {
  World w("logout", "https://panel.talvero.localhost:1/api/app");
  w.secure.items[kAccessTokenKey] = "t";
  auto& auth = w.make();
  runUntilComplete(auth.logout());
  EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
  EXPECT_EQ(w.secure.items.count(kAccessTokenKey), 0u);
  EXPECT_GE(w.registrationResets, 1);
}

TEST(Session, LateCleanupSparesANewerLogin) {
  World w("late");
  w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
  auto& auth = w.make();
  runUntilComplete(auth.finishLogin(Session{"old", {}}));
  ASSERT_TRUE(auth.profile().has_value());
  // The access ends; before its clean-up finishes, a new login lands.
  auth.onDeviceAccessEnded();
  // onDeviceAccessEnded returns no task to wait for, so its clean-up may still be under way when
  // this login stores its token. That clean-up must not delete "new" or bring back the notice.
  runUntilComplete(auth.finishLogin(Session{"new", {}}));
  // Without this the checks could pass simply because the old clean-up had not reached its
  // deletions yet.
  finishBackgroundWork();
  EXPECT_EQ(auth.status(), AuthStatus::authenticated);
  EXPECT_EQ(w.secure.items[kAccessTokenKey], "new");
  EXPECT_TRUE(auth.profile().has_value());
  EXPECT_FALSE(auth.message().has_value());
}

// The token a call carries is the session's, held for the run: read once
// from secure storage, replaced by a login, gone with the session.
TEST(Session, CallsCarryTheSessionsToken) {
  struct Row {
    const char* name;
    std::function<void(World&, AuthController&)> steps;
    std::optional<std::string> sent;
  } rows[] = {
      {"stored at start", [](World&, AuthController& auth) { runUntilComplete(auth.bootstrapSession()); }, "t-1"},
      {"keyring gone after start",
       [](World& w, AuthController& auth) {
         runUntilComplete(auth.bootstrapSession());
         // From here the storage can supply nothing, so t-1 has to come from what the controller
         // already holds.
         w.secure.failing = true;
         w.secure.items.clear();
       },
       "t-1"},
      {"login while the first read waits",
       [](World&, AuthController& auth) {
         // Starts a read of t-1 and doesn't wait for it. If its late result replaced the newer
         // login's token, the call would carry t-1 and not t-2.
         spawn([](AuthController& a) -> Task<void> { co_await a.accessToken(); }(auth));
         runUntilComplete(auth.finishLogin(Session{"t-2", {}}));
         finishBackgroundWork();
       },
       "t-2"},
      {"logout while the keyring fails",
       [](World& w, AuthController& auth) {
         runUntilComplete(auth.bootstrapSession());
         w.secure.failing = true;
         // The storage fails while the logout runs, and yet the next call must go out without a
         // bearer token.
         runUntilComplete(auth.logout());
       },
       std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    World w(std::string("token_") + row.name);
    w.secure.items[kAccessTokenKey] = "t-1";
    w.panel.onApi("GET", "/me/heartbeat", Answer::json(200, nlohmann::ordered_json::object()));
    w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
    w.panel.onApi("GET", "/wallet", Answer::json(200, {{"ok", true}}));
    auto& auth = w.make();
    row.steps(w, auth);
    // Checked twice, from the controller and in the request the panel received, so the client
    // cannot be sending another token than the one reported.
    EXPECT_EQ(runUntilComplete(auth.accessToken()), row.sent);
    runUntilComplete(w.api->apiGet("/wallet"));
    EXPECT_EQ(w.lastTo("/wallet").bearerToken(), row.sent);
  }
}

TEST(Session, RetryShowsBusyUntilTheCheckEnds) {
  World w("retry");
  w.panel.onApi("GET", "/products", Answer::json(200, nlohmann::ordered_json::array()).after(30ms));
  auto& auth = w.make();
  std::vector<bool> seen;
  auth.addListener([&] { seen.push_back(auth.retrying()); });
  runUntilComplete(auth.retryBootstrap());
  // The flag as seen at the three notifications: still busy at the first two, free at the last.
  // The delayed answer keeps the check running in between.
  EXPECT_EQ(seen, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(auth.status(), AuthStatus::unauthenticated);
}

TEST(Session, ControllerGoneWhileAProfileLoadWaits) {
  World w("gone");
  w.panel.onApi("GET", "/profile", Answer::json(200, kProfile).after(40ms));
  auto& auth = w.make();
  bool ended = false;
  std::exception_ptr error;
  // A login that ends without an exception passes a null pointer, which is also the initial value
  // of error; ended is what proves that the callback ran.
  spawnWithCallback(auth.finishLogin(Session{"t", {}}), nullptr, [&](std::exception_ptr e) {
    error = e;
    ended = true;
  });
  // The request has to be on its way first, or the controller would be gone before the load it is
  // meant to interrupt.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.callsTo("/profile") == 1; }));
  w.auth.reset();  // the answer arrives after the controller is gone
  ASSERT_TRUE(testsupport::waitFor([&] { return ended; }));
  EXPECT_EQ(error, nullptr) << "the login ends quietly once its controller is gone";
  EXPECT_EQ(w.callsTo("/profile"), 1u);
}

// A session whose profile did not load is reloaded quietly on the app
// clock, waiting longer after every failure, until the profile arrives or
// the session ends. The panel client's own time limits run on the same
// clock: it moves only while no request waits, unless a step says so.
namespace {

using testsupport::VirtualClock;

// Moves the clock to the reload due `wait` from now (with no load running,
// the only wait pending): it has not started a moment before; it starts at
// that time. Returns once the panel saw its request.
void reloadAfter(VirtualClock& clock, World& w, Clock::Duration wait) {
  // Counted here because the reload is recognised by one more request than before. The ASSERTs
  // below return from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
  // well.
  const std::size_t before = w.callsTo("/profile");
  ASSERT_EQ(clock.pending(), 1u);
  ASSERT_EQ(clock.untilNext(), wait);
  // Stops just short of the due time: for a wait of 2 s the clock moves 1999 ms, and 1 ms must be
  // left.
  clock.advance(wait - 1ms);
  testsupport::runQueued();
  ASSERT_EQ(clock.untilNext(), 1ms) << "reloaded early";
  clock.advance(1ms);
  // The request has arrived but its answer may not have been handled yet, so callers still wait
  // for the effect they check.
  ASSERT_TRUE(testsupport::waitFor([&] { return w.callsTo("/profile") == before + 1; }));
}

// Nothing waits; the clock runs far on and no reload starts.
void expectNoMoreReloads(VirtualClock& clock, World& w) {
  const std::size_t calls = w.callsTo("/profile");
  EXPECT_EQ(clock.pending(), 0u);
  // Twenty times the longest reload wait of 30 s, so a reload that was still due would fall within
  // it.
  clock.advance(10min);
  testsupport::runQueued();
  EXPECT_EQ(w.callsTo("/profile"), calls);
}

}  // namespace

TEST(ProfileRetry, FailedLoadIsRetriedUntilTheProfileArrives) {
  // Each row ends with the session authenticated after one failed load.
  struct Row {
    const char* name;
    std::function<void(VirtualClock&, World&)> fail;
  } rows[] = {
      {"answered 500",
       [](VirtualClock&, World& w) {
         // A queued answer is used once and ahead of the standing one from onApi, so the first
         // load fails and the reload gets the good profile.
         w.panel.queueApi("GET", "/profile", Answer::json(500, {{"error", "x"}}));
         runUntilComplete(w.auth->bootstrapSession());
       }},
      {"not a profile",
       [](VirtualClock&, World& w) {
         // The status is a success but the body is a list, so the load fails while reading it and
         // must be retried like a failed request.
         w.panel.queueApi("GET", "/profile", Answer::raw(200, "[1]", "application/json"));
         runUntilComplete(w.auth->bootstrapSession());
       }},
      {"no answer in time",
       [](VirtualClock& clock, World& w) {
         w.panel.queueApi("GET", "/profile", Answer::json(200, kProfile).after(60s));
         bool ended = false;
         // Started without blocking, since the load ends when the clock below moves;
         // runUntilComplete would wait for it before that line is reached.
         spawnWithCallback(w.auth->bootstrapSession(), nullptr, [&](std::exception_ptr) { ended = true; });
         ASSERT_TRUE(testsupport::waitFor([&] { return w.callsTo("/profile") == 1; }));
         clock.advance(2s);  // the client's receive limit in this world
         ASSERT_TRUE(testsupport::waitFor([&] { return ended; }));
       }},
      {"panel gone",
       [](VirtualClock&, World& w) {
         // The heartbeat held; the panel went away before the profile's turn.
         runUntilComplete(w.auth->heartbeatRepository().fetchHeartbeat());
         w.panel.stop();
         // Enters through the login, because a start-up check would meet the stopped panel at the
         // heartbeat and end as offline. The panel is started again afterwards so that the reload
         // can reach it.
         runUntilComplete(w.auth->finishLogin(Session{"t", {}}));
         w.panel.start();
       }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Built before the World and destroyed after it, so the waits of the client and the controller
    // have this clock for as long as they exist.
    VirtualClock clock;
    World w(std::string("retry_") + row.name);
    w.secure.items[kAccessTokenKey] = "t";
    w.panel.onApi("GET", "/me/heartbeat", Answer::json(200, nlohmann::ordered_json::object()));
    w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
    auto& auth = w.make();
    ASSERT_NO_FATAL_FAILURE(row.fail(clock, w));
    ASSERT_EQ(auth.status(), AuthStatus::authenticated);
    ASSERT_FALSE(auth.profile().has_value()) << "the splash stays";
    // Measured and not assumed to be 1: with the panel stopped, the failed load may leave no
    // request to count.
    const std::size_t failedCalls = w.callsTo("/profile");
    int notified = 0;
    auth.addListener([&] { ++notified; });

    ASSERT_NO_FATAL_FAILURE(reloadAfter(clock, w, 2s));
    ASSERT_TRUE(testsupport::waitFor([&] { return notified == 1; }));
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    ASSERT_TRUE(auth.profile().has_value());
    EXPECT_EQ(auth.profile()->firstName, "سارا");
    expectNoMoreReloads(clock, w);
    EXPECT_EQ(w.callsTo("/profile"), failedCalls + 1);
    EXPECT_EQ(notified, 1);
  }
}

TEST(ProfileRetry, WaitsDoubleUpToHalfAMinute) {
  VirtualClock clock;
  World w("retry_backoff");
  w.panel.onApi("GET", "/profile", Answer::json(503, {}));
  auto& auth = w.make();
  int notified = 0;
  auth.addListener([&] { ++notified; });
  runUntilComplete(auth.finishLogin(Session{"t", {}}));
  ASSERT_EQ(notified, 2);
  // The wait doubles from 2 s after each failure: 4, 8, 16, and then 30 in place of 32, where it
  // stays.
  for (auto wait : {2s, 4s, 8s, 16s, 30s, 30s}) {
    SCOPED_TRACE(wait.count());
    const int before = notified;
    ASSERT_NO_FATAL_FAILURE(reloadAfter(clock, w, wait));
    ASSERT_TRUE(testsupport::waitFor([&] { return notified == before + 1; })) << "every failed load notifies";
    EXPECT_EQ(auth.status(), AuthStatus::authenticated);
    EXPECT_FALSE(auth.profile().has_value());
  }
  // One load from the login and six reloads.
  EXPECT_EQ(w.callsTo("/profile"), 7u);

  // Once shown, a profile whose reload fails stays, and nothing retries.
  w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
  ASSERT_NO_FATAL_FAILURE(reloadAfter(clock, w, 30s));
  ASSERT_TRUE(testsupport::waitFor([&] { return auth.profile().has_value(); }));
  w.panel.onApi("GET", "/profile", Answer::json(500, {}));
  // Asked for directly, as the ninth request. Its failure must neither remove the profile on show
  // nor schedule a reload, unlike a failure with no profile yet.
  runUntilComplete(auth.loadProfile());
  EXPECT_TRUE(auth.profile().has_value());
  expectNoMoreReloads(clock, w);
  EXPECT_EQ(w.callsTo("/profile"), 9u);
}

// What ends the session during the wait ends the reloads.
TEST(ProfileRetry, StopsWithTheSession) {
  struct Row {
    const char* name;
    std::function<void(VirtualClock&, World&)> end;
    bool unauthenticated;  // else the controller is gone
    bool notice;
  } rows[] = {
      {"logout", [](VirtualClock&, World& w) { runUntilComplete(w.auth->logout()); }, true, false},
      {"403 on the reload",
       [](VirtualClock& clock, World& w) {
         w.panel.onApi("GET", "/profile", Answer::json(403, {{"error", "forbidden"}}));
         ASSERT_NO_FATAL_FAILURE(reloadAfter(clock, w, 2s));
         ASSERT_TRUE(testsupport::waitFor([&] { return w.auth->status() == AuthStatus::unauthenticated; }));
       },
       true, false},
      {"401 on another call",
       [](VirtualClock&, World& w) {
         w.panel.onApi("GET", "/wallet", Answer::json(401, {}));
         // The caller still gets its ApiError; the end of the session, with its notice, comes on
         // top of that.
         EXPECT_THROW(runUntilComplete(w.api->apiGet("/wallet")), ApiError);
       },
       true, true},
      {"controller gone", [](VirtualClock&, World& w) { w.auth.reset(); }, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    VirtualClock clock;
    World w(std::string("retry_end_") + row.name);
    w.secure.items[kAccessTokenKey] = "t";
    w.panel.onApi("GET", "/me/heartbeat", Answer::json(200, nlohmann::ordered_json::object()));
    w.panel.onApi("GET", "/profile", Answer::json(500, {}));
    auto& auth = w.make();
    runUntilComplete(auth.bootstrapSession());
    // Makes sure that a reload is really waiting, so that its absence after the row's step means
    // something.
    ASSERT_EQ(clock.pending(), 1u);
    ASSERT_NO_FATAL_FAILURE(row.end(clock, w));
    if (row.unauthenticated) {
      ASSERT_TRUE(testsupport::waitFor([&] { return w.secure.items.count(kAccessTokenKey) == 0; }));
      finishBackgroundWork();
      EXPECT_EQ(w.auth->status(), AuthStatus::unauthenticated);
      EXPECT_FALSE(w.auth->profile().has_value());
      EXPECT_EQ(w.auth->message().has_value(), row.notice);
    }
    // Answers well from now on, so a reload that did slip through would be counted and not hidden
    // behind another failure.
    w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
    expectNoMoreReloads(clock, w);
  }
}

// A load started meanwhile (the account section's) takes the reload's
// place; the next reload waits until it failed.
TEST(ProfileRetry, NeverRunsBesideAnotherLoad) {
  VirtualClock clock;
  World w("retry_beside");
  // The panel's answer is held until the test lets it go (also when the
  // test stops early, so the panel's thread can end).
  struct Gate {
    std::promise<void> promise;
    bool open = false;
    void release() {
      // Setting a promise twice throws, and the destructor calls release() again after the test
      // did, hence the flag.
      if (!open) promise.set_value();
      open = true;
    }
    // The gate is declared after the World and so destroyed before it, which frees a waiting
    // handler before the panel is taken down.
    ~Gate() { release(); }
  } gate;
  // Shared, since the handler is copied and may run more than once. After the release, later
  // requests pass without waiting.
  std::shared_future<void> released = gate.promise.get_future().share();
  w.panel.queueApi("GET", "/profile", Answer::json(500, {}));
  w.panel.onApi("GET", "/profile", [released](const testsupport::RecordedRequest&) {
    released.wait();
    return Answer::json(500, {});
  });
  auto& auth = w.make();
  runUntilComplete(auth.finishLogin(Session{"t", {}}));
  ASSERT_EQ(clock.untilNext(), 2s);
  clock.advance(1s);

  bool ended = false;
  spawnWithCallback(auth.loadProfile(), nullptr, [&](std::exception_ptr) { ended = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return w.callsTo("/profile") == 2u; }));
  // Only the client's limit of the running request is left (2 s, this
  // world's); the reload that was due in 1 s is not.
  EXPECT_EQ(clock.untilNext(), 2s);
  // Goes past the 1 s that was left of the old reload but stays below the request's limit of 2 s,
  // so the load is still running.
  clock.advance(1500ms);
  testsupport::runQueued();
  ASSERT_FALSE(ended);
  gate.release();
  ASSERT_TRUE(testsupport::waitFor([&] { return ended; }));
  EXPECT_EQ(w.callsTo("/profile"), 2u) << "no reload while the load waited";
  EXPECT_EQ(auth.status(), AuthStatus::authenticated);
  EXPECT_EQ(clock.pending(), 1u);
  // The load asked for directly counts as the second failure in a row, so the wait is 4 s and
  // doesn't start again at 2 s.
  EXPECT_EQ(clock.untilNext(), 4s);
}

// A new login's load fails while the previous session's still waits: the
// reload starts once that one has ended too.
TEST(ProfileRetry, StartsWhenAnOlderSessionsLoadEndsLast) {
  VirtualClock clock;
  World w("retry_older");
  // The first login's load takes this late answer; the second login's load gets the 500 below.
  w.panel.queueApi("GET", "/profile", Answer::json(200, kProfile).after(60s));
  w.panel.onApi("GET", "/profile", Answer::json(500, {}));
  auto& auth = w.make();
  bool firstEnded = false;
  spawnWithCallback(auth.finishLogin(Session{"t-1", {}}), nullptr, [&](std::exception_ptr) { firstEnded = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return w.callsTo("/profile") == 1; }));
  runUntilComplete(auth.logout());
  runUntilComplete(auth.finishLogin(Session{"t-2", {}}));
  ASSERT_EQ(w.callsTo("/profile"), 2u);
  // Two loads have begun: the new session's has already failed, and the old one still waits. This
  // is the state the test is about.
  ASSERT_FALSE(firstEnded);

  clock.advance(2s);  // the first load's answer is late: the client gives up
  ASSERT_TRUE(testsupport::waitFor([&] { return firstEnded; }));
  // The old session's timeout belongs to t-1 and must not disturb the login that followed.
  EXPECT_EQ(auth.status(), AuthStatus::authenticated);
  EXPECT_FALSE(auth.profile().has_value());
  w.panel.onApi("GET", "/profile", Answer::json(200, kProfile));
  // The wait is counted from the end of the older load, and it is the first step of 2 s.
  ASSERT_NO_FATAL_FAILURE(reloadAfter(clock, w, 2s));
  ASSERT_TRUE(testsupport::waitFor([&] { return auth.profile().has_value(); }));
  EXPECT_EQ(w.lastTo("/profile").bearerToken(), "t-2");
  expectNoMoreReloads(clock, w);
}
