// The products page's logic against the fake panel.
#include "app/store/products/products_view_model.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

Answer body(const char* text) { return Answer::raw(200, text, "application/json"); }

// p1 is plain and p2 has tiers with t-b as default. p3 and p4 are both coming soon and differ in
// one thing that counts: p4 is held, through s5.
const char* kProducts = R"([
  {"id": "p1", "name": "دستیار", "price": 450000},
  {"id": "p2", "name": "استودیو", "price": 300000, "tiers": [
    {"id": "t-a", "title": "پایه", "price": 300000}, {"id": "t-b", "title": "ویژه", "price": 500000, "isDefault": true}]},
  {"id": "p3", "name": "تیمی", "comingSoon": true},
  {"id": "p4", "name": "ویدیو", "comingSoon": true}])";
// p1 is held twice, which gives an active count of 2. p2 waits twice: s3 names no tier and s4
// names t-a. s3 stands first, and the load test expects it back as the waiting one.
const char* kSubscriptions = R"([
  {"id": "s1", "isActive": true, "product": {"id": "p1", "name": "دستیار"}},
  {"id": "s2", "isActive": true, "product": {"id": "p1", "name": "دستیار"}},
  {"id": "s3", "status": "waiting", "product": {"id": "p2", "name": "استودیو"}},
  {"id": "s4", "status": "waiting", "planId": "t-a", "product": {"id": "p2", "name": "استودیو"}},
  {"id": "s5", "isActive": true, "product": {"id": "p4", "name": "ویدیو"}}])";

// A view model with its panel and a count of its notifications. Members are destroyed from last to
// first, so the listener goes before the model it listens to, and the model before the notifiers
// and the world it was built on.
struct Page {
  testsupport::PanelWorld world;
  AppNotifiers notifiers;
  std::unique_ptr<ProductsViewModel> vm;
  int notified = 0;
  ScopedListener listening;

  explicit Page(const std::string& name) : world(name) {
    world.panel.onApi("GET", "/products", body(kProducts));
    world.panel.onApi("GET", "/subscriptions/me", body(kSubscriptions));
    // One id is a string and one a number; the model is expected to hold both as strings, "p1" and
    // "12".
    world.panel.onApi("GET", "/reviews/mine/all", body(R"(["p1", 12])"));
  }
  // Starts no load: the model stays in its loading state until a test calls load(). Answers can
  // therefore still be replaced after make().
  ProductsViewModel& make() {
    vm = std::make_unique<ProductsViewModel>(ProductsRepository(*world.api), SubscriptionsRepository(*world.api),
                                             ReviewsRepository(*world.api), notifiers);
    listening = vm->listen([this] { ++notified; });
    return *vm;
  }
  // Blocks until the load has ended. Tests that look at the model halfway through spawn
  // loadProducts themselves.
  void load(bool silent = false) { runUntilComplete(vm->loadProducts(silent)); }
  // Keeps the order, so comparing the result checks the order of the cards as well.
  std::vector<std::string> ids(const std::vector<Product>& list) {
    std::vector<std::string> out;
    for (const auto& p : list) out.push_back(p.id);
    return out;
  }
};

TEST(ProductsViewModel, LoadsProductsHoldingsAndReviewedIds) {
  Page page("products_vm_load");
  auto& vm = page.make();
  // Loading is true from the start, before a request is sent.
  EXPECT_TRUE(vm.loading());
  page.load();
  EXPECT_FALSE(vm.loading());
  EXPECT_FALSE(vm.error());
  ASSERT_EQ(vm.products().size(), 4u);
  EXPECT_EQ(activeCountOf(vm.holdings(), "p1"), 2);
  ASSERT_NE(waitingSubscriptionOf(vm.holdings(), "p2"), nullptr);
  EXPECT_EQ(waitingSubscriptionOf(vm.holdings(), "p2")->id, "s3");
  // s4 gives t-a. s3 has no planId and counts for t-b, the default tier.
  EXPECT_EQ(cardWaitingTierIds(vm.products()[1], vm.holdings()), (std::set<std::string>{"t-a", "t-b"}));
  EXPECT_EQ(vm.reviewedProductIds(), (std::set<std::string>{"p1", "12"}));
  // A held coming-soon product stays in the main grid.
  const ProductSections sections = vm.sections();
  EXPECT_EQ(page.ids(sections.main), (std::vector<std::string>{"p1", "p2", "p4"}));
  EXPECT_EQ(page.ids(sections.comingSoon), (std::vector<std::string>{"p3"}));
  EXPECT_FALSE(offersReview(vm.holdings(), vm.reviewedProductIds(), "p1"));
  // A waiting subscription is enough to offer a review; p1 gets none because it is already in the
  // reviewed ids.
  EXPECT_TRUE(offersReview(vm.holdings(), vm.reviewedProductIds(), "p2"));

  // Changes the model's own set without a new load.
  vm.markReviewed("p2");
  EXPECT_FALSE(offersReview(vm.holdings(), vm.reviewedProductIds(), "p2"));
}

