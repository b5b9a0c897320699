// The latency probes: the result rules as pure functions, and rounds end to
// end through the stand-in core to the fake panel's /ping.
#include "app/services/proxy/controller/proxy_controller.h"

#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/ping_route.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/proxy_world.h"
#include "tests/support/proxy_fixtures/runner_seal.h"
#include "tests/support/standin_core/echo_server.h"
#include "tests/support/text/without_zwnj.h"

#include <gtest/gtest.h>

#include <signal.h>

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;

// Rounds through the core find their route by id, so the default host and port do for them. The
// TCP test passes real ones.
ProxyServer serverOf(const std::string& id, const std::string& host = "127.0.0.1", int port = 443) {
  ProxyServer s;
  s.id = id;
  s.label = id;
  s.host = host;
  s.port = port;
  return s;
}

std::vector<std::string> idsOf(const std::vector<ProxyServer>& servers) {
  std::vector<std::string> ids;
  for (const auto& s : servers) ids.push_back(s.id);
  return ids;
}

// ---------------------------------------------------------------- rules

TEST(PingRules, ProductionLimits) {
  // Other tests count on these numbers: three workers mean three temporary cores at once, and four
  // samples on four answering routes make 16 requests.
  EXPECT_EQ(kPingWorkers, 3);
  EXPECT_EQ(kPingSamples, 4);
}

// The first sample is left out as soon as there is a second, however small it is. For {900, 120,
// 140, 130} the result comes from the last three and is 130. A lone sample is kept, and no samples
// give no result.
TEST(PingRules, FirstSampleIsDroppedWhenAnotherExists) {
  struct Case {
    std::vector<int> samples;
    std::optional<int> result;
  } cases[] = {
      {{900, 120, 140, 130}, 130},
      {{900, 120}, 120},
      {{900}, 900},
      {{}, std::nullopt},
      {{5, 300, 100, 200}, 200},  // the first is dropped even when smallest
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pingSampleResult(c.samples), c.result) << ::testing::PrintToString(c.samples);
  }
}

