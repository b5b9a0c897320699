// The purchase flow's sheets and dialogs under a display.
#include "app/store/purchase/purchase_ui.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "app/ui/kit/components.h"
#include "app/ui/nav/dialogs.h"
#include "tests/support/main_loop.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/ui_test.h"

using namespace talvero;
using namespace talvero::uitest;

namespace {

Product productOf(const char* json) { return parseProduct(Json::parse(json)); }

// Each test gets a fresh window holding a modal host with one page on it. The flows under test are
// given only the page, while the assertions look at the host and the whole window.
class PurchaseUiTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    window = std::make_unique<Gtk::Window>();
    window->set_default_size(560, 760);
    setDark(*window, false);
    // Managed widgets belong to the container they are added to, so host and page are plain
    // pointers that die with the window.
    host = Gtk::make_managed<ModalHost>();
    window->add(*host);
    page = Gtk::make_managed<Gtk::Box>();
    host->pushRoute(*page);
    window->show_all();
    // A fatal failure here makes GoogleTest skip the test body, so no test runs against an
    // unmapped page.
    ASSERT_TRUE(testsupport::waitFor([&] { return page->get_mapped(); }));
    testsupport::runQueued();
  }
  void TearDown() override { window.reset(); }

  // Runs a task to its end while the test drives the widgets; returns once
  // the sheet or dialog it opens is up.
  template <class T>
  std::shared_ptr<std::optional<T>> start(Task<T> task) {
    // The outer optional stays empty until the task ends. T is often an optional itself, so "not
    // finished yet" and "finished without a choice" remain distinct: the first is an empty *out,
    // the second an empty **out.
    auto out = std::make_shared<std::optional<T>>();
    // Counted before the spawn, because the task may open its modal before spawn() returns.
    // Comparing with this count also lets start() work while other modals are open.
    const std::size_t before = host->modalCount();
    // The lambda captures nothing and takes the task and the result as parameters. Parameters are
    // kept in the coroutine frame, whereas captures would die with the temporary lambda while the
    // coroutine is still suspended.
    spawn([](Task<T> t, std::shared_ptr<std::optional<T>> o) -> Task<void> { *o = co_await std::move(t); }(
        std::move(task), out));
    // GoogleTest's ASSERT macros need a function returning void, so a timeout is only recorded
    // here and the caller still gets its result. That is why several callers assert the modal
    // count again.
    EXPECT_TRUE(testsupport::waitFor([&] { return host->modalCount() > before; }));
    EXPECT_TRUE(waitForFrame(*window));  // laid out: a click lands where it shows
    return out;
  }
  // Waits for the task started by start() to give its answer.
  template <class T>
  static bool answered(const std::shared_ptr<std::optional<T>>& out) {
    // Callers assert this before reading **out, since dereferencing an empty optional is
    // undefined.
    return testsupport::waitFor([&] { return out->has_value(); });
  }
  // Finds the first tile in the window that contains a label with this title, or null when there
  // is none, so check the result before dereferencing it.
  OptionTile* tile(const char* title) {
    for (auto* t : findAll<OptionTile>(*window)) {
      if (findLabel(*t, title)) return t;
    }
    return nullptr;
  }

  std::unique_ptr<Gtk::Window> window;
  ModalHost* host = nullptr;
  Gtk::Box* page = nullptr;
};

}  // namespace

