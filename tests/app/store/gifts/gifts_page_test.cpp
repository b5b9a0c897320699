// The gifts page under a display: what only its widgets show.
#include "app/store/gifts/gifts_page.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/modal_host.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/ui/a11y_fields.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// The panel's answer to GET /gifts for most tests here. The received gifts cover a waiting one
// with message, deadline and extension, a waiting one whose message is only spaces, a claimed and
// an expired one. The sent gifts cover waiting with and without a deadline, claimed, and three
// ways of ending with the money returned; the last has no phone. Tests address cards and rows by
// their position in these lists, so changing the order breaks them.
const char* kOverview = R"({"wallet": 900000, "myName": "سارا محمدی",
  "plans": [{"id": "gp-1", "productName": "دستیار هوشمند پلاس", "type": "assistant-plus", "price": 450000, "durationDays": 30},
            {"id": "gp-2", "productName": "استودیو تصویرسازی", "type": "image-studio", "price": 600000, "durationDays": 60, "preorder": true}],
  "received": [
    {"id": "g-r1", "productName": "دستیار هوشمند پلاس", "fromName": "علی", "status": "sent", "durationDays": 30,
     "message": "  تولدت مبارک!  ", "claimBy": "2024-03-26T08:00:00Z", "canExtend": true},
    {"id": "g-r2", "productName": "استودیو تصویرسازی", "fromName": "مریم", "status": "sent", "durationDays": 60,
     "message": "   "},
    {"id": "g-r3", "productName": "دستیار برنامه‌نویسی", "fromName": "رضا", "status": "claimed", "durationDays": 30,
     "claimedAt": "2024-03-10T08:00:00Z"},
    {"id": "g-r4", "productName": "دستیار برنامه‌نویسی", "fromName": "نیما", "status": "expired", "durationDays": 30}],
  "sent": [
    {"id": "g-s1", "productName": "دستیار هوشمند پلاس", "phone": "09351234567", "status": "sent", "amount": 450000,
     "sentAt": "2024-03-18T08:00:00Z", "claimBy": "2024-03-25T08:00:00Z"},
    {"id": "g-s2", "productName": "دستیار هوشمند پلاس", "phone": "0912 765 4321", "status": "sent", "amount": 450000},
    {"id": "g-s3", "productName": "استودیو تصویرسازی", "phone": "09121112233", "status": "claimed", "amount": 600000},
    {"id": "g-s4", "productName": "استودیو تصویرسازی", "phone": "09121112233", "status": "closed", "amount": 600000,
     "closeReason": "expired"},
    {"id": "g-s5", "productName": "استودیو تصویرسازی", "phone": "09121112233", "status": "canceled", "amount": 600000,
     "closeReason": "sender"},
    {"id": "g-s6", "productName": "دستیار", "status": "refunded", "amount": 0}]})";

// Runs the real page in a window against a fake panel. Tests press the page's own buttons, read
// its labels and check the requests that the panel logged. open() has to be called before `page`
// is used.
class GiftsPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_gifts");
    world->panel.onApi("GET", "/gifts", Answer::raw(200, kOverview, "application/json"));
    pageWindow = std::make_unique<uitest::PageWindow>(1100, 1500);
    window = &pageWindow->window();
    host = &pageWindow->host();
  }
  void TearDown() override {
    // The window goes first, because the page in it uses the API client that belongs to the world.
    pageWindow.reset();
    world.reset();
  }
  // Builds the page, shows it either embedded or as a route with its own app bar, and returns once
  // the first load has ended and a frame is drawn. A failed load also ends the wait, so error
  // states can be opened this way. Expectations are used here because gtest's fatal assertions
  // need a function that returns void.
  GiftsPage& open(bool embedded = true) {
    page = Gtk::make_managed<GiftsPage>(*world->api, notifiers, LinkOpener{});
    pageWindow->show(*page, embedded);
    EXPECT_TRUE(waitFor([&] { return !page->model().loading(); }));
    testsupport::runQueued();
    EXPECT_TRUE(waitForFrame(*window));
    return *page;
  }
  // Counts just the changing requests, as the page's loads go to the same address.
  std::size_t posts() const {
    std::size_t n = 0;
    for (const auto& r : world->panel.requestsTo(std::string(testsupport::FakePanel::kApiBase) + "/gifts")) {
      n += r.method == "POST";
    }
    return n;
  }
  // Goes through the log from its end to find the newest post; JSON null when there is none.
  json lastPost() const {
    auto all = world->panel.requestsTo(std::string(testsupport::FakePanel::kApiBase) + "/gifts");
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->method == "POST") return json::parse(it->body);
    }
    return nullptr;
  }

  AppNotifiers notifiers;
  std::unique_ptr<testsupport::PanelWorld> world;
  std::unique_ptr<uitest::PageWindow> pageWindow;
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
  // Not owned: the page is managed by the container it is shown in, so the pointer dangles once
  // that container drops the page.
  GiftsPage* page = nullptr;
};