// Both limits must be met. Against a direct time of 100 ms, 61 is below 85 but gains 39 ms, so
// nothing is recommended; 60 gains exactly 40 and is enough.
TEST(PingRules, RecommendationNeedsFifteenPercentAndFortyMilliseconds) {
  const std::vector<ProxyServer> servers = {serverOf("a"), serverOf("b")};
  struct Case {
    std::optional<int> direct;  // absent when nullopt
    bool directSilent;
    std::optional<int> best;
    std::optional<std::string> recommended;
  } cases[] = {
      {100, false, 90, std::nullopt},   // not below 85
      {100, false, 61, std::nullopt},   // 39 ms gained
      {100, false, 60, "a"},            // below 85, exactly 40 gained
      {300, false, 200, "a"},
      {std::nullopt, true, 500, "a"},   // the direct route did not answer
      {std::nullopt, false, 500, "a"},  // no direct probe (TCP round)
      {100, false, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    PingResults results;
    // The direct route has three states: a time, an entry without a time (probed but silent), and
    // no entry at all (not probed).
    if (c.direct) results[kDirectKey] = *c.direct;
    if (c.directSilent) results[kDirectKey] = std::nullopt;
    results["a"] = c.best;
    // "b" stays silent in each row, so "a" is the one server that can be recommended.
    results["b"] = std::nullopt;
    auto got = recommendedServer(servers, results);
    EXPECT_EQ(got ? std::optional(got->id) : std::nullopt, c.recommended)
        << "direct " << c.direct.value_or(-1) << " best " << c.best.value_or(-1);
  }
}

TEST(PingRules, TiesKeepThePanelsOrder) {
  const std::vector<ProxyServer> listed = {serverOf("silent"), serverOf("x"), serverOf("y"), serverOf("absent"),
                                           serverOf("z")};
  const PingResults results = {{"silent", std::nullopt}, {"x", 200}, {"y", 150}, {"z", 150}, {kDirectKey, 10}};
  // "y" and "z" tie at 150, and "y" is listed first. The direct route is faster at 10 but is not
  // in the list, so it cannot be picked.
  EXPECT_EQ(bestServer(listed, results)->id, "y");
  EXPECT_FALSE(bestServer(listed, {}).has_value());

  auto sorted = listed;
  sortByPing(sorted, results);
  // Servers without a time go last and keep their listed order, whether they were silent or have
  // no entry.
  EXPECT_EQ(idsOf(sorted), (std::vector<std::string>{"y", "z", "x", "silent", "absent"}));
}

// The tone changes at 300 and at 800: 299 is success, 300 to 799 is warning, and 800 is already
// danger. A key without an entry shows progress while a round runs and a dash otherwise. A key
// that has a result keeps showing it during a round, as the "slow" row does.
TEST(PingRules, BadgeTones) {
  const PingResults results = {{"fast", 299}, {"edge", 300}, {"slow", 799}, {"slower", 800}, {"silent", std::nullopt}};
  struct Case {
    const char* key;
    bool running;
    bool progress;
    std::string text;
    PingTone tone;
    bool dot;
  } cases[] = {
      {"fast", false, false, "۲۹۹ ms", PingTone::success, true},
      {"edge", false, false, "۳۰۰ ms", PingTone::warning, true},
      {"slow", true, false, "۷۹۹ ms", PingTone::warning, true},
      {"slower", false, false, "۸۰۰ ms", PingTone::danger, true},
      {"silent", false, false, "بیپاسخ", PingTone::danger, true},
      {"absent", true, true, "", PingTone::neutral, false},
      {"absent", false, false, "—", PingTone::neutral, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + (c.running ? " while running" : ""));
    const PingBadge badge = pingBadge(results, c.key, c.running);
    EXPECT_EQ(badge.progress, c.progress);
    // The invisible joiner is taken out here so that the table can hold plain text; the check
    // after the loop compares the exact string.
    EXPECT_EQ(testsupport::withoutZwnj(badge.text), c.text);
    EXPECT_EQ(badge.tone, c.tone);
    EXPECT_EQ(badge.dot, c.dot);
  }
  EXPECT_EQ(pingBadge(results, "silent", false).text, "بی\u200cپاسخ");
}

// ---------------------------------------------------------------- rounds

class ProbesTest : public ::testing::Test, protected testsupport::ProxyTestWorld {
 protected:
  // panel belongs to the base class, so it exists before ping is built from it. The world takes
  // the name of the running test.
  ProbesTest() : ProxyTestWorld(::testing::UnitTest::GetInstance()->current_test_info()->name()), ping(panel) {
    // Through the core, the panel's domain leads to the panel itself.
    for (const char* id : {"s1", "s2", "s3"}) routes.addServer(id, id, testsupport::vlessLinkTo(panel.port()));
    // This server accepts a connection but gives no answer, while nothing listens on the port of
    // "refused". Both must end as entries without a time, by different ways.
    routes.addServer("silent", "silent", testsupport::vlessLinkTo(silent.port()));
    routes.addServer("refused", "refused", testsupport::vlessLinkTo(testsupport::freeLoopbackPort()));
    controller = std::make_unique<ProxyController>(options());
    controller->addListener([this] { ++notifications; });
  }

  // The order matters: a running round must end before the proxy is stopped, and the controller
  // must go before child processes are counted. As this is the destructor body, the panel and the
  // core folder in the base class are still there.
  ~ProbesTest() override {
    testsupport::waitFor([&] { return !controller->pingRunning() && !controller->busy(); }, 15s);
    runUntilComplete(controller->stopProxy(true));
    controller.reset();
    // Killed cores are reaped from the loop.
    testsupport::waitFor([] { return testsupport::liveStandinChildren().empty(); }, 5s);
    expectNoCoreLeft();
  }

  ProxyController::Options options() {
    ProxyController::Options o = controllerOptions(web);
    // This also sets how long a silent route can hold a worker. The tests below use the same 1500
    // ms as an upper bound for results and as a delay that fills the whole budget.
    o.probeTimings.pingBudget = 1500ms;
    return o;
  }

  // Starts a round (done is set when it ends) and makes a full reset while
  // its temporary cores run; false when no core came up.
  bool resetWhileCoresRun(bool& done) {
    // Slow answers keep the temporary cores up long enough for the reset to land in the middle of
    // the round.
    ping.setDelay(400ms);
    // The callback writes to done after this function has returned, so the caller's variable has
    // to live until the round ends.
    spawnWithCallback(controller->startPingRound(servers), nullptr, [&done](std::exception_ptr) { done = true; });
    if (!testsupport::waitFor([&] { return !controller->probes().tempSessions.empty(); }, 10s)) return false;
    runUntilComplete(controller->stopProxy(true));
    return true;
  }
  // Checks the processes as well as the controller's own list, since either could be left over
  // without the other. Processes are waited for because they are reaped from the main loop.
  bool noCoreLeft() {
    return testsupport::waitFor([] { return testsupport::liveStandinChildren().empty(); }, 3s) &&
           controller->probes().tempSessions.empty();
  }

  testsupport::PingRoute ping;
  testsupport::SilentServer silent;
  testsupport::RecordingWebViewEnvironment web;
  std::unique_ptr<ProxyController> controller;
  int notifications = 0;
  // Three servers answer, one is silent and one refuses. With the direct route, a full round has
  // six results.
  const std::vector<ProxyServer> servers = {serverOf("s1"), serverOf("s2"), serverOf("silent"), serverOf("s3"),
                                            serverOf("refused")};
};

TEST_F(ProbesTest, RoundMeasuresThePanelThroughEveryServer) {
  // The delay puts a floor under the measured times: a result below 60 ms could not have come from
  // the panel.
  ping.setDelay(60ms);
  runUntilComplete(controller->startPingRound(servers));

  const PingResults& results = controller->resultsView();
  EXPECT_EQ(results.size(), 6u);
  for (const char* key : {"s1", "s2", "s3", kDirectKey}) {
    ASSERT_TRUE(results.count(key) && results.at(key)) << key;
    EXPECT_GE(*results.at(key), 60) << key;  // a real round trip to the panel
    EXPECT_LT(*results.at(key), 1500) << key;
  }
  EXPECT_EQ(results.at("silent"), std::nullopt);
  EXPECT_EQ(results.at("refused"), std::nullopt);  // the core's own 502 is no answer
  EXPECT_TRUE(controller->pingedViaCore());
  EXPECT_EQ(controller->pingError(), std::nullopt);
  EXPECT_FALSE(controller->pingRunning());
  EXPECT_TRUE(controller->lastPingAt().has_value());
  EXPECT_TRUE(controller->arePingsFresh());
  // Four requests per answering route; the core file checked once per round.
  EXPECT_EQ(requestsTo("/ping"), 16u);
  EXPECT_EQ(coreCheck.calls(), 1);
  // One core was started for each of the five servers; the direct route needs none.
  EXPECT_EQ(core.records().size(), 5u);
  EXPECT_TRUE(noCoreLeft());
  // The panel's header arrives on every probe request.
  for (const auto& r : panel.requestsTo(std::string(FakePanel::kApiBase) + "/ping")) {
    EXPECT_EQ(r.header("cache-control"), "no-cache");
  }
}

TEST_F(ProbesTest, EveryPanelAnswerCountsWhateverItsStatus) {
  // A 503 is still a round trip to the panel, so it gives a time, and the delay makes that at
  // least 30 ms.
  panel.onApi("GET", "/ping", Answer::json(503, {{"error", "busy"}}).after(30ms));
  auto ms = runUntilComplete(controller->pingPanel());
  ASSERT_TRUE(ms.has_value());
  EXPECT_GE(*ms, 30);
  EXPECT_EQ(requestsTo("/ping"), 4u);

  // A dropped connection carries no answer, so there is no time to report.
  panel.onApi("GET", "/ping", Answer::dropConnection());
  EXPECT_EQ(runUntilComplete(controller->pingPanel()), std::nullopt);
}

TEST_F(ProbesTest, SecondStartJoinsTheRunningRound) {
  ping.setDelay(100ms);
  bool firstDone = false, secondDone = false;
  spawnWithCallback(controller->startPingRound(servers), nullptr, [&](std::exception_ptr) { firstDone = true; });
  // The flag is already set when the spawn returns, before the loop has turned, so a start made
  // right afterwards sees the running round.
  ASSERT_TRUE(controller->pingRunning());
  spawnWithCallback(controller->startPingRound({serverOf("s1")}), nullptr,
                    [&](std::exception_ptr) { secondDone = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return firstDone && secondDone; }, 15s));
  // Five requests and not six: the list passed to the second start is not used, and both callers
  // end with the first round.
  EXPECT_EQ(requestsTo("/proxies/config"), 5u);
  EXPECT_EQ(coreCheck.calls(), 1);
  EXPECT_EQ(controller->resultsView().size(), 6u);
}