// Products and subscriptions are essential, so a failure of either becomes the page's error. The
// reviewed ids are not: without them the load still succeeds.
TEST(ProductsViewModel, FailuresOfAVisibleLoad) {
  struct Case {
    const char* name;
    const char* path;
    Answer answer;
    std::optional<std::string> error;  // without U+200C; none: loaded
  };
  const Case cases[] = {
      {"products refused", "/products", Answer::json(503, {{"error", "سرور شلوغ است"}}), "سرور شلوغ است"},
      {"products of another shape", "/products", body(R"({"items": []})"), "خطا در دریافت اطلاعات"},
      {"subscriptions refused", "/subscriptions/me", Answer::json(500, {{"error", "خطای داخلی"}}), "خطای داخلی"},
      {"no connection", "/products", Answer::dropConnection(), std::nullopt},
      {"reviewed ids refused", "/reviews/mine/all", Answer::json(500, {{"error", "x"}}), std::nullopt},
      {"reviewed ids of another shape", "/reviews/mine/all", body(R"({"ids": []})"), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The distance from the array's start is the case's index, which gives each world its own
    // name. It needs c to be a reference; a copy would have an unrelated address.
    Page page(std::string("products_vm_fail_") + std::to_string(&c - cases));
    page.world.panel.onApi("GET", c.path, c.answer);
    auto& vm = page.make();
    page.load();
    EXPECT_FALSE(vm.loading());
    // Handled first, because this case has no expected text in the table, which would otherwise
    // mean that the load succeeds.
    if (std::string(c.name) == "no connection") {
      ASSERT_TRUE(vm.error());  // the client's own text for a lost connection
      EXPECT_FALSE(vm.error()->empty());
      continue;
    }
    if (c.error) {
      ASSERT_TRUE(vm.error());
      EXPECT_EQ(testsupport::withoutZwnj(*vm.error()), *c.error);
    } else {
      EXPECT_FALSE(vm.error());
      EXPECT_EQ(vm.products().size(), 4u);
      // A refused or misshapen list leaves the set empty and the products in place.
      EXPECT_TRUE(vm.reviewedProductIds().empty());
    }
  }
}

TEST(ProductsViewModel, SilentLoadsSwapInPlaceOrKeepWhatIsShown) {
  Page page("products_vm_silent");
  auto& vm = page.make();
  page.load();
  ASSERT_EQ(vm.products().size(), 4u);

  // A failing silent load changes nothing and tells nobody.
  page.world.panel.onApi("GET", "/products", Answer::json(500, {{"error", "x"}}));
  // Taken after the first load, so its notifications are not counted against the silent one.
  const int before = page.notified;
  page.load(true);
  EXPECT_EQ(page.notified, before);
  EXPECT_FALSE(vm.error());
  EXPECT_EQ(vm.products().size(), 4u);

  // A silent load never shows the loader; its data replaces the old.
  page.world.panel.onApi("GET", "/products", body(R"([{"id": "p9", "name": "تازه"}])").after(100ms));
  // Counted before the spawn, so the wait below sees this request and not an earlier one.
  const auto asked = page.world.callsTo("/products");
  spawn(vm.loadProducts(true));
  ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/products") == asked + 1; }));  // on its way
  EXPECT_FALSE(vm.loading());
  EXPECT_EQ(vm.products().size(), 4u);
  ASSERT_TRUE(waitFor([&] { return vm.products().size() == 1u; }));
}

TEST(ProductsViewModel, ChangeCounterReloadsSilentlyAlsoFromTheErrorView) {
  Page page("products_vm_counter");
  page.world.panel.onApi("GET", "/products", Answer::json(500, {{"error", "سرور شلوغ است"}}));
  auto& vm = page.make();
  page.load();
  ASSERT_TRUE(vm.error());

  // A reload that fails again keeps the error.
  page.notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/products") == 2u; }));
  // The call count shows that the request arrived, not that its answer was handled. A further
  // round trip gives the answer time to come in before the error is checked.
  storetest::roundTrip(*page.world.api);
  EXPECT_TRUE(vm.error());

  // One that succeeds replaces the error view with the grid.
  page.world.panel.onApi("GET", "/products", body(kProducts));
  page.notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return !vm.error() && vm.products().size() == 4u; }));

  // Gone: the counter loads nothing more.
  vm.dispose();
  page.notifiers.bumpChangeCounter();
  storetest::roundTrip(*page.world.api);
  // The first load, the reload that failed and the one that succeeded. The round trip before it
  // gives a wrongly started load time to show up in the log.
  EXPECT_EQ(page.world.callsTo("/products"), 3u);
}

TEST(ProductsViewModel, AnOlderAnswerNeverReplacesANewerOne) {
  Page page("products_vm_order");
  auto& vm = page.make();
  page.load();
  // A slow visible load, then a quick silent one: the quick one's data stays.
  page.world.panel.onApi("GET", "/products", body(R"([{"id": "old", "name": "قدیم"}])").after(300ms));
  const auto asked = page.world.callsTo("/products");
  bool olderEnded = false;
  // The callback runs when the older load ends, so the test can tell "ended and ignored" from "not
  // yet back".
  spawnWithCallback(vm.loadProducts(), nullptr, [&](std::exception_ptr) { olderEnded = true; });
  EXPECT_TRUE(vm.loading());
  // The older request must have reached the panel before the answer is swapped, or it would get
  // the new data too.
  ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/products") == asked + 1; }));
  page.world.panel.onApi("GET", "/products", body(R"([{"id": "new", "name": "تازه"}])"));
  spawn(vm.loadProducts(true));
  ASSERT_TRUE(waitFor([&] { return !vm.loading(); }));
  ASSERT_EQ(vm.products().size(), 1u);
  EXPECT_EQ(vm.products()[0].id, "new");
  // Each load asks for the reviewed ids last: once for the first load and once for each of the two
  // that overlap. The third call shows that the older load ran on to its last request.
  ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/reviews/mine/all") == 3u; }, 3s));
  ASSERT_TRUE(waitFor([&] { return olderEnded; }));
  // Checked again after the older load has ended; the check above could pass merely because its
  // answer was still on the way.
  EXPECT_EQ(vm.products()[0].id, "new");
}

}  // namespace
}  // namespace talvero
