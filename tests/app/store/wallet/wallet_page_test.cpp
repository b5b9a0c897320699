// The wallet page under a display: what only its widgets show.
#include "app/core/notifiers/notifiers.h"
#include "app/store/wallet/wallet_page.h"

#include <gtest/gtest.h>

#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/virtual_clock.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

namespace {

// The rows cover each way an entry is shown: a rise, a fall with a padded note, a zero without
// title, note or date, and a referral. The percentages are one whole and one fractional number.
const char* kWallet = R"({"balance": 1250000,
  "transactions": [
    {"amount": 500000, "kind": "topup", "title": "شارژ کیف پول", "balanceAfter": 1250000,
     "createdAt": "2024-03-20T05:35:00Z"},
    {"amount": -25000, "kind": "purchase", "title": "خرید اشتراک ChatGPT Plus", "note": " تمدید ۳۰ روزه ",
     "balanceAfter": 750000, "createdAt": "2024-03-18T09:00:00Z"},
    {"amount": 0, "kind": "cashback", "title": "", "note": "  ", "balanceAfter": 775000},
    {"amount": 40000, "kind": "referral", "title": "پاداش معرفی", "balanceAfter": 775000}],
  "club": {"cashbackPercent": 5, "referralPercent": 12.5}})";

// This wallet sets its own top-up range, which the tests look for in the placeholder, the refusal
// and the hint under an empty field.
const char* kBounded = R"({"balance": 0, "transactions": [], "topup": {"min": 50000, "max": 5000000}})";

// Shows a WalletPage in a window of its own against a fake panel. A test registers its /wallet
// answer before it calls open(), because the page starts its first load by itself. Afterwards the
// test waits for loaded() and lets queued work run before it looks at widgets.
class WalletPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override { world = std::make_unique<testsupport::PanelWorld>("ui_wallet"); }
  // The window goes first and takes the page with it, because the page was built on the API client
  // that belongs to the world.
  void TearDown() override {
    pageWindow.reset();
    world.reset();
  }
  WalletPage& open(bool embedded, int width, int height, std::int64_t initialAmount = 0) {
    pageWindow = std::make_unique<uitest::PageWindow>(width, height);
    window = &pageWindow->window();
    host = &pageWindow->host();
    WalletScreenHost seams;
    // Only notes the address and finishes at once, so no browser is started. The co_return is what
    // makes this lambda a coroutine.
    seams.openLink = [this](std::string url) -> Task<void> {
      opened.push_back(url);
      co_return;
    };
    seams.pollTimings = WalletPollTimings{50ms, 400};  // a 20 s window survives a loaded machine
    // A managed widget belongs to its container, so the page lives as long as the window it is
    // shown in, and the pointer is not to be deleted here.
    page = Gtk::make_managed<WalletPage>(*world->api, notifiers, initialAmount, seams);
    pageWindow->show(*page, embedded);
    return *page;
  }
  bool loaded() { return !page->model().loading(); }
  // Enters the text one character at a time and lets queued work run after each, as with real
  // keys, because the field may rewrite its content after every one: a typed "۵" ends up as "5".
  void type(const std::string& text) {
    Gtk::Entry& entry = page->amountField();
    for (const char* p = text.c_str(); *p != '\0'; p = g_utf8_next_char(p)) {
      // The end is asked for again each time, since the field may have changed the text since the
      // last character.
      int position = entry.get_text_length();
      const char* next = g_utf8_next_char(p);
      // The length is counted in bytes and the position in characters: a Persian digit is two
      // bytes long but moves the position by one.
      entry.insert_text(std::string(p, next), static_cast<int>(next - p), position);
      testsupport::runQueued();
    }
  }
  AmountChip* chip(std::int64_t value) {
    for (AmountChip* c : page->chips()) {
      if (c->value() == value) return c;
    }
    return nullptr;
  }
  // Without a snack this gives an empty text, so it can be polled in waitFor before the snack
  // appears.
  std::string snackText() {
    Gtk::Widget* snack = host->currentSnack();
    if (!snack) return "";
    auto labels = findAll<Gtk::Label>(*snack);
    return labels.empty() ? "" : withoutZwnj(labels.front()->get_text().raw());
  }

  // Handed to the page in open(), so it is declared before the window and outlives it.
  AppNotifiers notifiers;
  std::unique_ptr<testsupport::PanelWorld> world;
  std::unique_ptr<uitest::PageWindow> pageWindow;
  // These three are null until open() sets them and no longer valid once TearDown has destroyed
  // the window.
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
  WalletPage* page = nullptr;
  std::vector<std::string> opened;
};

}  // namespace