TEST_F(ProbesTest, FreshForSixtySeconds) {
  EXPECT_FALSE(controller->arePingsFresh());
  runUntilComplete(controller->startPingRound({serverOf("s1")}));
  auto& probes = controller->probes();
  EXPECT_TRUE(controller->arePingsFresh());
  // Moving the stored time replaces a real wait. 59 s and 61 s leave a second on either side, so a
  // slow run of the test does not tip the result.
  probes.lastPingAt = talvero::appClock().now() - 59s;
  EXPECT_TRUE(controller->arePingsFresh());
  probes.lastPingAt = talvero::appClock().now() - 61s;
  EXPECT_FALSE(controller->arePingsFresh());
  probes.lastPingAt = talvero::appClock().now();
  // A recent time is not enough; without results the pings do not count as fresh.
  probes.pingResults.clear();
  EXPECT_FALSE(controller->arePingsFresh());
}

TEST_F(ProbesTest, WithoutTheCoreServersGetTcpConnectTimes) {
  ProxyController::Options o = options();
  // The path names no existing file, so the round cannot go through the core and measures plain
  // connects to host and port.
  o.launcher.corePath = (core.dir() / "missing").string();
  ProxyController noCore(o);
  testsupport::SilentServer open;
  const int closed = testsupport::freeLoopbackPort();
  runUntilComplete(noCore.startPingRound(
      {serverOf("open", "127.0.0.1", open.port()), serverOf("closed", "127.0.0.1", closed),
       serverOf("named", "panel.talvero.localhost", panel.port())}));
  const PingResults& results = noCore.resultsView();
  EXPECT_FALSE(noCore.pingedViaCore());
  // A TCP round does not probe the direct route, which is the case with neither a time nor silence
  // in the recommendation table.
  EXPECT_EQ(results.count(kDirectKey), 0u);
  ASSERT_TRUE(results.count("open") && results.at("open"));
  EXPECT_LT(*results.at("open"), 1000);
  ASSERT_TRUE(results.count("named") && results.at("named"));  // through GIO's resolver
  // The key must be there without a time. A missing entry would mean "not probed", and the badge
  // would show a dash instead of no answer.
  ASSERT_TRUE(results.count("closed"));
  EXPECT_EQ(results.at("closed"), std::nullopt);
  // The fallback needs nothing from the panel's API: no pings, no configurations, and no core is
  // started.
  EXPECT_EQ(requestsTo("/ping"), 0u);
  EXPECT_EQ(requestsTo("/proxies/config"), 0u);
  EXPECT_TRUE(core.records().empty());
}

