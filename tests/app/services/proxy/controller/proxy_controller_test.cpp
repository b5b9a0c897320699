// The proxy controller end to end: the fake panel, the runner's seal channel,
// the stand-in core and a recording web view environment.
#include "app/services/proxy/controller/proxy_controller.h"

#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/proxy_world.h"
#include "tests/support/proxy_fixtures/runner_seal.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <functional>

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;
using testsupport::OrderedJson;

// Drives the main loop until cond holds or the time is over.
bool pumpUntil(const std::function<bool()>& cond, std::chrono::milliseconds limit) {
  return testsupport::waitFor(cond, limit);
}

// Also notes which cores were alive whenever the web view is moved.
class WatchingWebView : public testsupport::RecordingWebViewEnvironment {
 public:
  std::vector<std::vector<pid_t>> coresAtPortChange;
  void setProxyPort(std::optional<int> port, std::function<void(bool)> done) override {
    // The snapshot is taken before the base class handles the call, so nothing that done sets off,
    // such as killing the old core, can have changed it yet.
    auto cores = testsupport::liveStandinChildren();
    std::sort(cores.begin(), cores.end());
    coresAtPortChange.push_back(std::move(cores));
    RecordingWebViewEnvironment::setProxyPort(port, std::move(done));
  }
};

// Fixture with two servers and one controller wired to the test world. Tests run an operation to
// its end with runUntilComplete and then compare several views of the result: the controller, the
// API client's port, the web view's port and the stored settings.
class ProxyControllerTest : public ::testing::Test, protected testsupport::ProxyTestWorld {
 protected:
  ProxyControllerTest() : ProxyTestWorld(::testing::UnitTest::GetInstance()->current_test_info()->name()) {
    // The core's "remote server" for the panel's domain is the panel itself.
    routes.addServer("s1", "Frankfurt", testsupport::vlessLinkTo(panel.port()));
    routes.addServer("s2", "Paris", testsupport::vlessLinkTo(panel.port()));
    ProxyController::Options o = controllerOptions(web);
    o.watchdogPeriod = 300ms;
    controller = std::make_unique<ProxyController>(o);
  }

  // Cleans up also after a body that a failed ASSERT ended early. An operation may still be under
  // way then, so it gets up to 10 s to end before the full stop; after that the loop runs until
  // the killed child is reaped, and the last call checks that none is left.
  ~ProxyControllerTest() override {
    if (controller->busy()) pumpUntil([&] { return !controller->busy(); }, 10s);
    runUntilComplete(controller->stopProxy(true));
    // A killed core is reaped from the loop.
    pumpUntil([] { return testsupport::liveStandinChildren().empty(); }, 5s);
    expectNoCoreLeft();
  }

  ProxyServer server(const std::string& id) {
    ProxyServer s;
    s.id = id;
    s.label = id == "s1" ? "Frankfurt" : "Paris";
    return s;
  }
  std::optional<std::string> setting(const std::string& key) { return runUntilComplete(settings.getSetting(key)); }
  size_t configRequests() { return requestsTo("/proxies/config"); }
  // Routing decisions the core made for the panel's host.
  size_t panelRoutes() {
    // Adds up the records of all cores of the test, ended ones too, so the count does not fall
    // when a core is stopped. A record without routes adds nothing. Tests with earlier traffic
    // through a core compare with a count taken just before the request.
    size_t n = 0;
    for (auto& record : core.records()) {
      for (auto& route : record.value("routes", OrderedJson::array())) {
        if (route["host"] == FakePanel::kHost && route["outbound"] == "proxy" && route["ok"] == true) ++n;
      }
    }
    return n;
  }

  // Declared before controller, so it is destroyed after it: the controller's options refer to
  // this object.
  WatchingWebView web;
  std::unique_ptr<ProxyController> controller;
};