TEST_F(WalletPageTest, BalanceReturnsAndSignedHistoryLightAndDark) {
  world->panel.onApi("GET", "/wallet", Answer::raw(200, kWallet, "application/json"));
  open(true, 1040, 1250);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  // An embedded page has no bar of its own; the tests that open it with false expect one.
  EXPECT_FALSE(page->frame().showsAppBar());
  ASSERT_TRUE(page->balanceFigure());
  EXPECT_EQ(page->balanceFigure()->text(), "۱٬۲۵۰٬۰۰۰ تومان");
  EXPECT_TRUE(findLabel(*page, "مجموع بازگشت وجه و پاداش"));
  // The returns: the positive referral only (the cashback row is 0).
  bool returnsShown = false;
  for (auto* figure : findAll<FittedFigure>(*page)) returnsShown |= figure->text() == "۴۰٬۰۰۰ تومان";
  EXPECT_TRUE(returnsShown);
  EXPECT_TRUE(findLabel(*page,
                        "از هر خریدی که با درگاه پرداخت انجام دهید، ۵٪ مبلغ به کیف پول شما برمیگردد. هر کسی هم که با "
                        "کد معرف شما ثبتنام کند، از هر خرید او ۱۲٫۵٪ به کیف پول شما اضافه میشود — آن خرید هم باید از "
                        "درگاه پرداخت انجام شده باشد."));

  auto rows = page->rows();
  ASSERT_EQ(rows.size(), 4u);
  const PaletteRoles& light = paletteFor(Brightness::light);
  // The sign is part of the text. Zero counts as a gain and gets a plus and the success colour; a
  // fall gets U+2212, not a hyphen, and the plain text colour.
  const std::pair<const char*, Color> amounts[] = {
      {"+۵۰۰٬۰۰۰", light.successColor}, {"\u2212۲۵٬۰۰۰", light.text}, {"+۰", light.successColor}, {"+۴۰٬۰۰۰", light.successColor}};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i]->amountLabel().get_text(), amounts[i].first);
    // Left to right keeps the sign in front of the digits on a page that reads right to left.
    EXPECT_EQ(rows[i]->amountLabel().get_direction(), Gtk::TEXT_DIR_LTR);
    EXPECT_EQ(computedColor(rows[i]->amountLabel(), "color"), amounts[i].second);
  }
  // The panel sends UTC and the page shows Tehran time in the Persian calendar: 05:35 plus 3:30 is
  // 09:05, and 20 March 2024 is the first day of 1403.
  EXPECT_TRUE(findLabel(*rows[0], "۱ فروردین ۱۴۰۳، ۰۹:۰۵"));
  // The note was sent with a space at each end; the label holds it trimmed.
  EXPECT_TRUE(findLabel(*rows[1], "تمدید ۳۰ روزه"));
  EXPECT_TRUE(findLabel(*rows[1], "موجودی: ۷۵۰٬۰۰۰"));
  EXPECT_TRUE(findLabel(*rows[2], "cashback"));          // no title: the kind
  EXPECT_EQ(findAll<Gtk::Label>(*rows[2]).size(), 3u);  // title, amount, balance: no note, no date
  EXPECT_EQ(page->chips().size(), 4u);
  screenshot(*window, "wallet_light");
  setDark(*window, true);
  // The new style reaches the label with the frames that follow.
  waitFor([&] { return computedColor(rows[0]->amountLabel(), "color") == paletteFor(Brightness::dark).successColor; }, 3s);
  // The wait above does not fail the test when it times out, so this check is the one that does,
  // and it prints the colour it found.
  EXPECT_EQ(computedColor(rows[0]->amountLabel(), "color"), paletteFor(Brightness::dark).successColor);
  screenshot(*window, "wallet_dark");
}