TEST_F(GiftsPageTest, PendingGiftsHistoryAndScreenshots) {
  open();
  EXPECT_FALSE(page->frame().showsAppBar());
  EXPECT_TRUE(findLabel(*page, "برای دوستتان اشتراک بخرید؛ با پیامک خبردار می‌شود و خودش فعالش می‌کند."));

  // Two waiting gifts: the first with its message, deadline and both actions.
  const auto& cards = page->pendingCards();
  ASSERT_EQ(cards.size(), 2u);
  EXPECT_TRUE(findLabel(*cards[0], "علی برای شما هدیه فرستاده"));
  EXPECT_TRUE(findLabel(*cards[0], "دستیار هوشمند پلاس · ۳۰ روز"));
  EXPECT_TRUE(findLabel(*cards[0], "«تولدت مبارک!»"));
  // 26 March 2024 is 7 Farvardin 1403, as that year began on 20 March.
  EXPECT_TRUE(findLabel(*cards[0], "مهلت فعال‌سازی: ۷ فروردین ۱۴۰۳"));
  EXPECT_TRUE(findButton(*cards[0], "فعال‌سازی"));
  EXPECT_TRUE(findButton(*cards[0], "اضافه به اشتراک فعلی"));
  EXPECT_TRUE(findButton(*cards[1], "فعال‌سازی"));
  EXPECT_FALSE(findButton(*cards[1], "اضافه به اشتراک فعلی"));
  // The second card lacks the message, the deadline and the extend button, whose caption is itself
  // a label, so it has three labels fewer. Its message of spaces must not produce an empty
  // quotation.
  EXPECT_EQ(findAll<Gtk::Label>(*cards[1]).size(), findAll<Gtk::Label>(*cards[0]).size() - 3);  // no text, no note, one button

  // Every sent gift, then the activated received one; the expired received one nowhere.
  struct Row {
    const char* title;
    const char* pill;
    bool cancel;
  };
  // Six sent gifts and one claimed gift received make seven rows. Just the two that still wait can
  // be cancelled. The gift without a phone keeps the title's fixed words with nothing after them.
  const Row rows[] = {
      {"دستیار هوشمند پلاس برای 09351234567", "منتظر تا ۶ فروردین ۱۴۰۳", true},
      {"دستیار هوشمند پلاس برای 0912 765 4321", "منتظر", true},
      {"استودیو تصویرسازی برای 09121112233", "فعال شد", false},
      {"استودیو تصویرسازی برای 09121112233", "فعال نشد؛ مبلغ برگشت", false},
      {"استودیو تصویرسازی برای 09121112233", "لغو شد؛ مبلغ برگشت", false},
      {"دستیار برای ", "لغو شد؛ مبلغ برگشت", false},
      {"دستیار برنامه‌نویسی از رضا", "هدیه گرفتید", false},
  };
  const auto& history = page->historyRows();
  ASSERT_EQ(history.size(), std::size(rows));
  for (std::size_t i = 0; i < history.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(findLabel(*history[i], rows[i].title));
    EXPECT_TRUE(findLabel(*history[i], rows[i].pill));
    EXPECT_EQ(findButton(*history[i], "لغو") != nullptr, rows[i].cancel);
  }
  // The date is shown only if the gift has one: the first row has sentAt and reads date and price,
  // the second has none and reads the price alone.
  EXPECT_TRUE(findLabel(*history[0], "۲۸ اسفند ۱۴۰۲ · ۴۵۰٬۰۰۰ تومان"));
  EXPECT_TRUE(findLabel(*history[1], "۴۵۰٬۰۰۰ تومان"));
  EXPECT_FALSE(findLabel(*page, "نیما برای شما هدیه فرستاده"));

  ASSERT_EQ(page->planTiles().size(), 2u);
  EXPECT_TRUE(findLabel(*page->planTiles()[1], "۶۰ روز · ۶۰۰٬۰۰۰ تومان · پیش‌خرید"));
  // Nothing has been pressed yet, so the first plan is the one selected on opening.
  EXPECT_EQ(page->payButton().label().get_text(), "پرداخت ۴۵۰٬۰۰۰ تومان");
  EXPECT_EQ(page->fromNameField().get_text(), "سارا محمدی");
  auto scrollTo = [&](bool bottom) {
    auto adjustment = page->list().scroller().get_vadjustment();
    // GTK limits the value to upper minus the visible height, so passing upper scrolls to the very
    // end.
    adjustment->set_value(bottom ? adjustment->get_upper() : 0);
    EXPECT_TRUE(waitForFrame(*window));
  };
  screenshot(*window, "gifts_light");
  scrollTo(true);
  screenshot(*window, "gifts_history_light");
  setDark(*window, true);
  testsupport::runQueued();
  screenshot(*window, "gifts_history_dark");
  scrollTo(false);
  screenshot(*window, "gifts_dark");
}

