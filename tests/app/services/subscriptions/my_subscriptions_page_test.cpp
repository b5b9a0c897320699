// The my-subscriptions page under a display: what only its widgets show.
#include "app/services/subscriptions/my_subscriptions_page.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/ui/nav/modal_host.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// Shows the real subscriptions page in a window, feeds it panel answers and checks the widgets
// that result. Each test sets the panel's answers first, then calls open(), waits for the model to
// finish loading and runs the queued work so that the widgets catch up. The dialogs of the
// purchase flow are replaced by recorders in the fixture, and the page's callbacks by counters.
// The tests cover the cards by state, the empty and failed list with its retry, and a renewal
// dismissed at the payment sheet.
const char* kAnswer = R"([
  {"id": "s1", "product": {"id": "p-assistant", "slug": "assistant", "name": "دستیار پلاس", "typeLabel": "چت",
     "durationDays": 30}, "status": "active", "isActive": true, "daysRemaining": 4, "renewPrice": 450000,
   "expiresAt": "2024-03-24T10:00:00Z", "planName": "ماهانه", "canRenew": true,
   "workspace": {"url": "https://assistant.talvero.localhost/w", "cookieDomain": ".assistant.talvero.localhost",
                 "choiceCookie": "zr_ws_assistant"}},
  {"id": "s2", "product": {"id": "p-assistant", "slug": "assistant", "name": "دستیار پلاس", "typeLabel": "چت",
     "durationDays": 30}, "status": "active", "isActive": true, "daysRemaining": 21, "planName": "ماهانه",
   "title": "دستیار تیم"},
  {"id": "s3", "product": {"id": "p-org", "slug": "coder", "name": "کدنویس", "durationDays": 30},
   "status": "active", "isActive": true, "daysRemaining": 12, "orgName": "شرکت نمونه"},
  {"id": "s4", "product": {"id": "p-image", "slug": "image", "name": "استودیو تصویر", "durationDays": 60},
   "status": "waiting", "isActive": false, "preorder": true},
  {"id": "s5", "product": {"id": "p-video", "slug": "video", "name": "آزمایشگاه ویدیو", "durationDays": 30},
   "status": "waiting", "isActive": false},
  {"id": "s6", "product": {"id": "p-voice", "slug": "voice", "name": "صدا", "durationDays": 30},
   "status": "paused", "isActive": false, "daysRemaining": 9},
  {"id": "s7", "product": {"id": "p-backup", "slug": "backup", "name": "پشتیبان گفتگوها", "isFeature": true,
     "durationDays": 30}, "status": "active", "isActive": true, "daysRemaining": 9000},
  {"id": "s8", "product": {"id": "p-old", "name": "قدیمی"}, "status": "expired", "isActive": false}
])";

class MySubscriptionsPageTest : public PageTest<> {
 protected:
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_my_subscriptions");
    openWindow(1100, 1500);
  }
  // Call it after the panel's answers and the inbox counts are in place, because the page loads
  // its list once it is open. The returned page is also kept in the member that card() searches.
  MySubscriptionsPage& open() {
    auto factory = [this](Gtk::Widget&) {
      PurchaseFlowUi ui;
      ui.showLoadingDialog = [this]() -> CloseLoadingDialog {
        ++loadingDialogs;
        // The purchase flow gets a closer to call, but nothing is on screen to close; only the
        // opening is counted.
        return [] {};
      };
      ui.showPaymentMethodSheet = [this](std::int64_t price, std::int64_t balance,
                                         std::string title) -> Task<std::optional<PaymentMethod>> {
        sheets.emplace_back(price, balance, title);
        // An empty choice stands for a user who dismisses the sheet, so no test gets as far as
        // paying.
        co_return std::nullopt;
      };
      ui.showInfoDialog = [this](const std::string& text) { infos.push_back(text); };
      return ui;
    };
    // A managed widget belongs to the container it is put in, so the fixture keeps a plain pointer
    // and never deletes the page.
    page = Gtk::make_managed<MySubscriptionsPage>(
        *world->api, hub, notifiers, [this] { ++products; }, [this] { ++gifts; }, [this] { ++organisation; },
        factory);
    host->pushRoute(*Gtk::make_managed<EmbeddedPageScope>(*page));
    window->show_all();
    testsupport::runQueued();
    return *page;
  }
  // Searches the page's current cards on each call, so look a card up again after a reload instead
  // of keeping the pointer. An id without a card gives nullptr, which the test for the expired
  // subscription relies on.
  SubscriptionCard* card(const std::string& id) {
    for (auto* c : page->cards()) {
      if (c->subscription().id == id) return c;
    }
    return nullptr;
  }

  MySubscriptionsPage* page = nullptr;
  OpenServiceHub hub;
  AppNotifiers notifiers;
  int products = 0, gifts = 0, organisation = 0;
  int loadingDialogs = 0;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> sheets;
  std::vector<std::string> infos;
};

}  // namespace

