// The products page under a display: what only its widgets show.
#include "app/core/notifiers/notifiers.h"
#include "app/store/products/products_page.h"

#include <gtest/gtest.h>

#include "app/core/format/persian_format.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/modal_host.h"
#include "app/store/reviews/review_dialog.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/virtual_clock.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using OJson = nlohmann::ordered_json;
using testsupport::withoutZwnj;

namespace {

// Sends the text untouched, so a test can answer with a bare "null" or "[]" as easily as with an
// object.
Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// An ISO time this far from now.
std::string isoIn(std::chrono::milliseconds fromNow) {
  const auto t = std::chrono::system_clock::now() + fromNow;
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  // The milliseconds come from the same time point as the seconds, not from a second reading of
  // the clock, so the two parts belong together.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
  char buf[40];
  // gmtime gives UTC, which is what the trailing Z claims. Local time here would move a presale's
  // end by the machine's zone offset.
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", std::gmtime(&secs));
  char out[48];
  // The padding matters: 7 ms must be written ".007", since ".7" would read as 700 ms.
  std::snprintf(out, sizeof out, "%s.%03dZ", buf, static_cast<int>(ms));
  return out;
}

const char* kSvg =
    R"(<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 40'><circle cx='20' cy='20' r='16' fill='#6C35F2'/></svg>)";

// Built anew on each call, because p3's presale end counts from now and a constant would run out.
// The order matters too: ATieredCardAlone picks the tiered product by its index, 1.
std::string catalogue() {
  OJson list = OJson::array();
  list.push_back({{"id", "p1"}, {"slug", "assistant"}, {"name", "دستیار هوشمند"}, {"typeLabel", "AI Assistant"},
                  {"description", "دستیار گفتگوی هوشمند با دسترسی کامل و سرعت بالا."}, {"iconSvg", kSvg},
                  {"price", 450000}, {"listPrice", 600000}, {"durationDays", 30}});
  // The tiered product: t-a is the cheapest, t-b the default and the one the waiting subscription
  // names, t-c not yet on sale. With t-b waiting, t-a is still there to buy.
  list.push_back({{"id", "p2"}, {"slug", "studio"}, {"name", "استودیو تصویر"}, {"durationDays", 30}, {"price", 300000},
                  {"tiers", OJson::array({{{"id", "t-a"}, {"title", "پایه"}, {"price", 300000}},
                                          {{"id", "t-b"}, {"title", "حرفه‌ای"}, {"price", 520000}, {"isDefault", true}},
                                          {{"id", "t-c"}, {"title", "تیمی"}, {"price", 900000}, {"comingSoon", true}}})}});
  // 50 hours are 2 days and 2 hours. By the time the card is read a little less is left, so the
  // countdown stands at 2 days and 01:59 or so.
  list.push_back({{"id", "p3"}, {"slug", "video"}, {"name", "ویدیو ساز"}, {"price", 700000}, {"listPrice", 900000},
                  {"preorder", true}, {"durationDays", 60}, {"presaleUntil", isoIn(50h)}});
  // Nobody holds p4, so it goes to the coming-soon section. A held one would stay in the main
  // grid.
  list.push_back({{"id", "p4"}, {"slug", "music"}, {"name", "موسیقی"}, {"price", 200000}, {"comingSoon", true}});
  return list.dump();
}

// p1 is held and active. p2 waits on tier t-b under a title of its own, which the card's notice
// must use instead of the product's name. p3 and p4 have no subscription.
const char* kSubscriptions = R"([
  {"id": "s1", "isActive": true, "product": {"id": "p1", "name": "دستیار هوشمند"}},
  {"id": "s2", "status": "waiting", "planId": "t-b", "title": "استودیوی من", "product": {"id": "p2", "name": "استودیو تصویر"}}])";