TEST_F(PurchaseUiTest, TheWalletRowIsDisabledWhenTheBalanceIsTooLow) {
  struct Case {
    std::int64_t balance;
    bool walletEnabled;
    const char* subtitle;
  };
  // Against a price of 450000, the first balance is too low and the second exactly enough, leaving
  // 0. The low one must pay by gateway and the other picks the wallet, so both answers are
  // covered.
  const Case cases[] = {
      {200000, false, "موجودی: ۲۰۰٬۰۰۰ تومان — کافی نیست؛ از بخش «کیف پول» شارژ کنید"},
      {450000, true, "موجودی: ۴۵۰٬۰۰۰ تومان — پس از پرداخت: ۰ تومان"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    auto chosen = start(showPaymentMethodSheet(*page, 450000, c.balance, "خرید دستیار"));
    ASSERT_EQ(host->modalCount(), 1u);
    EXPECT_TRUE(findLabel(*window, "خرید دستیار"));
    EXPECT_TRUE(findLabel(*window, "مبلغ قابل پرداخت: ۴۵۰٬۰۰۰ تومان"));
    OptionTile* wallet = tile("کیف پول");
    OptionTile* gateway = tile("درگاه پرداخت");
    ASSERT_TRUE(wallet && gateway);
    EXPECT_TRUE(findLabel(*wallet, c.subtitle));
    EXPECT_EQ(wallet->is_sensitive(), c.walletEnabled);
    // The chevron is drawn only on a row that can be chosen, so it must appear and vanish together
    // with the sensitivity.
    EXPECT_EQ(!findAll<Chevron>(*wallet).empty(), c.walletEnabled);
    EXPECT_TRUE(gateway->is_sensitive());
    if (!c.walletEnabled) {
      screenshot(*window, "purchase_sheet_light");
      setDark(*window, true);
      screenshot(*window, "purchase_sheet_dark");
      // Back to light, so that the next round starts with the same theme as the first.
      setDark(*window, false);
    }
    click(c.walletEnabled ? *wallet : *gateway);
    ASSERT_TRUE(answered(chosen));
    EXPECT_EQ(**chosen, c.walletEnabled ? PaymentMethod::wallet : PaymentMethod::gateway);
    EXPECT_EQ(host->modalCount(), 0u);
  }
  // Dismissed: none.
  auto dismissed = start(showPaymentMethodSheet(*page, 450000, 900000, "خرید"));
  ASSERT_EQ(host->modalCount(), 1u);
  clickWindowAt(*window, 10, 10);  // on the barrier above the sheet
  ASSERT_TRUE(answered(dismissed));
  EXPECT_EQ(host->modalCount(), 0u);
  // The task did finish, as answered() has shown; it is the inner optional that is empty.
  EXPECT_EQ(**dismissed, std::nullopt);
}

TEST_F(PurchaseUiTest, PickersOfferOnlyWhatCanBeBought) {
  const Product plans = productOf(R"({"id": "p", "name": "ابزار", "price": 100000,
    "plans": [{"days": 30, "price": 100000}, {"days": 90, "price": 270000}, {"days": 180, "price": 500000}]})");
  // The icon of the open sheet's header.
  const auto sheetIcon = [&]() -> std::optional<IconCode> {
    // Takes the first badge that holds an icon and skips badges without one. The search covers the
    // host, so it relies on the sheet being the only thing there with such a badge.
    for (auto* badge : findAll<IconBadge>(*host)) {
      auto glyphs = findAll<Icon>(*badge);
      if (!glyphs.empty()) return glyphs.front()->icon();
    }
    return std::nullopt;
  };
  auto plan = start(pickDurationPlan(*page, plans));
  EXPECT_TRUE(findLabel(*window, "انتخاب پکیج ابزار"));
  // Kept as a value because this sheet is gone by the time the tier sheet is compared with it.
  const std::optional<IconCode> planIcon = sheetIcon();
  ASSERT_TRUE(planIcon);
  ASSERT_TRUE(tile("۱۸۰ روزه"));
  EXPECT_TRUE(findLabel(*tile("۱۸۰ روزه"), "۵۰۰٬۰۰۰ تومان"));
  click(*tile("۱۸۰ روزه"));
  ASSERT_TRUE(answered(plan));
  // The answer is a zero-based index into the product's plans: 0 is 30 days, 1 is 90 and 2 is 180.
  EXPECT_EQ(**plan, 2);

  const Product tiered = productOf(R"({"id": "s", "name": "استودیو", "tiers": [
    {"id": "t-a", "title": "پایه", "price": 300000, "listPrice": 400000},
    {"id": "t-b", "title": "ویژه", "price": 500000, "preorder": true},
    {"id": "t-c", "title": "تیمی", "price": 900000, "comingSoon": true}]})");
  // Each tier is in a different state: t-a is waiting through the id passed here, t-b is a
  // pre-order and t-c is coming soon. Only t-b may be clicked.
  auto tier = start(pickTier(*page, tiered, {"t-a"}));
  EXPECT_TRUE(findLabel(*window, "انتخاب پلن استودیو"));
  EXPECT_EQ(sheetIcon(), planIcon) << "the tier sheet carries the plan sheet's icon";
  ASSERT_TRUE(tile("پایه") && tile("ویژه") && tile("تیمی"));
  EXPECT_FALSE(tile("پایه")->is_sensitive());
  EXPECT_TRUE(findLabel(*tile("پایه"), "در انتظار"));
  EXPECT_FALSE(tile("تیمی")->is_sensitive());
  EXPECT_TRUE(findLabel(*tile("ویژه"), "۳۰ روز · پیشخرید"));
  click(*tile("ویژه"));
  ASSERT_TRUE(answered(tier));
  ASSERT_TRUE(**tier);
  EXPECT_EQ((**tier)->id, "t-b");

  // The pre-order confirmation: true only for its own button.
  for (const char* button : {"ادامه پیشخرید", "انصراف"}) {
    // The three dereferences go through the shared pointer, the finished answer and the picked
    // tier. The tier is t-b, which has no durationDays, hence the 30 days in the text below.
    auto confirmed = start(confirmPreorder(*page, ***tier));
    auto notices = findAll<Notice>(*window);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(testsupport::withoutZwnj(notices[0]->paragraph().get_text().raw()),
              "ویژه پیشخرید است. پس از پرداخت، اکانت بلافاصله تحویل داده نمیشود؛ ابتدا اکانت توسط ما تست و تایید "
              "میشود و سپس به شما اختصاص مییابد. ۳۰ روز اشتراک از لحظهی تخصیص شروع میشود، نه از لحظهی پرداخت.");
    click(*findButton(*window, button));
    ASSERT_TRUE(answered(confirmed));
    // Wrapped in std::string so that the characters are compared and not the pointers.
    EXPECT_EQ(**confirmed, std::string(button) == "ادامه پیشخرید");
  }
}