TEST_F(ProbesTest, PanelErrorsPerServer) {
  struct Case {
    const char* name;
    std::optional<Answer> firstConfigAnswer;
    // Also picks the list and the delay below: a case with an error uses knownFirst and slow
    // pings.
    std::optional<std::string> pingError;
  } cases[] = {
      {"unknown server: 404 is no answer", std::nullopt, std::nullopt},
      {"other panel error stops the round", Answer::json(500, {{"error", "down"}}), "down"},
      {"a configuration that cannot be opened", Answer::json(200, {{"sealed", {{"v", 2}, {"alg", kSealAlgorithm}}}}),
       std::string(kSealedConfigFailedText)},
  };
  // The unknown server comes first, so a result for s3 shows that the round went on after the 404.
  std::vector<ProxyServer> many = {serverOf("unknown"), serverOf("s1"), serverOf("s2"),
                                   serverOf("s3"),      serverOf("s1"), serverOf("s2")};
  // Where the error stops the round, the three servers taken first are known
  // and their pings last the whole budget, so no worker is free to take a
  // fourth before the error lands, whichever request it reaches first.
  std::vector<ProxyServer> knownFirst = {serverOf("s1"), serverOf("s2"), serverOf("s3"),
                                         serverOf("unknown"), serverOf("s1"), serverOf("s2")};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, requests from the previous case would be added to the count of three.
    panel.clearRequests();
    if (c.firstConfigAnswer) panel.queueApi("POST", "/proxies/config", *c.firstConfigAnswer);
    // The delay equals the ping budget, so a worker that got a good configuration stays busy while
    // the error arrives.
    ping.setDelay(c.pingError ? 1500ms : 0ms);
    runUntilComplete(controller->startPingRound(c.pingError ? knownFirst : many));
    EXPECT_EQ(controller->pingError(), c.pingError);
    if (!c.pingError) {
      EXPECT_EQ(controller->resultsView().at("unknown"), std::nullopt);
      EXPECT_TRUE(controller->resultsView().at("s3").has_value());
    } else {
      // Workers stop taking servers: only the three taken at first were asked for.
      EXPECT_EQ(requestsTo("/proxies/config"), 3u);
    }
    EXPECT_TRUE(noCoreLeft());
    // Otherwise the next case could use configurations kept from this one, and the queued answer
    // might not be fetched.
    runUntilComplete(controller->stopProxy(true));  // empty the cache
  }
}