TEST_F(ProxyControllerTest, ApiGoesThroughTheCoreWhileConnectedAndDirectAfterStop) {
  runUntilComplete(controller->connectProxy(server("s1")));
  ASSERT_TRUE(controller->connected()) << controller->error().value_or("");
  const int port = controller->session()->port();
  EXPECT_EQ(controller->sessionPort(), port);
  EXPECT_EQ(api.proxyPort(), port);
  EXPECT_EQ(web.proxyPorts.back(), port);
  EXPECT_EQ(setting("proxy_on"), "1");
  EXPECT_EQ(setting("proxy_id"), "s1");

  // The first connect fetched its configuration before any core was running, so that fetch added
  // no panel route; this is why the count is exactly 1 after one API call.
  runUntilComplete(api.apiGet("/proxies"));
  EXPECT_EQ(panelRoutes(), 1u);

  const pid_t pid = controller->session()->pid();
  runUntilComplete(controller->stopProxy());
  EXPECT_FALSE(controller->connected());
  // A plain stop clears the ports and proxy_on but keeps the server id, both here and in the
  // store.
  EXPECT_EQ(controller->connectedId(), "s1");
  EXPECT_EQ(api.proxyPort(), std::nullopt);
  EXPECT_EQ(web.proxyPorts.back(), std::nullopt);
  EXPECT_EQ(setting("proxy_on"), "0");
  EXPECT_EQ(setting("proxy_id"), "s1");
  EXPECT_TRUE(testsupport::processGone(pid));

  runUntilComplete(api.apiGet("/proxies"));
  EXPECT_EQ(panelRoutes(), 1u);  // the second call went direct
}

// The watchdog's periods pass on a virtual clock; the core, the panel and
// the connection run in real time.
TEST_F(ProxyControllerTest, CoreKilledFromOutsideIsReconnectedExactlyOnce) {
  testsupport::VirtualClock clock;
  runUntilComplete(controller->connectProxy(server("s1")));
  ASSERT_TRUE(controller->connected());
  ASSERT_TRUE(controller->watchdogRunning());
  const pid_t first = controller->session()->pid();
  kill(first, SIGKILL);
  // The exit must have reached the session before the clock moves; otherwise the watchdog would
  // look at a core that still seems alive, and this period would pass without a reconnect.
  ASSERT_TRUE(pumpUntil([&] { return controller->session()->exited(); }, 5s));
  // A reconnect lets go of the ended core's session first.
  clock.advance(299ms);
  // 299 ms plus 1 ms make up the 300 ms period exactly. The session is gone as soon as advance
  // returns, while the new core is still being started in real time, so both sides of the limit
  // are checked without waiting.
  EXPECT_NE(controller->session(), nullptr) << "the watchdog looked before its period";
  clock.advance(1ms);
  EXPECT_EQ(controller->session(), nullptr) << "the watchdog's period did not reconnect";
  ASSERT_TRUE(pumpUntil([&] { return controller->session() && controller->session()->pid() != first && !controller->busy(); }, 5s));
  // The session object is compared over four more periods, 1200 ms in all; a needless reconnect
  // would replace it.
  const auto live = controller->session();
  for (int period = 0; period < 4; ++period) {
    clock.advance(300ms);
    EXPECT_EQ(controller->session(), live) << "a live core was reconnected";
  }
  EXPECT_TRUE(controller->connected());
  EXPECT_EQ(configRequests(), 2u);
  EXPECT_EQ(core.records().size(), 2u);
  EXPECT_EQ(api.proxyPort(), controller->session()->port());

  // A reconnect that fails turns the proxy off and stops watching.
  panel.queueApi("POST", "/proxies/config", Answer::json(500, {{"error", "down"}}));
  kill(controller->session()->pid(), SIGKILL);
  ASSERT_TRUE(pumpUntil([&] { return controller->session()->exited(); }, 5s));
  clock.advance(300ms);
  ASSERT_TRUE(pumpUntil([&] { return !controller->connected() && !controller->busy(); }, 5s));
  // 1000 ms would hold three more periods; a watchdog still running would have sent a fourth
  // configuration request.
  clock.advance(1000ms);
  EXPECT_FALSE(controller->busy()) << "a reconnect after the watchdog stopped";
  EXPECT_EQ(configRequests(), 3u);
  EXPECT_EQ(controller->error(), "down");
  EXPECT_FALSE(controller->watchdogRunning());
  EXPECT_EQ(api.proxyPort(), std::nullopt);
  EXPECT_EQ(setting("proxy_on"), "1");  // the next start tries again
}

