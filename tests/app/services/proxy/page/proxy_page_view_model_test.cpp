// The proxy page's logic against the fake panel, the runner's seal channel
// and the stand-in core: the load, a round, the recommendation, the switch
// and the row taps.
#include "app/services/proxy/page/proxy_page_view_model.h"

#include "app/services/proxy/page/proxy_page_texts.h"
#include "tests/app/services/proxy/page/proxy_page_world.h"
#include "tests/support/text/without_zwnj.h"

#include <gtest/gtest.h>

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

std::vector<std::string> idsOf(const std::vector<ProxyServer>& servers) {
  std::vector<std::string> ids;
  for (const auto& s : servers) ids.push_back(s.id);
  return ids;
}

class ProxyPageViewModelTest : public ::testing::Test {
 protected:
  // The world is declared before the view model and so is built first, as the view model takes the
  // world's api and controller. The listener counts notifications for the tests that need to know
  // whether one came.
  ProxyPageViewModelTest()
      : world(::testing::UnitTest::GetInstance()->current_test_info()->name()),
        vm(std::make_unique<ProxyPageViewModel>(ProxyRepository(ProxyRepository::Options{&world.api, nullptr}),
                                                *world.controller)) {
    vm->addListener([this] { ++notifications; });
  }
  // Drops the view model while the controller it works on still exists; the world then stops the
  // proxy and destroys the controller.
  ~ProxyPageViewModelTest() override { vm.reset(); }

  // Loads the list; a round that the load starts is waited for.
  void load() {
    // Loading returns before a round it started has ended, hence the separate wait below.
    runUntilComplete(vm->loadProxyPage());
    ASSERT_FALSE(vm->loading());
    ASSERT_TRUE(waitFor([&] { return !world.controller->pingRunning(); }, 15s));
    testsupport::runQueued();
  }
  // Returns a copy, which stays usable when the list is sorted again. An unknown id marks the test
  // as failed and gives an empty server.
  ProxyServer listed(const std::string& id) {
    for (const auto& s : vm->servers()) {
      if (s.id == id) return s;
    }
    ADD_FAILURE() << id << " not listed";
    return {};
  }
  bool idle() { return !world.controller->busy(); }

  testsupport::ProxyPageWorld world;
  std::unique_ptr<ProxyPageViewModel> vm;
  int notifications = 0;
};

TEST_F(ProxyPageViewModelTest, LoadMeasuresEveryServerAndSortsTheSilentOneLast) {
  // Keeps the round going past the end of the load, so that the state in between can be checked.
  world.ping.setDelay(40ms);
  EXPECT_TRUE(vm->loading());
  runUntilComplete(vm->loadProxyPage());
  EXPECT_FALSE(vm->loading());
  EXPECT_EQ(vm->error(), std::nullopt);
  // The panel's order until the round ends; unmeasured keys show a ring.
  EXPECT_EQ(idsOf(vm->servers()), (std::vector<std::string>{"s1", "silent", "s2", "s3"}));
  // Stops here if the round is already over, since the ring and the missing advice below belong to
  // a running one.
  ASSERT_TRUE(vm->roundRunning());
  EXPECT_TRUE(vm->badge("silent").progress);
  EXPECT_EQ(vm->advice(), std::nullopt);

  ASSERT_TRUE(waitFor([&] { return !vm->roundRunning(); }, 15s));
  testsupport::runQueued();
  const PingResults& results = world.controller->resultsView();
  std::vector<std::string> expected = {"s1", "s2", "s3"};
  // The times are really measured and differ from run to run, so the expected order is worked out
  // from them. The stable sort leaves equal times in the panel's order, s1, s2, s3. Reading the
  // values requires that these three answered.
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return *results.at(a) < *results.at(b); });
  expected.push_back("silent");
  EXPECT_EQ(idsOf(vm->servers()), expected);
  const PingBadge silent = vm->badge("silent");
  EXPECT_EQ(withoutZwnj(silent.text), "بیپاسخ");
  EXPECT_EQ(silent.tone, PingTone::danger);
  for (const char* key : {"s1", "s2", "s3", kDirectKey}) {
    EXPECT_FALSE(vm->badge(key).progress) << key;
    EXPECT_TRUE(vm->badge(key).text.ends_with(" ms")) << key;
  }
  EXPECT_TRUE(vm->showsDirectRow());
  EXPECT_TRUE(vm->advice().has_value());  // the round went through the cores
  // The direct route and the three servers that lead to the panel make up these 16 requests; the
  // silent server's pings end elsewhere and add none.
  EXPECT_EQ(world.requestsTo("/ping"), 16u);

  // Reloading within a minute keeps the results; the button measures again.
  world.panel.clearRequests();
  runUntilComplete(vm->loadProxyPage());
  testsupport::runQueued();
  EXPECT_FALSE(vm->roundRunning());
  EXPECT_EQ(world.requestsTo("/ping"), 0u);
  // Ignores the age of the results and returns after the round, so the count, cleared above, is
  // again that of one full round.
  runUntilComplete(vm->refreshPings());
  EXPECT_EQ(world.requestsTo("/ping"), 16u);
}

