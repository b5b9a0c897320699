// The proxy page under a display: the badges, the rings of a running round,
// the switch and the status card, light and dark.
#include "app/services/proxy/page/proxy_page.h"

#include <gtest/gtest.h>

#include "app/ui/kit/states.h"
#include "app/ui/nav/modal_host.h"
#include "tests/app/services/proxy/page/proxy_page_world.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// Shows the page in a test window over a world with its own panel, core and controller, and checks
// what a user would see. A test first sets results or panel answers in the world, then calls open
// and, once the list and the round must be finished, loaded. The other helpers read the page
// pointer that open sets, so open has to come first. Waits watch the state of the controller or
// the page model, and runQueued then lets queued rebuilds happen before labels and rows are read.
class ProxyPageTest : public PageTest<testsupport::ProxyPageWorld> {
 protected:
  void SetUp() override {
    world = std::make_unique<testsupport::ProxyPageWorld>(testing::UnitTest::GetInstance()->current_test_info()->name());
    openWindow(720, 1000);
  }
  ProxyPage& open(bool embedded) {
    page = Gtk::make_managed<ProxyPage>(world->api, *world->controller);
    pageWindow->show(*page, embedded);
    return *page;
  }
  // Waits for the list and the round it started, then for the rebuild.
  void loaded() {
    // The list comes first because its load starts the round: before that pingRunning is still
    // false, and a wait on it alone would end at once.
    ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
    ASSERT_TRUE(waitFor([&] { return !world->controller->pingRunning(); }, 15s));
    testsupport::runQueued();
  }
  void shots(const std::string& name) { pageWindow->shots(name); }
  ProxyRouteRow* row(const std::string& key) {
    for (auto* r : page->rows()) {
      if (r->key() == key) return r;
    }
    return nullptr;
  }
  static bool hasClass(Gtk::Widget& widget, const char* name) { return widget.get_style_context()->has_class(name); }

  ProxyPage* page = nullptr;
};

TEST_F(ProxyPageTest, BadgesTakeTheirTonesAndTheBestRouteIsRecommended) {
  // Set before open, so that the load finds results stamped with the current time. The times sit
  // on the badge limits: 299 is still success, 300 is already warning, and 800 is danger like no
  // answer.
  world->setFreshResults({{kDirectKey, 400}, {"s1", 800}, {"s2", 299}, {"s3", 300}, {"silent", std::nullopt}});
  open(true);
  loaded();
  EXPECT_FALSE(page->frame().showsAppBar());
  EXPECT_EQ(world->requestsTo("/ping"), 0u);  // fresh results: no new round

  struct Case {
    const char* key;
    const char* text;
    const char* tone;
  } cases[] = {
      {kDirectKey, "۴۰۰ ms", "tone-warning"}, {"s2", "۲۹۹ ms", "tone-success"}, {"s3", "۳۰۰ ms", "tone-warning"},
      {"s1", "۸۰۰ ms", "tone-danger"},        {"silent", "بیپاسخ", "tone-danger"},
  };
  auto rows = page->rows();
  // Stops the test on a wrong count, because the loop below indexes the cases with the row's
  // position.
  ASSERT_EQ(rows.size(), 5u);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(cases[i].key);
    EXPECT_EQ(rows[i]->key(), cases[i].key);  // the direct row, then by time
    // A row with a result, even a missing answer, carries one pill and no ring.
    auto pills = findAll<Pill>(*rows[i]);
    ASSERT_EQ(pills.size(), 1u);
    EXPECT_TRUE(hasClass(*pills[0], cases[i].tone));
    EXPECT_TRUE(findLabel(*pills[0], cases[i].text));
    EXPECT_TRUE(findAll<ProgressRing>(*rows[i]).empty());
  }
  EXPECT_TRUE(row(kDirectKey)->active());
  // Paris is s2, the shortest time at 299 ms against 400 ms for the direct route, so both the
  // advice and its button name it.
  EXPECT_TRUE(findLabel(*page, "بهترین مسیر برای تو: Paris (۲۹۹ ms)"));
  EXPECT_TRUE(findLabel(*page, "از اتصالِ مستقیم (۴۰۰ ms) سریعتر است."));
  EXPECT_TRUE(findLabel(*page, "DE"));
  EXPECT_TRUE(findButton(*page, "از راهِ Paris وصل شو"));
  EXPECT_TRUE(findButton(*page, "پینگ دوباره"));
  shots("proxy_measured");
}

TEST_F(ProxyPageTest, RunningRoundShowsRingsUntilItsResultsArrive) {
  // Slows the panel's ping answers so that the round is still running when the checks below look
  // at the page.
  world->ping.setDelay(400ms);
  open(false);
  EXPECT_TRUE(page->frame().showsAppBar());
  // Needs both at once: the list is in, so rows exist, and the round is still on, so they show
  // rings.
  ASSERT_TRUE(waitFor([&] { return !page->model().loading() && world->controller->pingRunning(); }));
  testsupport::runQueued();
  ASSERT_TRUE(page->measureButton());
  EXPECT_TRUE(page->measureButton()->loading());
  EXPECT_TRUE(findButton(*page, "در حال پینگ…"));
  auto* silent = row("silent");
  ASSERT_TRUE(silent);
  // A key without a result shows a ring in place of the pill, the reverse of a measured row.
  EXPECT_EQ(findAll<ProgressRing>(*silent).size(), 1u);
  EXPECT_TRUE(findAll<Pill>(*silent).empty());
  // Some results in, the round still running.
  ASSERT_TRUE(waitFor([&] { return world->controller->resultsView().size() >= 2 || !world->controller->pingRunning(); },
                      10s));
  // The wait above also ends when the round does, so a quick round cannot make it time out.
  shots("proxy_measuring");

  loaded();
  EXPECT_FALSE(page->measureButton()->loading());
  // Without a time to sort by, the silent server goes below the measured ones.
  EXPECT_EQ(page->rows().back()->key(), "silent");
  for (auto* r : page->rows()) EXPECT_TRUE(findAll<ProgressRing>(*r).empty()) << r->key();
}