TEST_F(PurchaseUiTest, TheLoadingDialogClosesOnlyItself) {
  PurchaseFlowUi ui = makePurchaseFlowUi(*page);
  CloseLoadingDialog close = ui.showLoadingDialog();
  ASSERT_EQ(host->modalCount(), 1u);
  ui.showInfoDialog("پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅");
  ASSERT_EQ(host->modalCount(), 2u);
  // The loading dialog lies below the info dialog at this point, so a closer that simply removed
  // the topmost modal would take away the wrong one.
  close();
  close();  // a second close finds its dialog gone and leaves the info dialog
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(findLabel(*window, "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅"));
  click(*findButton(*window, "باشه"));
  testsupport::runQueued();
  EXPECT_EQ(host->modalCount(), 0u);

  // A closer that outlives its window does nothing.
  CloseLoadingDialog late = ui.showLoadingDialog();
  // Destroys the host and the page too, so neither pointer may be used after this. TearDown() then
  // resets an already empty pointer, which does nothing.
  window.reset();
  late();
}

// From the keyboard alone: the sheet's first usable row has the focus, Tab
// reaches the wallet row only when it can pay, and Enter or Space picks the
// focused row; the info dialog after a loading dialog gives the focus back
// to the button that started it all.
TEST_F(PurchaseUiTest, ThePaymentSheetAndTheDialogsWorkFromTheKeyboard) {
  auto* buy = Gtk::make_managed<Gtk::Button>("خرید");
  page->pack_start(*buy, false, false);
  buy->show();
  window->present();
  // xdotool types into whichever window has the focus, so without this wait the keys could go
  // elsewhere.
  ASSERT_TRUE(testsupport::waitFor([&] { return window->has_toplevel_focus(); }));
  // Types the keys and waits until done() holds (the keys have been handled).
  auto press = [&](const std::string& keys, const std::function<bool()>& done) {
    // std::system() blocks this thread, so the window handles the keys only once waitFor() runs
    // the main loop. The string goes through a shell: pass plain key names only.
    ASSERT_EQ(std::system(("xdotool key --delay 30 " + keys).c_str()), 0) << keys;
    ASSERT_TRUE(testsupport::waitFor(done)) << keys;
  };
  struct Case {
    std::int64_t balance;
    const char* keys;
    PaymentMethod picked;
  };
  // Focus starts on the gateway row. At 900000 one Tab reaches the wallet and a second returns to
  // the gateway; at 200000 the wallet can't take the focus, so two Tabs must still end on the
  // gateway.
  const Case cases[] = {{200000, "Tab Tab Return", PaymentMethod::gateway},
                        {900000, "Tab space", PaymentMethod::wallet},
                        {900000, "Tab Tab Return", PaymentMethod::gateway}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    // Gives the sheet a known widget to hand the focus back to when it closes.
    buy->grab_focus();
    auto chosen = start(showPaymentMethodSheet(*page, 450000, c.balance, "خرید دستیار"));
    ASSERT_EQ(host->modalCount(), 1u);
    EXPECT_EQ(window->get_focus(), tile("درگاه پرداخت"));
    // Waits for the answer and the returned focus together, as one may come before the other. A
    // fatal failure inside press() leaves only the lambda, so the macro is needed to stop the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(press(c.keys, [&] { return chosen->has_value() && window->get_focus() == buy; }));
    testsupport::runQueued();
    EXPECT_EQ(**chosen, c.picked);
    EXPECT_EQ(window->get_focus(), buy);
  }

  PurchaseFlowUi ui = makePurchaseFlowUi(*page);
  buy->grab_focus();
  CloseLoadingDialog close = ui.showLoadingDialog();
  ui.showInfoDialog("پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅");
  // Closing the lower dialog must not pull the focus back to the buy button while the info dialog
  // is still open; its own button has to hold it until Return is pressed.
  close();
  testsupport::runQueued();
  EXPECT_EQ(window->get_focus(), findButton(*window, "باشه"));
  ASSERT_NO_FATAL_FAILURE(press("Return", [&] { return host->modalCount() == 0u && window->get_focus() == buy; }));
  testsupport::runQueued();
  EXPECT_EQ(host->modalCount(), 0u);
  EXPECT_EQ(window->get_focus(), buy);
}