TEST_F(WalletPageTest, TypingAPresetAndOnePaymentForADoublePress) {
  world->panel.onApi("GET", "/wallet", Answer::raw(200, R"({"balance": 0})", "application/json"));
  world->panel.onApi("POST", "/wallet/topup",
                     Answer::json(200, {{"paymentUrl", "https://pay.example/t/1"}}).after(1500ms));  // busy long enough to see, within the client's 3 s timeout
  open(false, 560, 1300);
  EXPECT_TRUE(page->frame().showsAppBar());
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "هنوز تراکنشی ندارید"));

  // Persian digits become ASCII in the field and in the model, while the amount written out below
  // is in Persian digits with separators. The chip with the same value is selected although nobody
  // pressed it.
  type("۵۰۰۰۰۰");
  EXPECT_EQ(page->amountField().get_text(), "500000");
  EXPECT_EQ(page->model().amountText(), "500000");
  ASSERT_TRUE(chip(500000));
  EXPECT_TRUE(chip(500000)->selected());
  EXPECT_TRUE(findLabel(*page, "۵۰۰٬۰۰۰ تومان"));

  // A chip fills the field, and the selection follows the amount, so the chip chosen before is
  // released.
  click(*chip(200000));
  testsupport::runQueued();
  EXPECT_EQ(page->amountField().get_text(), "200000");
  EXPECT_TRUE(chip(200000)->selected());
  EXPECT_FALSE(chip(500000)->selected());
  screenshot(*window, "wallet_preset_light");

  click(page->payButton());
  testsupport::runQueued();
  EXPECT_TRUE(page->payButton().loading());
  EXPECT_FALSE(page->payButton().get_sensitive());
  click(page->payButton());
  // clicked() emits the signal even on an insensitive button, so the disabled look is not enough:
  // the page has to ignore a press while a payment is being started.
  page->payButton().clicked();  // even a press that reaches the button
  ASSERT_TRUE(waitFor([&] { return !page->model().topUpBusy(); }));
  testsupport::runQueued();
  // Three presses, one request, and the body carries the amount as a plain number, not as the text
  // of the field.
  EXPECT_EQ(world->callsTo("/wallet/topup"), 1u);
  EXPECT_EQ(world->lastTo("/wallet/topup").body, R"({"amount":200000})");
  EXPECT_EQ(opened, std::vector<std::string>{"https://pay.example/t/1"});
  EXPECT_EQ(snackText(), "پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد بهروز میشود.");
  EXPECT_TRUE(page->payButton().get_sensitive());

  // Back from the gateway: the shell's resume reaches the page, the poll
  // sees the rise, the balance shows it and the snack tells it.
  world->panel.onApi("GET", "/wallet", Answer::raw(200, R"({"balance": 200000})", "application/json"));
  page->onWalletResumed();
  ASSERT_TRUE(waitFor([&] { return snackText() == "کیف پول شما شارژ شد."; }));
  testsupport::runQueued();
  EXPECT_EQ(page->balanceFigure()->text(), "۲۰۰٬۰۰۰ تومان");
}

TEST_F(WalletPageTest, RefusedAmountShowsItsNoticeLightAndDark) {
  world->panel.onApi("GET", "/wallet", Answer::raw(200, kBounded, "application/json"));
  // The page opens with 20000 already filled in, below the minimum of 50000, so the first press on
  // the button is refused.
  open(true, 560, 1300, 20000);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_EQ(page->amountField().get_text(), "20000");  // prefilled
  EXPECT_EQ(page->amountField().get_placeholder_text(), "50000");
  EXPECT_EQ(page->chips().size(), 4u);
  click(page->payButton());
  testsupport::runQueued();
  // The range came with the wallet, so the refusal is made in the app and no top-up request is
  // sent.
  EXPECT_EQ(world->callsTo("/wallet/topup"), 0u);
  auto notices = findAll<Notice>(*page);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]->paragraph().get_text(), "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است.");
  screenshot(*window, "wallet_topup_error_light");
  setDark(*window, true);
  testsupport::runQueued();
  screenshot(*window, "wallet_topup_error_dark");

  // The next edit clears it; an emptied field shows the range.
  page->amountField().set_text("");
  testsupport::runQueued();
  EXPECT_TRUE(findAll<Notice>(*page).empty());
  EXPECT_TRUE(findLabel(*page, "از ۵۰٬۰۰۰ تومان تا ۵٬۰۰۰٬۰۰۰ تومان"));
}