TEST_F(ProxyPageTest, SwitchConnectsTheBestServerAndTurnsOff) {
  world->setFreshResults({{kDirectKey, 300}, {"s1", 250}, {"s2", 120}, {"s3", 400}, {"silent", std::nullopt}});
  open(true);
  loaded();
  // This pointer serves up to the click; later checks ask the page again, in case a rebuild has
  // made a new switch.
  Gtk::Switch* proxy = page->proxySwitch();
  ASSERT_TRUE(proxy);
  EXPECT_FALSE(proxy->get_active());
  EXPECT_TRUE(proxy->get_sensitive());
  EXPECT_TRUE(findLabel(*page, "خاموش — اتصالِ مستقیم"));

  // A core slow to get ready keeps the controller busy for a while.
  world->core.setControls({{"mode", "neverReady"}});
  click(*proxy);  // the switch flips at the end of its animation
  // Right after the click the controller is still idle, so the test first waits to see it busy
  // before it looks at the status text and the locked switch.
  ASSERT_TRUE(waitFor([&] { return world->controller->busy(); }));
  ASSERT_TRUE(waitFor([&] { return findLabel(*page, "در حال وصل شدن…") != nullptr; }));
  EXPECT_FALSE(page->proxySwitch()->get_sensitive());
  // Connected alone is not enough: the switch is usable again once the controller is also idle.
  ASSERT_TRUE(waitFor([&] { return world->controller->connected() && !world->controller->busy(); }, 10s));
  world->core.setControls(testsupport::OrderedJson::object());
  testsupport::runQueued();
  // With no earlier connection the switch picks the shortest time, s2 at 120 ms, ahead of s1 at
  // 250 and the direct route at 300.
  EXPECT_EQ(world->controller->connectedId(), "s2");
  EXPECT_TRUE(page->proxySwitch()->get_active());
  EXPECT_TRUE(findLabel(*page, "وصل از راهِ Paris"));
  EXPECT_TRUE(row("s2")->active());
  EXPECT_FALSE(row(kDirectKey)->active());
  EXPECT_FALSE(findButton(*page, "از راهِ Paris وصل شو"));  // already through it
  shots("proxy_connected");

  // A failed switch: the error shows, the connection stays.
  world->core.setControls({{"mode", "exitBeforeReady"}});
  // The row's card holds the pressable part; its first button stands for a tap on the row.
  auto presses = findAll<Gtk::Button>(row("s1")->card());
  ASSERT_FALSE(presses.empty());
  click(*presses.front());
  // Waiting for the error and for idle together makes sure the attempt on s1 is over before the
  // old connection is checked.
  ASSERT_TRUE(waitFor([&] { return world->controller->error().has_value() && !world->controller->busy(); }, 10s));
  world->core.setControls(testsupport::OrderedJson::object());
  testsupport::runQueued();
  // Compared with the controller's own text, so the test does not depend on the wording of the
  // error.
  EXPECT_TRUE(findLabel(*page, *world->controller->error()));
  EXPECT_TRUE(row("s2")->active());
  EXPECT_TRUE(page->proxySwitch()->get_active());

  click(*page->proxySwitch());
  ASSERT_TRUE(waitFor([&] { return !world->controller->connected() && !world->controller->busy(); }, 10s));
  testsupport::runQueued();
  EXPECT_FALSE(page->proxySwitch()->get_active());
  EXPECT_TRUE(row(kDirectKey)->active());
}

TEST_F(ProxyPageTest, WithoutServersTheSwitchAndTheButtonAreOff) {
  // Has to be in place before open, since showing the page loads the list.
  world->panel.onApi("GET", "/proxies", Answer::json(200, nlohmann::json::array()));
  open(true);
  loaded();
  EXPECT_TRUE(findLabel(*page, "سروری تعریف نشده"));
  EXPECT_TRUE(findLabel(*page, "فعلاً سروری برای اتصال با پروکسی تعریف نشده است."));
  EXPECT_FALSE(page->proxySwitch()->get_sensitive());
  EXPECT_FALSE(page->measureButton()->get_sensitive());
  click(*page->proxySwitch());
  EXPECT_FALSE(world->controller->busy());

  // A 200 answer with an object where a list is expected counts as a failed load and shows the
  // general error text.
  world->panel.onApi("GET", "/proxies", Answer::json(200, {{"servers", 1}}));
  page->list().refresh();
  ASSERT_TRUE(waitFor([&] { return !page->list().refreshing(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, kApiUnknownErrorText));
  screenshot(*window, "proxy_error_light");
}

}  // namespace