TEST_F(ProbesTest, FullResetDuringARoundVoidsIt) {
  bool oldDone = false;
  ASSERT_TRUE(resetWhileCoresRun(oldDone));
  EXPECT_TRUE(controller->resultsView().empty());
  EXPECT_TRUE(controller->pingRunning());  // the old round is still winding down
  // Taken after the reset, so the increase checked below comes from what happens while the old
  // round ends, not from the reset itself.
  const int before = notifications;
  // A start now waits for the old round, then runs a round of its own.
  bool newDone = false;
  spawnWithCallback(controller->startPingRound({serverOf("s1")}), nullptr,
                    [&](std::exception_ptr) { newDone = true; });
  ASSERT_TRUE(testsupport::waitFor([&] { return oldDone; }, 15s));
  EXPECT_GT(notifications, before);
  ASSERT_TRUE(testsupport::waitFor([&] { return newDone; }, 15s));
  // Five servers were in the voided round. Any of its results written late would push the size
  // above 2.
  const PingResults& results = controller->resultsView();
  EXPECT_EQ(results.size(), 2u);  // s1 and the direct route of the new round only
  EXPECT_TRUE(results.count("s1"));
  EXPECT_EQ(controller->pingError(), std::nullopt);
  EXPECT_TRUE(noCoreLeft());
}