TEST_F(MySubscriptionsPageTest, CardsByStateBannersAndTheLastTile) {
  world->panel.onApi("GET", "/subscriptions/me", Answer::raw(200, kAnswer, "application/json"));
  // The first count is for gifts and the second for organisation invitations; with one of each,
  // both banners show.
  notifiers.inboxCounts().setValue({1, 1});
  open();
  ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
  // The model is done before the widgets are: this lets the queued updates run before the cards
  // are counted.
  testsupport::runQueued();
  EXPECT_FALSE(page->frame().showsAppBar());
  // Eight subscriptions come in and seven cards go out, because the expired s8 gets none.
  ASSERT_EQ(page->cards().size(), 7u);
  EXPECT_FALSE(card("s8"));

  // Near expiry with canRenew: the days pill, the renew button, ordinals by plan.
  auto* near = card("s1");
  ASSERT_TRUE(near);
  EXPECT_TRUE(findLabel(*near, "۴ روز مانده"));
  // s1 and s2 share product and plan, so their cards are numbered; the numbers tell them apart.
  EXPECT_TRUE(findLabel(*near, "اشتراک ۱"));
  EXPECT_TRUE(findLabel(*card("s2"), "اشتراک ۲"));
  EXPECT_TRUE(findLabel(*near, "اعتبار تا "));
  ASSERT_TRUE(findButton(*near, "تمدید"));
  // s2 has 21 days left and no canRenew in the answer, so it offers no renewal.
  EXPECT_FALSE(findButton(*card("s2"), "تمدید"));
  EXPECT_TRUE(findLabel(*card("s2"), "دستیار تیم"));
  EXPECT_TRUE(findLabel(*card("s3"), "دسترسی مدیر سازمان"));
  EXPECT_TRUE(findLabel(*card("s3"), "شرکت نمونه"));
  // For this feature product the 9000 remaining days are shown as having no end date, not as a
  // number.
  EXPECT_TRUE(findLabel(*card("s7"), "بدون تاریخ پایان"));

  // Waiting, pre-order and paused: a disabled button and their notices, no credit bar.
  struct Case {
    const char* id;
    const char* button;
  };
  for (const Case& c : {Case{"s4", "در انتظار تایید و تحویل"}, Case{"s5", "در انتظار تخصیص اکانت"},
                        Case{"s6", "منتظر تمدید سازمان"}}) {
    SCOPED_TRACE(c.id);
    auto* button = findButton(*card(c.id), c.button);
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->is_sensitive());
    // The paused s6 still has 9 days, so it is the state and not a lack of days that hides the
    // bar.
    EXPECT_TRUE(findAll<CreditBar>(*card(c.id)).empty());
    EXPECT_FALSE(findButton(*card(c.id), "ورود"));
  }
  EXPECT_TRUE(findLabel(*card("s6"), "سازمان این اکانت را هنوز تمدید نکرده؛ روزهای باقیماندهٔ شما محفوظ است و با تمدید برمیگردد."));
  // A feature product's "ورود" is disabled.
  ASSERT_TRUE(findButton(*card("s7"), "ورود"));
  EXPECT_FALSE(findButton(*card("s7"), "ورود")->is_sensitive());
  EXPECT_TRUE(findButton(*card("s1"), "ورود")->is_sensitive());
  // Read aloud, "ورود" says which service it opens (and which of two of one plan).
  for (const auto& [id, name] : std::vector<std::pair<const char*, std::string>>{
           {"s1", "ورود به دستیار پلاس، اشتراک ۱"}, {"s2", "ورود به دستیار تیم، اشتراک ۲"}, {"s3", "ورود به کدنویس"}}) {
    auto* open = findButton(*card(id), "ورود");
    ASSERT_TRUE(open) << id;
    EXPECT_EQ(open->get_accessible()->get_name(), name) << id;
    EXPECT_TRUE(findLabel(*open, "ورود")) << "the visible text changed";
  }

  EXPECT_TRUE(findLabel(*page, "خرید اشتراک جدید"));
  EXPECT_TRUE(findLabel(*page, "اگر سرعت پایین بود، اینترنت خود را تغییر دهید (وایفای / دیتای موبایل یا اپراتور دیگر)"));
  ASSERT_TRUE(findLabel(*page, "یک هدیه دارید"));
  ASSERT_TRUE(findLabel(*page, "به یک سازمان دعوت شدهاید"));
  screenshot(*window, "my_subscriptions_light");
  setDark(*window, true);
  // The theme change has to reach the widgets before the second picture is taken.
  testsupport::runQueued();
  screenshot(*window, "my_subscriptions_dark");

  click(*findButton(*page, "مشاهدهی محصولات"));
  EXPECT_EQ(products, 1);
  // The banners follow the inbox counts.
  notifiers.inboxCounts().setValue({0, 1});
  testsupport::runQueued();
  EXPECT_FALSE(findLabel(*page, "یک هدیه دارید"));
  EXPECT_TRUE(findLabel(*page, "به یک سازمان دعوت شدهاید"));

  // "ورود" asks the hub for the card's service.
  click(*findButton(*card("s1"), "ورود"));
  // The click starts asynchronous work, so the request reaches the hub some time after click()
  // returns.
  ASSERT_TRUE(waitFor([&] { return hub.pendingRequest().has_value(); }));
  EXPECT_EQ(hub.pendingRequest()->subscription.id, "s1");
}