// Shows one products page in a real window, fed by a fake panel. A test first replaces the answers
// it cares about, then calls open(), waits for loaded() and looks at the cards. The page and route
// pointers own nothing: the widgets are managed, and the pointers are valid until leave() or
// TearDown().
class ProductsPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_products");
    // These are defaults. A test that needs another answer registers the same path again before
    // the request is made.
    world->panel.onApi("GET", "/products", body(catalogue()));
    world->panel.onApi("GET", "/subscriptions/me", body(kSubscriptions));
    world->panel.onApi("GET", "/reviews/mine/all", body("[]"));
    // Unlike /reviews/mine/all, which lists the reviewed product ids, this is the user's stored
    // review of a product; null stands for none yet.
    world->panel.onApi("GET", "/reviews/mine", body("null"));
    world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 0}}));
    pageWindow = std::make_unique<uitest::PageWindow>(1100, 1150);
    window = &pageWindow->window();
    host = &pageWindow->host();
    // A route beneath the page, so that leave() can pop the page and the host still has something
    // to show.
    host->pushRoute(*Gtk::make_managed<Gtk::Label>("base"));
  }
  void TearDown() override {
    // The window goes first: the page in it was given the world's api, so the world has to outlive
    // it.
    pageWindow.reset();
    world.reset();
  }
  // Returns while the first load may still be running, so callers wait for loaded() before they
  // touch cards. A test that cares about ticking passes shorter timings.
  ProductsPage& open(bool embedded, ProductsPageTimings timings = kProductsPageTimings) {
    page = Gtk::make_managed<ProductsPage>(*world->api, notifiers, LinkOpener{}, [this] { ++manages; }, timings);
    route = page;
    // The scope wraps the page and becomes the route that is pushed, while page still points to
    // the page itself. Embedded, the page shows no app bar.
    if (embedded) route = Gtk::make_managed<EmbeddedPageScope>(*page);
    host->pushRoute(*route);
    window->show_all();
    testsupport::runQueued();
    return *page;
  }
  // Says just that no load is running. After a refused load it is true as well, with the model's
  // error set.
  bool loaded() { return !page->model().loading(); }
  // The page leaves: popped and destroyed (a popped route is its owner's).
  void leave() {
    ASSERT_TRUE(host->popRoute());
    // Both pointers would dangle now that the route is destroyed. Queued work runs after that, so
    // whatever the page left behind meets a page that is gone.
    route = nullptr;
    page = nullptr;
    testsupport::runQueued();
  }
  // Looks in the main grid, then among the coming-soon cards, and gives null when neither has the
  // id. Call it again after a reload rather than keep a pointer from before it.
  ProductCard* card(const std::string& id) {
    for (auto* c : page->cards()) {
      if (c->product().id == id) return c;
    }
    for (auto* c : page->comingSoonCards()) {
      if (c->product().id == id) return c;
    }
    return nullptr;
  }

  // Declared before the world and the window, hence destroyed after them; the page is handed this
  // object too.
  AppNotifiers notifiers;
  std::unique_ptr<testsupport::PanelWorld> world;
  std::unique_ptr<uitest::PageWindow> pageWindow;
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
  ProductsPage* page = nullptr;
  Gtk::Widget* route = nullptr;
  // Counts how often the page called its manage callback.
  int manages = 0;
};

}  // namespace