// The amount field is read by its label; the refusal under the form is read
// out as an alert.
TEST_F(WalletPageTest, TheAmountFieldIsNamedAndARefusalIsAnAlert) {
  world->panel.onApi("GET", "/wallet", Answer::raw(200, kBounded, "application/json"));
  open(false, 900, 1000);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_EQ(fieldFaults(*window), std::vector<std::string>{});
  const auto fields = accessibleFields(*window);
  ASSERT_EQ(fields.size(), 1u);
  EXPECT_EQ(fields[0].name, "مبلغ (تومان)");

  // The key press goes to the window's focused widget, so the window is brought up and the field
  // focused first. Return in the field has to do the same as the button.
  window->present();
  page->amountField().grab_focus();
  type("20000");
  pressKey(*window, GDK_KEY_Return);
  auto notices = findAll<Notice>(*page);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(roleOf(notices[0]->paragraph()), "alert");
  EXPECT_EQ(notices[0]->paragraph().get_text(), "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است.");
  EXPECT_EQ(world->callsTo("/wallet/topup"), 0u);
}

TEST_F(WalletPageTest, LoadErrorAndRetry) {
  world->panel.onApi("GET", "/wallet", Answer::json(503, {{"error", "سرور در دسترس نیست"}}));
  open(true, 720, 700);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
  // The introduction is still there beside the error, so a failed load does not leave a bare page.
  EXPECT_TRUE(findLabel(*page, "موجودی خود را شارژ کنید و هنگام خرید، بدون رفتن به درگاه پرداخت کنید."));
  world->panel.onApi("GET", "/wallet", Answer::raw(200, kWallet, "application/json"));
  auto* retry = findButton(*page, "تلاش مجدد");
  ASSERT_TRUE(retry);
  click(*retry);
  // loaded() is also true after the failed load and may still be so right after the click. Asking
  // for view() as well waits for a wallet that was actually read.
  ASSERT_TRUE(waitFor([&] { return loaded() && page->model().view(); }));
  testsupport::runQueued();
  EXPECT_EQ(page->rows().size(), 4u);
  EXPECT_TRUE(isShown(page->amountField()));
}

// After a snack has gone, the page under it shows again, as the screen shows
// it (the snack's shadow once stayed behind as an empty box).
TEST_F(WalletPageTest, NothingOfASnackStaysOverThePageAfterItEnds) {
  // The clock is in place before the snack is shown, so the snack ends when the test advances the
  // time and not while the captures are being taken.
  testsupport::VirtualClock clock;  // the snack's time
  world->panel.onApi("GET", "/wallet", Answer::raw(200, kWallet, "application/json"));
  open(true, 1040, 900);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  ASSERT_TRUE(waitForFrame(*window));
  // The page without a snack is the reference for the pixel compared below.
  const std::string before = screenCapture(*window, "wallet_before_snack");
  SnackOptions brief;
  brief.durationMs = 1000;
  showSnack(*page, "شارژ شد", brief);
  Gtk::Widget* snack = host->currentSnack();
  ASSERT_TRUE(snack);
  ASSERT_TRUE(waitForFrame(*window));
  int x = 0, y = 0;
  // Picks a point at the middle of the snack's width and 3 pixels below its bottom edge, where its
  // shadow falls but the snack itself does not. It is kept in window coordinates, so it stays
  // usable after the snack is gone.
  ASSERT_TRUE(snack->translate_coordinates(*window, snack->get_allocated_width() / 2, snack->get_allocated_height() + 3,
                                           x, y));
  const Color under = pixelAt(before, x, y);
  // Proves that the shadow does change this pixel. Without it the last check would pass even at a
  // point the shadow never reaches.
  ASSERT_TRUE(waitFor([&] { return pixelAt(screenCapture(*window, "wallet_with_snack"), x, y) != under; }, 3s));
  clock.advance(std::chrono::milliseconds(brief.durationMs));  // the snack's time is up
  ASSERT_TRUE(waitFor([&] { return host->currentSnack() == nullptr; }));
  // The widget goes before the screen is repainted, so the capture is repeated for up to 3 seconds
  // until the pixel has its first colour again.
  EXPECT_TRUE(waitFor([&] { return pixelAt(screenCapture(*window, "wallet_after_snack"), x, y) == under; }, 3s))
      << "the snack's shadow stayed over the page";
}