TEST_F(ProxyControllerTest, StopDuringConnectWinsWithItsReset) {
  int ended = 0;
  // Counts an operation as ended once its coroutine is through. The lambda captures nothing and
  // takes the counter as a parameter, because parameters are kept in the coroutine's frame while a
  // capture would go with the closure.
  auto run = [](Task<void> op, int& ended) -> Task<void> {
    co_await std::move(op);
    ++ended;
  };
  spawn(run(controller->connectProxy(server("s1")), ended));
  ASSERT_TRUE(controller->busy());
  spawn(run(controller->stopProxy(true), ended));
  // Both have ended: nothing changes the state after this.
  ASSERT_TRUE(pumpUntil([&] { return ended == 2; }, 10s));
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(configRequests(), 1u);
  EXPECT_FALSE(controller->connected());
  EXPECT_EQ(controller->session(), nullptr);
  EXPECT_EQ(api.proxyPort(), std::nullopt);
  EXPECT_TRUE(controller->configCache().entries.empty());
  EXPECT_EQ(setting("proxy_on"), "0");
}

TEST_F(ProxyControllerTest, SwitchMovesTheTrafficToTheNewCoreBeforeTheOldOneIsKilled) {
  runUntilComplete(controller->connectProxy(server("s1")));
  ASSERT_TRUE(controller->connected()) << controller->error().value_or("");
  const pid_t oldPid = controller->session()->pid();
  // The first connect moved the web view as well; clearing leaves just the moves of the switch.
  web.coresAtPortChange.clear();

  runUntilComplete(controller->connectProxy(server("s2")));
  ASSERT_TRUE(controller->connected()) << controller->error().value_or("");
  const pid_t newPid = controller->session()->pid();
  const int newPort = controller->session()->port();
  EXPECT_NE(newPid, oldPid);
  EXPECT_EQ(controller->error(), std::nullopt);
  EXPECT_EQ(controller->connectedId(), "s2");
  EXPECT_EQ(controller->connectedLabel(), "Paris");
  EXPECT_EQ(setting("proxy_id"), "s2");
  EXPECT_EQ(api.proxyPort(), newPort);
  EXPECT_EQ(web.proxyPorts.back(), newPort);
  // Both cores were up when the traffic moved; then only the new one is left.
  ASSERT_EQ(web.coresAtPortChange.size(), 1u);
  // A single move means the web view went straight from the old port to the new one, without a
  // direct spell between. The recorded list is sorted, and pids need not grow with start time, so
  // the expected pair is put in order too.
  EXPECT_EQ(web.coresAtPortChange[0], (std::vector<pid_t>{std::min(oldPid, newPid), std::max(oldPid, newPid)}));
  // connectProxy may return before the old core is fully gone, so it gets time here; the exact
  // list of children is checked after that.
  EXPECT_TRUE(testsupport::waitProcessGone(oldPid, 2s));
  EXPECT_EQ(testsupport::liveStandinChildren(), std::vector<pid_t>{newPid});

  // A baseline is needed: the switch fetched its configuration through the old core, which already
  // counts as a panel route.
  const size_t routed = panelRoutes();
  runUntilComplete(api.apiGet("/proxies"));
  EXPECT_EQ(panelRoutes(), routed + 1);
}