TEST_F(ProductsPageTest, CardsShowWhatTheUserHoldsAndWhatTheyCanBuy) {
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_FALSE(page->frame().showsAppBar());
  // p1, p2 and p3 are in the main grid, and p4 alone is in the coming-soon section.
  ASSERT_EQ(page->cards().size(), 3u);
  ASSERT_EQ(page->comingSoonCards().size(), 1u);
  EXPECT_TRUE(findLabel(*page, "بهزودی"));
  EXPECT_TRUE(findLabel(*page, "این محصولات بهزودی قابل خرید میشوند."));

  ProductCard& assistant = *card("p1");
  EXPECT_TRUE(findLabel(assistant, "AI Assistant"));
  EXPECT_TRUE(findLabel(assistant, "۴۵۰٬۰۰۰ تومان"));
  EXPECT_TRUE(findLabel(assistant, "۶۰۰٬۰۰۰"));
  EXPECT_TRUE(findLabel(assistant, "یک اشتراک فعال از این سرویس دارید"));
  // The zero-width non-joiners are taken out of the shown text, so the expected text is typed
  // without them.
  EXPECT_EQ(withoutZwnj(assistant.actionButton().label().get_text().raw()), "خرید اشتراک دیگر");
  EXPECT_TRUE(findButton(assistant, "ثبت نظر و امتیاز"));
  click(*findButton(assistant, "مدیریت"));
  EXPECT_EQ(manages, 1);

  // A waiting tier: the notice names the subscription; another tier can be bought.
  ProductCard& studio = *card("p2");
  EXPECT_TRUE(findLabel(studio, "در صف انتظار"));
  // 300000 is the lowest of the tier prices 300000, 520000 and 900000.
  EXPECT_TRUE(findLabel(studio, "از ۳۰۰٬۰۰۰ تومان"));
  EXPECT_TRUE(findLabel(studio, "قیمت پلنها"));
  EXPECT_EQ(withoutZwnj(studio.actionButton().label().get_text().raw()), "خرید پلن دیگر");
  EXPECT_TRUE(studio.actionButton().is_sensitive());
  bool named = false;
  // A card may carry several notices, so one match is enough. The text is compared by its start:
  // the subscription's title, then the sentence about the payment.
  for (auto* notice : findAll<Notice>(studio)) {
    named |= withoutZwnj(notice->paragraph().get_text().raw()).starts_with("استودیوی من: پرداخت شما ثبت شد");
  }
  EXPECT_TRUE(named);

  // A running presale: pill, countdown strip and the pre-order notice.
  ProductCard& video = *card("p3");
  EXPECT_TRUE(findLabel(video, "پیشفروش"));
  EXPECT_TRUE(findLabel(video, "قیمت پیشفروش"));
  EXPECT_TRUE(findLabel(video, "تا پایان پیشفروش"));
  ASSERT_TRUE(video.countdownLabel());
  // The prefix stops after the hour, since minutes and seconds depend on how long the page took to
  // load.
  EXPECT_TRUE(video.countdownText().starts_with("۲ روز و ۰۱:"));
  EXPECT_EQ(video.countdownLabel()->get_direction(), Gtk::TEXT_DIR_LTR);
  EXPECT_TRUE(video.countdownRunning());
  // p2 has no presaleUntil, so no timer runs for it.
  EXPECT_FALSE(studio.countdownRunning());
  EXPECT_EQ(withoutZwnj(video.actionButton().label().get_text().raw()), "پیشخرید با قیمت ویژه");
  EXPECT_FALSE(findButton(video, "ثبت نظر و امتیاز"));

  ProductCard& music = *card("p4");
  EXPECT_FALSE(music.actionButton().is_sensitive());
  EXPECT_EQ(withoutZwnj(music.actionButton().label().get_text().raw()), "بزودی");

  screenshot(*window, "products_light");
  setDark(*window, true);
  screenshot(*window, "products_dark");
}

TEST_F(ProductsPageTest, ATieredCardAlone) {
  // Takes p2 out of the catalogue and wraps it in a list again, as the page expects an array. The
  // subscriptions stay the default ones, so its t-b is still waiting.
  world->panel.onApi("GET", "/products", body(OJson::array({OJson::parse(catalogue())[1]}).dump()));
  window->set_default_size(420, 760);
  // The default size counts when a window is first shown; resize also covers one that already has
  // a size.
  window->resize(420, 760);
  open(false);
  EXPECT_TRUE(page->frame().showsAppBar());
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  ASSERT_EQ(page->cards().size(), 1u);
  screenshot(*window, "product_card_tiers_light");
  setDark(*window, true);
  screenshot(*window, "product_card_tiers_dark");
}

TEST_F(ProductsPageTest, ADoublePressOnBuySendsOneCheckout) {
  // The delays keep each request open long enough for a press to land inside it: 100 ms for the
  // balance, 150 ms for the checkout.
  world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 0}}).after(100ms));
  world->panel.onApi("POST", "/purchases/checkout", Answer::json(200, {{"amount", 450000}}).after(150ms));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  PanelButton& buy = card("p1")->actionButton();
  buy.clicked();
  // Both presses come before the main loop runs again, so the second one meets a flow that has
  // just started.
  buy.clicked();
  EXPECT_TRUE(page->purchaseFlow().busy());
  EXPECT_EQ(host->modalCount(), 1u);  // the loader while the balance loads
  // The request is logged but its answer is still held back, so the next press falls into the
  // checkout stage.
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/purchases/checkout") == 1u; }));
  card("p1")->actionButton().clicked();
  ASSERT_TRUE(waitFor([&] { return !page->purchaseFlow().busy(); }));
  testsupport::runQueued();
  // Three presses, one order. The balance of 0 does not cover 450000, so the flow goes straight to
  // the checkout, without the payment sheet that a balance of 900000 brings up.
  EXPECT_EQ(world->callsTo("/purchases/checkout"), 1u);
  EXPECT_EQ(world->callsTo("/wallet"), 1u);
  // Each loader closed exactly once: only the result dialog is left.
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(findLabel(*window, "سفارش ثبت شد (مبلغ ۴۵۰٬۰۰۰ تومان).\nدرگاه پرداخت بهزودی فعال میشود."));
  click(*findButton(*window, "باشه"));
  testsupport::runQueued();
  EXPECT_EQ(host->modalCount(), 0u);
}