TEST_F(ProxyPageViewModelTest, LoadFailuresEndTheLoader) {
  struct Case {
    const char* name;
    Answer answer;
    std::string shown;
  } cases[] = {
      {"panel error", Answer::json(503, {{"error", "سرورها در دسترس نیستند"}}), "سرورها در دسترس نیستند"},
      {"not a list", Answer::json(200, {{"servers", 1}}), kApiUnknownErrorText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same view model goes through both cases, so the second also shows that a new error
    // replaces the old one. The panel's own text is shown when it sends one, otherwise the general
    // text.
    world.panel.onApi("GET", "/proxies", c.answer);
    runUntilComplete(vm->loadProxyPage());
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(vm->error(), c.shown);
    EXPECT_TRUE(vm->servers().empty());
    EXPECT_FALSE(vm->roundRunning());
  }
}

TEST_F(ProxyPageViewModelTest, RecommendationFollowsTheThresholds) {
  using namespace proxy_page_text;
  using Kind = ProxyAdvice::Kind;
  // One fresh result is enough to keep the load from starting a round, whose real times would get
  // in the way of the table.
  world.setFreshResults({{"s1", 500}});
  load();
  struct Case {
    // Empty means that the direct route gave no answer.
    std::optional<int> direct;
    std::optional<int> best;  // s2; s1 and s3 take 900, silent none
    Kind kind;
    std::string title;
    // Left empty where the text is not checked.
    std::string text;
  } cases[] = {
      {100, 90, Kind::directFaster, "اتصالِ مستقیم برای تو سریعتر است (۱۰۰ ms)",
       "هیچ سروری مسیرِ تو را کوتاهتر نمیکند؛ پروکسی را خاموش بگذار."},
      {100, 61, Kind::directFaster, "اتصالِ مستقیم برای تو سریعتر است (۱۰۰ ms)", ""},
      {100, 60, Kind::recommend, "بهترین مسیر برای تو: Paris (۶۰ ms)", "از اتصالِ مستقیم (۱۰۰ ms) سریعتر است."},
      {300, 200, Kind::recommend, "بهترین مسیر برای تو: Paris (۲۰۰ ms)", "از اتصالِ مستقیم (۳۰۰ ms) سریعتر است."},
      {std::nullopt, 700, Kind::recommend, "بهترین مسیر برای تو: Paris (۷۰۰ ms)",
       "اتصالِ مستقیم پاسخ نداد؛ از راهِ این سرور وصل شو."},
      {std::nullopt, std::nullopt, Kind::noRoute, "", "هیچ مسیری پاسخ نداد؛ اینترنتِ دستگاه را بررسی کن و دوباره پینگ بگیر."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("direct " + std::to_string(c.direct.value_or(-1)) + " best " + std::to_string(c.best.value_or(-1)));
    // Without a best time the other servers are silent too, which gives the case where no route
    // answers. Otherwise 900 keeps s1 and s3 behind s2.
    const std::optional<int> slow = c.best ? std::optional(900) : std::nullopt;
    world.setFreshResults({{kDirectKey, c.direct}, {"s1", slow}, {"s2", c.best}, {"s3", slow}, {"silent", std::nullopt}});
    // Worked out from the controller's current results, so no new load is needed between cases.
    // Being faster is not enough: against 100 ms direct, 61 still keeps the direct route and 60 is
    // recommended.
    auto advice = vm->advice();
    ASSERT_TRUE(advice.has_value());
    EXPECT_EQ(advice->kind, c.kind);
    // The advice for no route has no title, which compares equal to the empty string in the table.
    EXPECT_EQ(withoutZwnj(advice->title.value_or("")), c.title);
    if (!c.text.empty()) EXPECT_EQ(withoutZwnj(advice->text), c.text);
    if (c.kind == Kind::recommend) {
      EXPECT_EQ(advice->server->id, "s2");
      EXPECT_EQ(withoutZwnj(advice->action.value_or("")), "از راهِ Paris وصل شو");
      EXPECT_EQ(vm->recommendedServer()->id, "s2");
    } else {
      EXPECT_EQ(advice->action, std::nullopt);  // not connected: nothing to turn off
      EXPECT_EQ(vm->recommendedServer(), std::nullopt);
    }
  }
  // A round's error, a running round or TCP times show no advice.
  world.controller->probes().pingError = std::string(kPingIncompleteText);
  // The results of the last case are still in place and gave advice a moment ago, so it is the
  // error that hides it.
  EXPECT_EQ(vm->advice(), std::nullopt);
  EXPECT_EQ(vm->shownPingError(), std::string(kPingIncompleteText));
  // Cleared first, so that the next check depends on pingedViaCore alone.
  world.controller->probes().pingError.reset();
  world.controller->probes().pingedViaCore = false;
  EXPECT_EQ(vm->advice(), std::nullopt);
  EXPECT_FALSE(vm->showsDirectRow());
}

TEST_F(ProxyPageViewModelTest, ConnectSwitchAndStopFromThePage) {
  world.setFreshResults({{kDirectKey, 300}, {"s1", 250}, {"s2", 100}, {"s3", 400}, {"silent", std::nullopt}});
  load();
  EXPECT_EQ(idsOf(vm->servers()), (std::vector<std::string>{"s2", "s1", "s3", "silent"}));
  EXPECT_EQ(vm->statusLine().look, ProxyStatusLine::Look::off);
  EXPECT_EQ(withoutZwnj(vm->statusLine().text), "خاموش — اتصالِ مستقیم");
  EXPECT_TRUE(vm->switchEnabled());

  // The switch takes the best server; a second press while connecting sends nothing.
  spawn(vm->setProxyEnabled(true));
  // Read right after the start, without a turn of the main loop: the busy state has to be set
  // before the call first waits, or a quick second press could slip in.
  EXPECT_EQ(vm->statusLine().look, ProxyStatusLine::Look::busy);
  EXPECT_EQ(vm->statusLine().text, "در حال وصل شدن…");
  EXPECT_FALSE(vm->switchEnabled());
  vm->tapServer(listed("s1"));
  ASSERT_TRUE(waitFor([&] { return idle(); }, 10s));
  ASSERT_TRUE(world.controller->connected()) << world.controller->error().value_or("");
  // The tap on s1 while busy was dropped, not queued: the connection is to s2 and one config was
  // fetched.
  EXPECT_EQ(world.controller->connectedId(), "s2");
  EXPECT_EQ(world.requestsTo("/proxies/config"), 1u);
  EXPECT_EQ(vm->statusLine().look, ProxyStatusLine::Look::connected);
  EXPECT_EQ(vm->statusLine().text, "وصل از راهِ Paris");
  EXPECT_TRUE(vm->isConnectedServer(listed("s2")));
  EXPECT_FALSE(vm->directActive());
  // Connected to the recommended server: no button under the advice.
  EXPECT_EQ(vm->advice()->action, std::nullopt);

  // Tapping the connected row does nothing; another row switches.
  vm->tapServer(listed("s2"));
  // Checked at once, as a tap that did something would have made the controller busy already.
  EXPECT_TRUE(idle());
  vm->tapServer(listed("s1"));
  EXPECT_FALSE(idle());
  ASSERT_TRUE(waitFor([&] { return idle(); }, 10s));
  EXPECT_EQ(world.controller->connectedId(), "s1");
  EXPECT_EQ(vm->statusLine().text, "وصل از راهِ Frankfurt");
  // Counted from the start of the test: one config for s2 and one for s1.
  EXPECT_EQ(world.requestsTo("/proxies/config"), 2u);
  // The action is back because the connection now runs through s1 at 250 ms while s2 at 100 ms is
  // still the best.
  ASSERT_TRUE(vm->advice()->action.has_value());
  EXPECT_EQ(vm->advice()->server->id, "s2");

  // The direct row stops; the switch then takes the last server again.
  vm->tapDirect();
  ASSERT_TRUE(waitFor([&] { return idle() && !world.controller->connected(); }, 10s));
  EXPECT_TRUE(vm->directActive());
  // Stopping keeps the id of the last server, so connectedId by itself does not mean that a
  // connection exists.
  EXPECT_EQ(world.controller->connectedId(), "s1");
  vm->tapDirect();  // not connected: nothing
  EXPECT_TRUE(idle());
  // The remembered s1 wins over the faster s2; the best time decided the first switch, when there
  // was no last server.
  runUntilComplete(vm->setProxyEnabled(true));
  EXPECT_EQ(world.controller->connectedId(), "s1");
  EXPECT_TRUE(world.controller->connected());
  runUntilComplete(vm->setProxyEnabled(false));
  EXPECT_FALSE(world.controller->connected());
  EXPECT_GT(notifications, 0);
}

TEST_F(ProxyPageViewModelTest, DirectFasterOffersToTurnOffWhileConnected) {
  // The best server, s1, gains just 5 ms on the direct route, too little to be recommended.
  world.setFreshResults({{kDirectKey, 100}, {"s1", 95}, {"s2", 300}, {"s3", 400}, {"silent", std::nullopt}});
  load();
  // Connects through the controller to s3, since the switch would have chosen s1 here.
  runUntilComplete(world.controller->connectProxy(listed("s3")));
  ASSERT_TRUE(world.controller->connected());
  auto advice = vm->advice();
  ASSERT_TRUE(advice.has_value());
  EXPECT_EQ(advice->kind, ProxyAdvice::Kind::directFaster);
  EXPECT_EQ(advice->action, "پروکسی را خاموش کن");
  // The same call serves both kinds of advice; with the direct route faster it stops the proxy.
  vm->runAdviceAction();
  ASSERT_TRUE(waitFor([&] { return idle() && !world.controller->connected(); }, 10s));
  EXPECT_EQ(vm->advice()->action, std::nullopt);
}

TEST_F(ProxyPageViewModelTest, SwitchWithoutResultsTakesTheFirstServer) {
  world.setFreshResults({{"silent", std::nullopt}});  // nothing answered
  load();
  // No best server exists when nothing answered, so the switch falls back to the first one listed,
  // s1.
  EXPECT_EQ(vm->bestServer(), std::nullopt);
  runUntilComplete(vm->setProxyEnabled(true));
  EXPECT_EQ(world.controller->connectedId(), "s1");
}

TEST_F(ProxyPageViewModelTest, DisposedPageIgnoresTheRoundsEnd) {
  // Long enough for the page to be disposed while the round is still running.
  world.ping.setDelay(200ms);
  runUntilComplete(vm->loadProxyPage());
  ASSERT_TRUE(vm->roundRunning());
  const std::vector<std::string> before = idsOf(vm->servers());
  vm->dispose();
  // Taken after dispose, so that the comparison covers just what the end of the round might send.
  const int heard = notifications;
  ASSERT_TRUE(waitFor([&] { return !world.controller->pingRunning(); }, 15s));
  testsupport::runQueued();
  EXPECT_EQ(notifications, heard);
  // The end of a round normally sorts the list; here it must stay in the order it had before
  // dispose.
  EXPECT_EQ(idsOf(vm->servers()), before);
  EXPECT_FALSE(world.controller->resultsView().empty());  // the results stay in the controller
}

}  // namespace
}  // namespace talvero