TEST_F(ProxyControllerTest, FailedSwitchKeepsThePreviousConnectionRouted) {
  runUntilComplete(controller->connectProxy(server("s1")));
  ASSERT_TRUE(controller->connected());
  auto before = controller->session();

  // The two cases fail at different points: the first core ends before it is ready, the second is
  // up and fails when the web view is to move to it. Both must leave the s1 session, its ports and
  // its process as they were.
  struct Case {
    const char* name;
    const char* mode;
    bool webFails;
    std::string_view error;
  } cases[] = {
      {"core exits", "exitBeforeReady", false, CoreLauncher::kCoreFailedText},
      {"web view refuses the new port", "normal", true, kConnectFailedText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Applies to the core started next; the running s1 core keeps the behaviour it started with.
    core.setControls({{"mode", c.mode}});
    web.failing = c.webFails;
    runUntilComplete(controller->connectProxy(server("s2")));
    web.failing = false;
    EXPECT_EQ(controller->error(), std::string(c.error));
    EXPECT_EQ(controller->session(), before);
    EXPECT_TRUE(controller->connected());
    EXPECT_EQ(controller->connectedId(), "s1");
    EXPECT_EQ(api.proxyPort(), before->port());
    EXPECT_EQ(web.proxyPorts.back(), before->port());
    // No waiting here: the core of the failed attempt has to be gone by the time connectProxy
    // returns.
    EXPECT_EQ(testsupport::liveStandinChildren(), std::vector<pid_t>{before->pid()});
  }
  core.setControls({});
  // The old core still carries the API (the failed attempts' requests too).
  const size_t routed = panelRoutes();
  runUntilComplete(api.apiGet("/proxies"));
  EXPECT_EQ(panelRoutes(), routed + 1);
}

// A core that takes connections and answers nothing: the next server's
// configuration cannot come through it, so it is fetched once directly and
// the switch goes ahead. A fetch the panel answered is not asked again.
TEST_F(ProxyControllerTest, SwitchAwayFromACoreThatAnswersNothingFetchesDirectly) {
  // A separate client with 800 ms timeouts, since the fetch through the silent core has to run
  // into one before the direct fetch is tried.
  ApiConfig quick = api.config();
  quick.connectTimeout = 800ms;
  quick.receiveTimeout = 800ms;
  ApiClient quickApi(quick);
  ProxyController::Options o = controllerOptions(web);
  o.api = &quickApi;
  o.watchdogPeriod = 300ms;
  ProxyController switcher(o);

  // The connect succeeds because this core does accept connections; that it forwards nothing shows
  // when the API call below fails.
  core.setControls({{"mode", "acceptNoForward"}});
  runUntilComplete(switcher.connectProxy(server("s1")));
  ASSERT_TRUE(switcher.connected()) << switcher.error().value_or("");
  const pid_t dead = switcher.session()->pid();
  core.setControls({});
  EXPECT_THROW(runUntilComplete(quickApi.apiGet("/proxies")), ApiError);

  // The fetch through the dead core never reaches the panel; the direct one
  // does.
  const size_t before = configRequests();
  runUntilComplete(switcher.connectProxy(server("s2")));
  ASSERT_TRUE(switcher.connected()) << switcher.error().value_or("");
  EXPECT_EQ(switcher.error(), std::nullopt);
  EXPECT_EQ(switcher.connectedId(), "s2");
  EXPECT_NE(switcher.session()->pid(), dead);
  EXPECT_EQ(configRequests(), before + 1);
  EXPECT_EQ(quickApi.proxyPort(), switcher.session()->port());
  EXPECT_EQ(web.proxyPorts.back(), switcher.session()->port());
  EXPECT_EQ(setting("proxy_id"), "s2");
  EXPECT_TRUE(testsupport::waitProcessGone(dead, 2s));
  // The traffic now goes through the new core.
  const size_t routed = panelRoutes();
  runUntilComplete(quickApi.apiGet("/proxies"));
  EXPECT_EQ(panelRoutes(), routed + 1);

  // An answer with a status came through the route: no second fetch.
  panel.queueApi("POST", "/proxies/config", Answer::json(503, {{"error", "busy"}}));
  const size_t answered = configRequests();
  runUntilComplete(switcher.connectProxy(server("s1")));
  EXPECT_EQ(switcher.error(), "busy");
  EXPECT_EQ(switcher.connectedId(), "s2");
  EXPECT_EQ(configRequests(), answered + 1);

  // The fixture's destructor stops its own controller and not this one, so the last core has to be
  // ended here.
  runUntilComplete(switcher.stopProxy(true));
}

TEST_F(ProxyControllerTest, StopNeverFails) {
  runUntilComplete(controller->connectProxy(server("s1")));
  ASSERT_TRUE(controller->connected());
  // The web view now refuses the change back to a direct connection, and it stays that way for the
  // destructor's stop too. The other steps must still be done: setting stored, core killed and
  // reaped before stopProxy returns.
  web.failing = true;
  EXPECT_NO_THROW(runUntilComplete(controller->stopProxy(true)));
  EXPECT_FALSE(controller->connected());
  EXPECT_FALSE(controller->busy());
  EXPECT_EQ(setting("proxy_on"), "0");
  EXPECT_TRUE(testsupport::liveStandinChildren().empty());
}

// The first connect fills the cache and a plain stop keeps it, so a 429 on the second connect
// falls back to the cached link and leaves no error. The full reset empties the cache; the same
// 429 then has nothing to fall back on, and its text becomes the error.
TEST_F(ProxyControllerTest, TooManyRequestsUsesTheCachedLinkUntilAFullReset) {
  runUntilComplete(controller->connectProxy(server("s1")));
  runUntilComplete(controller->stopProxy());
  panel.queueApi("POST", "/proxies/config", Answer::json(429, {{"error", "slow down"}}));
  runUntilComplete(controller->connectProxy(server("s1")));
  EXPECT_TRUE(controller->connected());
  EXPECT_EQ(controller->error(), std::nullopt);

  runUntilComplete(controller->stopProxy(true));
  panel.queueApi("POST", "/proxies/config", Answer::json(429, {{"error", "slow down"}}));
  runUntilComplete(controller->connectProxy(server("s1")));
  EXPECT_FALSE(controller->connected());
  EXPECT_EQ(controller->error(), "slow down");
}

TEST_F(ProxyControllerTest, RestoreAtStart) {
  // The panel has no server with this id. The restore reports that and stores proxy_on as 0, so
  // the next start does not try again, unlike a failed reconnect, which leaves it at 1.
  runUntilComplete(settings.saveProxyState(true, std::string("gone")));
  runUntilComplete(controller->restoreProxy());
  EXPECT_FALSE(controller->connected());
  EXPECT_EQ(controller->connectedId(), "gone");
  EXPECT_EQ(controller->error(), std::string(kSavedServerGoneText));
  EXPECT_EQ(setting("proxy_on"), "0");

  runUntilComplete(settings.saveProxyState(true, std::string("s2")));
  runUntilComplete(controller->restoreProxy());
  EXPECT_TRUE(controller->connected());
  EXPECT_EQ(controller->connectedLabel(), "Paris");
}

TEST_F(ProxyControllerTest, ConnectFailureTexts) {
  // No core file.
  ProxyController::Options o;
  o.api = &api;
  o.settings = &settings;
  o.webView = &web;
  o.launcher.corePath = (core.dir() / "missing").string();
  ProxyController noCore(o);
  runUntilComplete(noCore.connectProxy(server("s1")));
  EXPECT_EQ(noCore.error(), std::string(kProxyUnavailableText));

  // The seal channel answers with an error.
  engine::BinaryMessenger seal;
  engine::MethodChannel channel(seal, "talvero/seal");
  // Gives out a key but fails any other call, so the controller gets as far as opening the sealed
  // answer.
  channel.setMethodCallHandler([](const engine::MethodCall& call, engine::MethodResult result) {
    if (call.method == "publicKey") {
      result.success(engine::Value("AAAA"));
    } else {
      result.error("E", "broken");
    }
  });
  o.launcher.corePath = testsupport::standinCorePath();
  o.repository.messenger = &seal;
  routes.forgetKey();
  ProxyController brokenSeal(o);
  // Has the shape of a sealed configuration, so the controller passes it to the channel, where
  // opening it fails whatever the fields hold.
  panel.queueApi("POST", "/proxies/config",
                 Answer::json(200, {{"sealed", {{"v", 1}, {"alg", kSealAlgorithm}, {"key", "a2V5"}, {"iv", "aXY="}, {"data", "ZGF0YQ=="}}}}));
  runUntilComplete(brokenSeal.connectProxy(server("s1")));
  EXPECT_EQ(brokenSeal.error(), std::string(kSealedConfigFailedText));
  EXPECT_FALSE(brokenSeal.connected());
}

}  // namespace
}  // namespace talvero