// The purchase is the page model's action: busy there, and neither its start
// nor its end builds the cards again.
TEST_F(ProductsPageTest, APurchaseHoldsThePageModelsBusyFlag) {
  world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 0}}).after(100ms));
  world->panel.onApi("POST", "/purchases/checkout", Answer::json(200, {{"amount", 450000}}).after(150ms));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  // Keeps the cards' addresses. Equal vectors later mean the same widgets are still shown, not new
  // ones with the same content.
  const std::vector<ProductCard*> shown = page->cards();
  card("p1")->actionButton().clicked();
  // Checked right after the press, with no loop run between: the flag is set within the click
  // itself.
  EXPECT_TRUE(page->model().busy());
  EXPECT_EQ(page->cards(), shown);
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  EXPECT_FALSE(page->purchaseFlow().busy());
  EXPECT_EQ(page->cards(), shown);
  // The result dialog may appear a moment after the busy flag falls, so it is waited for.
  ASSERT_TRUE(waitFor([&] { return findButton(*window, "باشه") != nullptr; }));
  click(*findButton(*window, "باشه"));
  EXPECT_TRUE(waitFor([&] { return host->modalCount() == 0u; }));
}

TEST_F(ProductsPageTest, APresaleThatEndsReloadsThePageOnce) {
  // Pins the default period at one second, since the test itself runs with 100 ms.
  EXPECT_EQ(kProductsPageTimings.presaleTick, 1000ms);
  // The countdown reads the wall clock; it ticks on the app's clock.
  testsupport::VirtualClock clock;
  // Read before isoIn reads the clock again, so the end the panel serves may lie slightly later.
  // The 10 ms added in the wait below make up for that.
  const auto presaleEnd = std::chrono::system_clock::now() + 2500ms;
  OJson list = OJson::array();
  list.push_back({{"id", "e1"}, {"name", "پایان نزدیک"}, {"price", 100000}, {"presaleUntil", isoIn(2500ms)}});
  // A tiered product with a presale: its timer runs, but the card shows no countdown strip.
  list.push_back({{"id", "e2"}, {"name", "پلن‌دار"}, {"presaleUntil", isoIn(48h)},
                  {"tiers", OJson::array({{{"id", "a"}, {"price", 1}}, {{"id", "b"}, {"price", 2}}})}});
  world->panel.onApi("GET", "/products", body(list.dump()));
  world->panel.onApi("GET", "/subscriptions/me", body("[]"));
  open(true, ProductsPageTimings{100ms});
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  ProductCard* ending = card("e1");
  ASSERT_TRUE(ending && ending->countdownLabel());
  EXPECT_TRUE(ending->countdownRunning());
  EXPECT_TRUE(card("e2")->countdownRunning());  // runs without a strip
  EXPECT_FALSE(card("e2")->countdownLabel());
  const std::string first = ending->countdownText();
  // Whole seconds are shown, rounded down: 2.4 s left reads 02, and after a slow start 1.9 s reads
  // 01.
  EXPECT_TRUE(first == "۰۰:۰۰:۰۲" || first == "۰۰:۰۰:۰۱") << first;
  // Before its end, ticks only count down.
  clock.advance(300ms);
  testsupport::runQueued();
  // Three ticks have passed on the virtual clock but hardly any time on the wall clock, so the
  // exact text is left open.
  EXPECT_NE(card("e1")->countdownText(), "");
  EXPECT_EQ(world->callsTo("/products"), 1u);
  // The presale's end passes on the wall clock; the next tick shows zero,
  // then the one reload follows.
  ASSERT_TRUE(waitFor([&] { return std::chrono::system_clock::now() > presaleEnd + 10ms; }, 4s));
  // One tick period. The timer fires inside this call, so the card can be read at once.
  clock.advance(100ms);
  EXPECT_EQ(card("e1")->countdownText(), "۰۰:۰۰:۰۰");
  // The tick that shows zero does not itself send the request; the reload comes once the loop
  // runs.
  EXPECT_EQ(world->callsTo("/products"), 1u);
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/products") == 2u; }, 5s));
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  // Many tick periods later, no reload again.
  clock.advance(1000ms);
  testsupport::runQueued();
  // Ten more tick periods, with e2's timer still running, and the count stays at the first load
  // plus one reload.
  EXPECT_EQ(world->callsTo("/products"), 2u);
  ASSERT_TRUE(card("e1"));
  // The panel still serves the same presaleUntil, now in the past. A card that started a timer for
  // it would reach zero again and reload without end.
  EXPECT_FALSE(card("e1")->countdownRunning());  // the presale is over: no timer again
  EXPECT_FALSE(card("e1")->countdownLabel());
  EXPECT_TRUE(card("e2")->countdownRunning());

  // Leaving the page stops the timers.
  leave();
  // No timer of the page is left on the virtual clock, so advancing it further can start nothing.
  EXPECT_EQ(clock.pending(), 0u);
  clock.advance(1000ms);
  testsupport::runQueued();
  EXPECT_EQ(world->callsTo("/products"), 2u);
}