TEST_F(MySubscriptionsPageTest, EmptyAnswerShowsOnlyTheBuyTileAndErrorsRetry) {
  world->panel.onApi("GET", "/subscriptions/me", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  open();
  ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
  // The list widget is still there beside the error text.
  EXPECT_TRUE(page->list());

  // The good answer has to be in place before the click, since the retry asks the panel at once.
  world->panel.onApi("GET", "/subscriptions/me", Answer::raw(200, "[]", "application/json"));
  click(*findButton(*page, "تلاش مجدد"));
  ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
  testsupport::runQueued();
  EXPECT_FALSE(findLabel(*page, "سرور در دسترس نیست"));
  EXPECT_TRUE(page->cards().empty());
  EXPECT_TRUE(findLabel(*page, "خرید اشتراک"));
  EXPECT_TRUE(findLabel(*page,
                        "هنوز اشتراک فعالی ندارید. سرویس هوش مصنوعی موردنظرتان را از بخش محصولات انتخاب کنید؛ پس از "
                        "پرداخت، اشتراک همینجا نمایش داده میشود."));
  auto* note = findLabel(*page, "اگر سرعت پایین بود، اینترنت خود را تغییر دهید (وایفای / دیتای موبایل یا اپراتور دیگر)");
  // Either form is accepted: the note may be absent, or present but hidden.
  EXPECT_TRUE(!note || !isShown(*note));
  // One call for the opening and one for the retry; the failure alone triggers no further attempt.
  EXPECT_EQ(world->callsTo("/subscriptions/me"), 2u);
}

TEST_F(MySubscriptionsPageTest, RenewGoesThroughThePurchaseFlow) {
  world->panel.onApi("GET", "/subscriptions/me", Answer::raw(200, kAnswer, "application/json"));
  // The balance lies below the renewal price of 450000, and the sheet still opens and receives
  // both amounts.
  world->panel.onApi("GET", "/wallet", Answer::json(200, {{"balance", 100000}}));
  open();
  ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
  testsupport::runQueued();
  click(*findButton(*card("s1"), "تمدید"));
  ASSERT_TRUE(waitFor([&] { return !sheets.empty(); }));
  EXPECT_EQ(std::get<0>(sheets[0]), 450000);
  EXPECT_EQ(std::get<1>(sheets[0]), 100000);
  EXPECT_EQ(std::get<2>(sheets[0]), "تمدید دستیار پلاس");
  EXPECT_EQ(loadingDialogs, 1);  // the wallet lookup
  // Lets the flow resume after the dismissed sheet; before that it could still count as busy.
  testsupport::runQueued();
  EXPECT_FALSE(page->model().purchaseFlow().busy());
  EXPECT_EQ(world->callsTo("/purchases/renew"), 0u);  // dismissed: nothing sent
}