TEST_F(ProbesTest, VoidedRoundLeavesNoErrorNoTimeAndClearsItsFlag) {
  bool done = false;
  ASSERT_TRUE(resetWhileCoresRun(done));
  // Listeners must still hear that the voided round has ended, as pingRunning changes then even
  // though no results arrive.
  const int before = notifications;
  ASSERT_TRUE(testsupport::waitFor([&] { return done; }, 15s));
  EXPECT_FALSE(controller->pingRunning());
  EXPECT_GT(notifications, before);
  // A voided round leaves no time behind; otherwise its empty outcome could pass for a completed
  // round.
  EXPECT_EQ(controller->lastPingAt(), std::nullopt);
  EXPECT_EQ(controller->pingError(), std::nullopt);
  EXPECT_TRUE(controller->resultsView().empty());
  EXPECT_FALSE(controller->arePingsFresh());
  EXPECT_TRUE(noCoreLeft());
}

TEST_F(ProbesTest, DestroyedControllerTakesItsCoresWithIt) {
  ping.setDelay(1000ms);
  // A controller of its own is destroyed here, because the fixture's destructor still makes calls
  // on the shared one.
  auto doomed = std::make_unique<ProxyController>(options());
  bool joinedDone = false;
  spawn(doomed->startPingRound(servers));
  // Joins the round just started, so there is also a waiting caller when the controller goes away.
  spawnWithCallback(doomed->startPingRound(servers), nullptr, [&](std::exception_ptr) { joinedDone = true; });
  // Three is the number of workers; the other two servers are still waiting for their turn.
  ASSERT_TRUE(testsupport::waitFor([&] { return doomed->probes().tempSessions.size() == 3; }, 10s));
  std::vector<pid_t> pids;
  // The process ids are copied first, since the sessions that hold them go away with the
  // controller.
  for (const auto& s : doomed->probes().tempSessions) pids.push_back(s->pid());
  doomed.reset();
  for (pid_t pid : pids) EXPECT_TRUE(testsupport::waitProcessGone(pid, 3s)) << pid;
  // The joined caller must be resumed and not left waiting for a round that can no longer finish.
  EXPECT_TRUE(testsupport::waitFor([&] { return joinedDone; }, 2s));
  EXPECT_TRUE(noCoreLeft());
}

TEST_F(ProbesTest, DemoPanelServersThroughTheRunnersSeal) {
  FakePanel demoPanel;
  testsupport::DemoPanel demo;
  demo.install(demoPanel);
  ApiConfig config;
  config.baseUrl = demoPanel.apiBase();
  // The demo panel has its own certificate authority, and the client needs it to accept the
  // connection.
  config.rootsPem = demoPanel.ca().caPem;
  config.settings = &settings;
  ApiClient demoApi(config);
  auto login = runUntilComplete(demoApi.apiPost(
      "/auth/password-login", JsonBody{{"phone", testsupport::DemoPanel::kDemoPhone}, {"password", "demo1234"}}));
  // The token goes into the settings store that demoApi was given, and this has to happen before
  // the proxies are fetched.
  runUntilComplete(settings.saveAccessToken(login.value("accessToken", "")));

  ProxyController::Options o = options();
  // options() is set up for the fixture's panel, so the client is swapped to send list and
  // configuration requests to the demo panel.
  o.api = &demoApi;
  ProxyController demoController(o);
  auto listed = runUntilComplete(demoController.repository().fetchProxies());
  ASSERT_EQ(listed.size(), 4u);
  runUntilComplete(demoController.startPingRound(listed));
  const PingResults& results = demoController.resultsView();
  EXPECT_EQ(demoController.pingError(), std::nullopt);
  for (const char* key : {"px-de", "px-nl", "px-fi", kDirectKey}) {
    EXPECT_TRUE(results.count(key) && results.at(key)) << key;
  }
  // The fourth demo server is probed like the others but yields no time, and that must not be
  // reported as an error of the round.
  ASSERT_TRUE(results.count("px-tr"));
  EXPECT_EQ(results.at("px-tr"), std::nullopt);
}

}  // namespace
}  // namespace talvero