TEST_F(ProductsPageTest, ASentReviewTakesTheButtonAwayAtOnce) {
  // The stored review fills the dialog, so the test can submit without typing and still expect 3
  // and the comment in the request.
  world->panel.onApi("GET", "/reviews/mine", body(R"({"rating": 3, "comment": "خوب"})"));
  world->panel.onApi("POST", "/reviews", Answer::json(200, {{"ok", true}}));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  click(*findButton(*card("p1"), "ثبت نظر و امتیاز"));
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 1u; }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*window, "نظر دربارهٔ دستیار هوشمند"));
  click(*findButton(*window, "ثبت"));
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 0u; }));
  testsupport::runQueued();
  const auto sent = world->lastTo("/reviews");
  // Parsed before comparing, so the order of the keys does not matter.
  EXPECT_EQ(nlohmann::json::parse(sent.body), (nlohmann::json{{"productId", "p1"}, {"rating", 3}, {"comment", "خوب"}}));
  // The panel's list of reviewed ids is still "[]", so a reload could not have hidden the button.
  // It goes because the page itself notes the product as reviewed.
  EXPECT_FALSE(findButton(*card("p1"), "ثبت نظر و امتیاز"));
  ASSERT_TRUE(host->currentSnack());
  EXPECT_TRUE(findLabel(*host->currentSnack(), "نظرت ثبت شد. ممنون!"));
}

TEST_F(ProductsPageTest, ADoublePressOnReviewOpensOneDialog) {
  // Two stars, unlike the five a missing review starts from: the dialog shows the answer.
  world->panel.onApi("GET", "/reviews/mine", Answer::json(200, {{"rating", 2}}).after(150ms));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  Gtk::Button* review = findButton(*card("p1"), "ثبت نظر و امتیاز");
  ASSERT_TRUE(review);
  review->clicked();
  review->clicked();  // while the stored review loads
  // True once the dialog shows exactly two stars. Indexes start at 0, so star 1 is filled and star
  // 2 is an outline. With no dialog yet it returns false and the wait tries again.
  auto showsStoredRating = [&] {
    auto dialogs = findAll<ReviewDialogContent>(*host);
    if (dialogs.empty()) return false;
    auto stars = dialogs.front()->stars();
    auto shows = [&](int j, IconCode code) {
      // Null when the star button's child is not an Icon, which then counts as no match.
      auto* icon = dynamic_cast<Icon*>(stars[j]->get_child());
      return icon && icon->icon() == code;
    };
    // The size comes first: with fewer stars the && stops there, before an index out of range is
    // read.
    return stars.size() == 5u && shows(1, icons::star) && shows(2, icons::starOutline);
  };
  ASSERT_TRUE(waitFor(showsStoredRating));
  EXPECT_EQ(host->modalCount(), 1u);
  // The second press neither opened a dialog nor asked for the stored review again.
  EXPECT_EQ(world->callsTo("/reviews/mine"), 1u);
  // Closed, it opens again.
  click(*findButton(*window, "انصراف"));
  ASSERT_TRUE(waitFor([&] { return host->modalCount() == 0u; }));
  findButton(*card("p1"), "ثبت نظر و امتیاز")->clicked();
  EXPECT_TRUE(waitFor([&] { return host->modalCount() == 1u; }));
}