TEST_F(GiftsPageTest, BuySheetSendsThePhoneAsTypedOnce) {
  // The delay keeps the purchase in flight long enough for the press on the pay button further
  // down to meet a busy page.
  world->panel.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-9"}}).after(150ms));
  open(false);
  EXPECT_TRUE(page->frame().showsAppBar());

  // The second tile becomes the selected one, also for the pay button.
  click(*findAll<Gtk::Button>(*page->planTiles()[1])[0]);
  testsupport::runQueued();
  EXPECT_EQ(page->model().selectedPlanId(), "gp-2");
  EXPECT_EQ(page->payButton().label().get_text(), "پرداخت ۶۰۰٬۰۰۰ تومان");

  // Outer spaces and two digit sets, to show that the field keeps the text exactly as typed; only
  // the posted phone is trimmed.
  const Glib::ustring typed = " ۰۹۱۲ ۳۴۵ ٦٧٨٩ ";
  page->phoneField().set_text(typed);
  page->messageField().get_buffer()->set_text("سلام");
  testsupport::runQueued();
  EXPECT_EQ(page->phoneField().get_text(), typed);  // nothing reformats it
  EXPECT_EQ(page->phoneField().get_direction(), Gtk::TEXT_DIR_LTR);

  click(page->payButton());
  click(page->payButton());  // a double press
  ASSERT_TRUE(waitFor([&] { return host->modalCount() > 0u; }));
  testsupport::runQueued();
  // Both presses came before the sheet was up, so one modal means the second press was ignored and
  // not merely hidden behind the first sheet.
  EXPECT_EQ(host->modalCount(), 1u);
  EXPECT_FALSE(page->payButton().loading());  // busy only once a method is chosen
  EXPECT_TRUE(findLabel(*host, "هدیهٔ استودیو تصویرسازی"));
  EXPECT_TRUE(findLabel(*host, "مبلغ قابل پرداخت: ۶۰۰٬۰۰۰ تومان"));
  // 900000 in the wallet minus the plan's 600000 leaves 300000.
  EXPECT_TRUE(findLabel(*host, "موجودی: ۹۰۰٬۰۰۰ تومان — پس از پرداخت: ۳۰۰٬۰۰۰ تومان"));
  screenshot(*window, "gifts_method_sheet_light");
  auto* wallet = findButton(*host, "کیف پول");
  ASSERT_TRUE(wallet);
  click(*wallet);
  // Pressed again while the answer is still on its way; the single post counted below shows that
  // it started no second purchase.
  click(page->payButton());
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  testsupport::runQueued();
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(lastPost()["phone"], "۰۹۱۲ ۳۴۵ ٦٧٨٩");
  EXPECT_EQ(lastPost()["planId"], "gp-2");
  EXPECT_EQ(lastPost()["message"], "سلام");
  EXPECT_EQ(page->phoneField().get_text(), "");
  EXPECT_EQ(page->messageField().get_buffer()->get_text(), "");
  // The sender's name survives the purchase, unlike the phone and message, so a next gift needs no
  // retyping.
  EXPECT_EQ(page->fromNameField().get_text(), "سارا محمدی");
  EXPECT_FALSE(page->payButton().loading());

  // A short number: the form says so and nothing is sent.
  page->phoneField().set_text("0912345678");
  // Replaces a number of ten digits, which would pass, with one of nine, so the check has to read
  // the field's present text.
  page->phoneField().set_text("091234567");
  click(page->payButton());
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "شمارهٔ موبایل گیرنده را کامل بنویسید."));
  EXPECT_EQ(host->modalCount(), 0u);
  EXPECT_EQ(posts(), 1u);
}