TEST_F(ProductsPageTest, ErrorRetryAndEmpty) {
  world->panel.onApi("GET", "/products", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  open(false);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
  // Held back for 150 ms, so the state between the press and the answer can be seen.
  world->panel.onApi("GET", "/products", body("[]").after(150ms));
  click(*findButton(*page, "تلاش مجدد"));
  testsupport::runQueued();
  // A retry is a visible load: the old error goes at once and the loader takes its place, before
  // the answer is in.
  EXPECT_FALSE(page->model().error());
  EXPECT_TRUE(page->model().loading());
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "هنوز محصولی تعریف نشده"));
  EXPECT_TRUE(findLabel(*page, "بهزودی اشتراکهای قابل خرید در این صفحه نمایش داده میشوند."));
}

TEST_F(ProductsPageTest, AWalletPurchaseShowsItsResultAndReloadsThePage) {
  // Enough for p1 at 450000, so the sheet offers the wallet and shows 900000 - 450000 = 450000 as
  // what remains.
  world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 900000}}));
  world->panel.onApi("POST", "/purchases/checkout", Answer::json(200, {{"activated", true}}));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  click(card("p1")->actionButton());
  ASSERT_TRUE(waitFor([&] { return findLabel(*window, "موجودی: ۹۰۰٬۰۰۰ تومان — پس از پرداخت: ۴۵۰٬۰۰۰ تومان"); }));
  EXPECT_EQ(host->modalCount(), 1u);  // the loader gone, the sheet shown
  EXPECT_TRUE(findLabel(*window, "خرید دستیار هوشمند"));
  Gtk::Button* wallet = findButton(*window, "کیف پول");
  ASSERT_TRUE(wallet);
  click(*wallet);
  ASSERT_TRUE(waitFor([&] { return findLabel(*window, "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅"); }));
  const auto sent = world->lastTo("/purchases/checkout");
  // p1 has no tiers, and its order carries plan index 0.
  EXPECT_EQ(nlohmann::json::parse(sent.body),
            (nlohmann::json{{"productId", "p1"}, {"planIndex", 0}, {"method", "wallet"}}));
  // The bumped counter reloads the page quietly under the dialog.
  // The reload asks for the products, the subscriptions, then the reviews.
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/reviews/mine/all") == 2u; }));
  storetest::roundTrip(*world->api);  // its last answer is in
  testsupport::runQueued();
  // The first load and one reload, not more.
  EXPECT_EQ(world->callsTo("/products"), 2u);
  // The result dialog is still open: the reload neither closed it nor put a loader on top.
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_EQ(page->cards().size(), 3u);
}

TEST_F(ProductsPageTest, APageGoneWhileTheSheetIsOpenOrdersNothing) {
  world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 900000}}));
  world->panel.onApi("POST", "/purchases/checkout", Answer::json(200, {{"activated", true}}));
  open(false);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  click(card("p1")->actionButton());
  // The sheet must be open before the page goes; this is the moment under test.
  ASSERT_TRUE(waitFor([&] { return findButton(*window, "کیف پول") != nullptr; }));
  leave();
  testsupport::runQueued();
  // The sheet belongs to the host, not to the page, so its button can still be pressed after the
  // page is gone.
  click(*findButton(*window, "کیف پول"));
  storetest::roundTrip(*world->api);  // a checkout, had one started, would be in the log before this
  testsupport::runQueued();
  EXPECT_EQ(world->callsTo("/purchases/checkout"), 0u);
  // The press closes the sheet although no order follows.
  EXPECT_EQ(host->modalCount(), 0u);
}