// The form's fields are read by their labels; its error is read out as an
// alert.
TEST_F(GiftsPageTest, FormFieldsAreNamedAndItsErrorIsAnAlert) {
  open();
  EXPECT_EQ(fieldFaults(*page), std::vector<std::string>{});
  // Phone, sender's name and message. The count guards against an empty fault list that comes from
  // finding no fields.
  EXPECT_EQ(accessibleFields(*page).size(), 3u);
  EXPECT_EQ(std::string(page->phoneField().get_accessible()->get_name()), "شمارهٔ موبایل گیرنده");
  page->phoneField().set_text("091234567");
  click(page->payButton());
  testsupport::runQueued();
  auto* error = findLabel(*page, "شمارهٔ موبایل گیرنده را کامل بنویسید.");
  ASSERT_TRUE(error);
  // The alert role makes a screen reader announce the error when it appears, without the focus
  // moving to it.
  EXPECT_EQ(roleOf(*error), "alert");
}

TEST_F(GiftsPageTest, ClaimAndExtendAskThenSendTheirMode) {
  world->panel.onApi("POST", "/gifts", Answer::json(200, {{"state", "queued"}}));
  open();
  struct Case {
    std::size_t card;
    const char* button;
    const char* dialogTitle;
    const char* mode;
  };
  const Case cases[] = {
      {0, "اضافه به اشتراک فعلی", "اضافه به اشتراک فعلی", "extend"},
      {1, "فعال‌سازی", "فعال‌سازی هدیه", "new"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    // Looked up anew in each round, since a claim makes the page reload and replace its cards. The
    // panel keeps answering with the same gifts, so both cards are still there.
    auto* button = findButton(*page->pendingCards()[c.card], c.button);
    ASSERT_TRUE(button);
    click(*button);
    ASSERT_TRUE(waitFor([&] { return host->modalCount() > 0u; }));
    testsupport::runQueued();
    ASSERT_EQ(host->modalCount(), 1u);
    EXPECT_TRUE(findLabel(*host, c.dialogTitle));
    // The dialog asks with the page idle (nothing spins or greys behind it);
    // a second press while it is open opens nothing more.
    EXPECT_FALSE(page->model().busy());
    for (auto* card : page->pendingCards()) {
      for (auto* b : findAll<Gtk::Button>(*card)) EXPECT_TRUE(b->get_sensitive());
    }
    click(*button);
    testsupport::runQueued();
    EXPECT_EQ(host->modalCount(), 1u);
    click(*findButton(*host, "تأیید"));
    ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
    testsupport::runQueued();
    EXPECT_EQ(lastPost(), json({{"action", "claim"}, {"giftId", c.card == 0 ? "g-r1" : "g-r2"}, {"mode", c.mode}}));
    ASSERT_TRUE(host->currentSnack());
    // The panel answers "queued" in both cases, and the message follows that answer and not the
    // button that was pressed.
    EXPECT_TRUE(findLabel(*host->currentSnack(),
                          "هدیه ثبت شد. با آزاد شدن اولین جا فعال می‌شود و زمانش از همان لحظه شروع می‌شود."));
  }
  EXPECT_EQ(posts(), 2u);
}

TEST_F(GiftsPageTest, CancelAsksWithThePriceAndALostWalletAnswerSaysCheckTheHistory) {
  world->panel.onApi("POST", "/gifts", Answer::json(200, {{"ok", true}}));
  open();
  // The first history row is g-s1, a waiting gift worth 450000; that amount appears in the
  // dialog's question.
  click(*findButton(*page->historyRows()[0], "لغو"));
  ASSERT_TRUE(waitFor([&] { return host->modalCount() > 0u; }));
  EXPECT_TRUE(findLabel(*host, "۴۵۰٬۰۰۰ تومان به کیف پول شما برمی‌گردد و گیرنده دیگر نمی‌تواند هدیه را فعال کند."));
  click(*findButton(*host, "لغو هدیه"));
  ASSERT_TRUE(waitFor([&] { return posts() == 1 && !page->model().busy(); }));
  EXPECT_EQ(lastPost(), json({{"action", "cancel"}, {"giftId", "g-s1"}}));
  // The page reloads quietly after the change; its answer is in before the form is used.
  ASSERT_TRUE(waitFor([&] { return world->callsTo("/gifts") - posts() == 2u; }));
  storetest::roundTrip(*world->api);
  testsupport::runQueued();

  // The connection drops after the request was received, so the page cannot know whether the
  // purchase went through.
  world->panel.onApi("POST", "/gifts", Answer::dropConnection());
  page->phoneField().set_text("09121234567");
  click(page->payButton());
  ASSERT_TRUE(waitFor([&] { return host->modalCount() > 0u; }));
  auto* wallet = findButton(*host, "کیف پول");
  ASSERT_TRUE(wallet);
  click(*wallet);
  ASSERT_TRUE(waitFor([&] { return !page->model().busy(); }));
  testsupport::runQueued();
  // One modal: the method sheet has closed and just the lost-answer dialog is up.
  ASSERT_EQ(host->modalCount(), 1u);
  EXPECT_TRUE(findLabel(*host, "پاسخ سرور نرسید. پیش از خریدِ دوباره، «سابقهٔ هدیه‌ها» را همین پایین ببینید."));
  screenshot(*window, "gifts_lost_answer_light");
  click(*findButton(*host, "باشه"));
  testsupport::runQueued();
  EXPECT_EQ(host->modalCount(), 0u);
  // The number stays in the form, because the purchase may have failed and the user may need to
  // send it again after checking the history.
  EXPECT_EQ(page->phoneField().get_text(), "09121234567");
  EXPECT_EQ(posts(), 2u);
}

TEST_F(GiftsPageTest, APageClosedWhileTheSheetIsOpenBuysNothing) {
  world->panel.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-9"}}));
  // A route underneath gives popRoute something to return to when the gifts page is taken off.
  host->pushRoute(*Gtk::make_managed<Gtk::Label>("پیش"));
  open(false);
  page->phoneField().set_text("09121234567");
  click(page->payButton());
  ASSERT_TRUE(waitFor([&] { return host->modalCount() > 0u; }));
  // Found before the page goes, so that the press below lands on the button of the sheet the
  // closed page had opened.
  auto* wallet = findButton(*host, "کیف پول");
  ASSERT_TRUE(wallet);
  // The route leaves the host, which destroys the popped page.
  host->popRoute();
  // The page no longer exists, so the pointer is cleared to keep later code from using it.
  page = nullptr;
  testsupport::runQueued();
  click(*wallet);
  storetest::roundTrip(*world->api);  // a purchase, had one started, would be in the log before this
  testsupport::runQueued();
  EXPECT_EQ(posts(), 0u);
  EXPECT_EQ(host->modalCount(), 0u);
}

TEST_F(GiftsPageTest, QuietReloadsKeepTheFormsFocusAndDestroyWhatTheyReplace) {
  open();
  window->present();
  ASSERT_TRUE(waitFor([&] { return window->has_toplevel_focus(); }));
  Gtk::Entry& phone = page->phoneField();
  phone.set_text("0912");
  phone.grab_focus();
  // A partial selection shows more than focus alone: a rebuilt or refilled field could regain the
  // focus but would lose this range.
  phone.select_region(1, 3);
  // Static: tiles left at the end go with the page after the test's body.
  static int liveTiles;
  // Reset for each run, since a static keeps its value when the test is repeated in one process.
  liveTiles = 0;
  const auto watchTiles = [&] {
    for (Gtk::Widget* tile : page->planTiles()) {
      ++liveTiles;
      // The weak reference calls back when the tile is disposed of. The callback is a plain C
      // function and cannot capture, which is another reason for the counter to be static.
      g_object_weak_ref(G_OBJECT(tile->gobj()), [](gpointer, GObject*) { --liveTiles; }, nullptr);
    }
  };
  watchTiles();
  // The model tells its page once a quiet reload's answer has landed (it is
  // decoded off the loop, so no later answer on the loop says so).
  int landed = 0;
  auto heard = page->model().listen([&] { ++landed; });
  for (int round = 1; round <= 3; ++round) {
    const int before = landed;
    // A bump is what makes the page reload quietly, as a purchase made elsewhere in the app would.
    notifiers.bumpChangeCounter();
    // One request from opening the page plus one per round.
    ASSERT_TRUE(waitFor([&] { return world->callsTo("/gifts") == 1u + round; }));
    ASSERT_TRUE(waitFor([&] { return landed > before; })) << round;
    testsupport::runQueued();  // and shown
    watchTiles();
  }
  EXPECT_EQ(window->get_focus(), static_cast<Gtk::Widget*>(&phone));
  int start = 0, end = 0;
  EXPECT_TRUE(phone.get_selection_bounds(start, end));
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 3);
  // Two tiles at the start and two more in each of three rounds make eight counted; six must be
  // gone, leaving those on show. A leaked reference to replaced tiles would keep the number
  // higher.
  EXPECT_TRUE(waitFor([&] { return liveTiles == 2; }, 2s)) << liveTiles << " plan tiles alive";

  // A load that is not quiet shows the loader alone.
  world->panel.onApi("GET", "/gifts", Answer::raw(200, kOverview, "application/json").after(300ms));
  spawn(page->model().loadGifts());
  testsupport::runQueued();
  int loadersShown = 0;
  // Loaders exist in the page even when hidden, such as those inside buttons, so just the visible
  // ones are counted.
  for (Loader* loader : findAll<Loader>(*page)) loadersShown += isShown(*loader) ? 1 : 0;
  EXPECT_EQ(loadersShown, 1);
  // findLabel also finds hidden labels: the form is still in the page, but not shown while the
  // loader is.
  EXPECT_FALSE(isShown(*findLabel(*page, "برای دوستتان اشتراک بخرید؛ با پیامک خبردار می‌شود و خودش فعالش می‌کند.")));
  // Lets the load end before the test does, so that no answer is pending when the window and the
  // world are torn down.
  ASSERT_TRUE(waitFor([&] { return !page->model().loading(); }));
}

TEST_F(GiftsPageTest, LoadErrorRetriesAndNoPlansShowTheEmptyState) {
  world->panel.onApi("GET", "/gifts", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  open();
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
  world->panel.onApi("GET", "/gifts", Answer::raw(200, R"({"wallet": 0, "plans": []})", "application/json"));
  click(*findButton(*page, "تلاش مجدد"));
  // The overview is null after a failed load, so a value here shows that the retry has succeeded.
  ASSERT_TRUE(waitFor([&] { return page->model().overview() != nullptr; }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "فعلاً اشتراکی برای هدیه دادن آماده نیست"));
  EXPECT_TRUE(findLabel(*page, "به‌محض باز شدن ظرفیت، همین‌جا نمایش داده می‌شود."));
  // The retried answer has neither sent nor received gifts, so the history leaves out its heading
  // too.
  EXPECT_FALSE(findLabel(*page, "سابقهٔ هدیه‌ها"));
  EXPECT_TRUE(page->planTiles().empty());
}

}  // namespace
