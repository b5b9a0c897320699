// The invoices and payments pages under a display: the cards of odd rows,
// empty and error states, screenshots.
#include <gtest/gtest.h>

#include "app/ui/kit/layout.h"
#include "app/ui/nav/modal_host.h"
#include "app/store/invoices/invoices_page.h"
#include "app/store/payments/payments_page.h"
#include "tests/support/ui/page_test.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

// Five orders with five different statuses. The second has no createdAt and the third no product,
// which brings out the fallback texts; the reload test relies on there being five.
const char* kOrders = R"([
  {"id": "xy12-zw34-qq", "product": {"name": "دستیار هوشمند پلاس"}, "amount": 450000, "status": "paid",
   "createdAt": "2024-03-20T05:35:00Z"},
  {"id": "ab-c", "product": {"name": "استودیو تصویرسازی"}, "amount": 600000, "status": "refunded"},
  {"id": "o-77", "amount": 90000, "status": "pending", "createdAt": "2024-03-18T09:00:00Z"},
  {"id": "o-78", "product": {"name": "دستیار برنامه‌نویسی"}, "amount": 380000, "status": "failed",
   "createdAt": "2024-03-18T09:00:00Z"},
  {"id": "o-79", "product": {"name": "پشتیبان گفتگوها"}, "amount": 120000, "status": "canceled",
   "createdAt": "2024-03-01T09:00:00Z"}])";

// The first ref is padded with blanks, p3 has nothing but an id and a blank ref, and p4 and p5
// carry a status and a method that are displayed as sent.
const char* kPayments = R"([
  {"id": "p1", "productName": "دستیار هوشمند پلاس", "amount": 450000, "method": "gateway", "status": "success",
   "ref": "  GW-88231907  ", "createdAt": "2024-03-20T05:35:00Z"},
  {"id": "p2", "productName": "استودیو تصویرسازی", "amount": 600000, "method": "wallet", "status": "failed",
   "createdAt": "2024-03-19T05:35:00Z"},
  {"id": "p3", "ref": "   "},
  {"id": "p4", "productName": "پشتیبان گفتگوها", "amount": 120000, "method": "manual", "status": "pending",
   "ref": "MAN-7"},
  {"id": "p5", "productName": "دستیار", "amount": 10000, "method": "crypto", "status": "success"}])";

class HistoryPagesTest : public PageTest<> {
 protected:
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_history_lists");
    openWindow(760, 1000);
  }
  // Shows a page and returns once its first load has ended. The page starts that load by itself,
  // so the panel's answer must be set before this call. The page is a managed widget: its
  // container owns it, and the test only borrows the reference.
  template <class Page>
  Page& open(bool embedded) {
    auto* page = Gtk::make_managed<Page>(*world->api);
    pageWindow->show(*page, embedded);
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(waitFor([&] { return !page->model().loading(); }));
    // The end of loading is only the model's state; queued work and a frame follow, so that the
    // widgets are up to date before a test searches them.
    testsupport::runQueued();
    EXPECT_TRUE(waitForFrame(pageWindow->window()));
    return *page;
  }
  void shots(const std::string& name) { pageWindow->shots(name); }
};

TEST_F(HistoryPagesTest, InvoiceCardsShowNumberStatusAmountAndDate) {
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, kOrders, "application/json"));
  auto& page = open<InvoicesPage>(true);
  EXPECT_TRUE(findLabel(page, "فاکتورها"));
  EXPECT_TRUE(findLabel(page, "سابقهٔ خریدها و وضعیت پرداخت هرکدام."));
  struct Row {
    const char* name;
    const char* number;
    const char* pill;
    const char* amount;
    const char* date;
  };
  // Expected cards in the order of kOrders. The number drops the dashes and keeps eight characters
  // in capitals, so xy12-zw34-qq gives #XY12ZW34. A missing product gives the general name, a
  // missing date a dash, and "refunded" the label for an unknown status.
  const Row rows[] = {
      {"دستیار هوشمند پلاس", "#XY12ZW34", "پرداخت‌شده", "۴۵۰٬۰۰۰ تومان", "۱ فروردین ۱۴۰۳"},
      {"استودیو تصویرسازی", "#ABC", "نامشخص", "۶۰۰٬۰۰۰ تومان", "—"},
      {"محصول", "#O77", "در انتظار پرداخت", "۹۰٬۰۰۰ تومان", "۲۸ اسفند ۱۴۰۲"},
      {"دستیار برنامه‌نویسی", "#O78", "ناموفق", "۳۸۰٬۰۰۰ تومان", "۲۸ اسفند ۱۴۰۲"},
      {"پشتیبان گفتگوها", "#O79", "لغوشده", "۱۲۰٬۰۰۰ تومان", "۱۱ اسفند ۱۴۰۲"},
  };
  const auto& cards = page.view().cards();
  // The loop indexes rows by card, so a differing count has to stop the test here.
  ASSERT_EQ(cards.size(), std::size(rows));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    for (const char* text : {rows[i].name, rows[i].pill, rows[i].amount, rows[i].date, "مبلغ", "تاریخ"}) {
      EXPECT_TRUE(findLabel(*cards[i], text)) << text;
    }
    Gtk::Label* number = findLabel(*cards[i], rows[i].number);
    ASSERT_TRUE(number);
    // In right-to-left text the leading # would be drawn on the other side of the Latin
    // characters; the label's own direction keeps it in front.
    EXPECT_EQ(number->get_direction(), Gtk::TEXT_DIR_LTR);
  }
  shots("invoices");
}

TEST_F(HistoryPagesTest, PaymentCardsShowMethodStatusAndTrackingCode) {
  world->panel.onApi("GET", "/payments", Answer::raw(200, kPayments, "application/json"));
  auto& page = open<PaymentsPage>(false);
  EXPECT_TRUE(page.frame().showsAppBar());
  struct Row {
    const char* name;
    const char* method;
    const char* pill;
    const char* ref;  // none: no tracking-code row
  };
  // The third row was sent without a name, method or status and falls back to the general name,
  // gateway and success. "pending" and "crypto" have no label of their own and appear unchanged.
  const Row rows[] = {
      {"دستیار هوشمند پلاس", "درگاه", "موفق", "GW-88231907"},
      {"استودیو تصویرسازی", "کیف پول", "ناموفق", nullptr},
      {"محصول", "درگاه", "موفق", nullptr},
      {"پشتیبان گفتگوها", "دستی", "pending", "MAN-7"},
      {"دستیار", "crypto", "موفق", nullptr},
  };
  const auto& cards = page.view().cards();
  ASSERT_EQ(cards.size(), std::size(rows));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    for (const char* text : {rows[i].name, rows[i].method, rows[i].pill}) EXPECT_TRUE(findLabel(*cards[i], text)) << text;
    // Comparing two booleans checks both ways: the caption must be there with a ref and absent
    // without one, which includes the ref made of blanks only.
    EXPECT_EQ(findLabel(*cards[i], "کد پیگیری") != nullptr, rows[i].ref != nullptr);
    if (rows[i].ref) {
      Gtk::Label* ref = findLabel(*cards[i], rows[i].ref);
      ASSERT_TRUE(ref);
      EXPECT_TRUE(ref->get_selectable());
      EXPECT_EQ(ref->get_direction(), Gtk::TEXT_DIR_LTR);
    }
  }
  // The row without amount and createdAt shows zero and a dash instead of leaving the fields out.
  EXPECT_TRUE(findLabel(*cards[2], "۰ تومان"));
  EXPECT_TRUE(findLabel(*cards[2], "—"));
  shots("payments");
}

TEST_F(HistoryPagesTest, ErrorRetryThenEmpty) {
  world->panel.onApi("GET", "/payments", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  auto& payments = open<PaymentsPage>(true);
  EXPECT_FALSE(payments.frame().showsAppBar());
  EXPECT_TRUE(findLabel(payments, "سرور در دسترس نیست"));
  // The delay keeps the page in its loading state long enough for the checks after the click; an
  // immediate answer could end it first.
  world->panel.onApi("GET", "/payments", Answer::raw(200, "[]", "application/json").after(150ms));
  click(*findButton(payments, "تلاش مجدد"));
  testsupport::runQueued();
  // Loading: the loader alone, without the header.
  int loadersShown = 0;
  // Visibility is counted, not presence, since the page may hold loaders that are hidden at the
  // moment.
  for (Loader* loader : findAll<Loader>(payments)) loadersShown += isShown(*loader) ? 1 : 0;
  EXPECT_EQ(loadersShown, 1);
  // The header's label stays in the widget tree while loading and is merely hidden, so it can
  // still be found and dereferenced.
  EXPECT_FALSE(isShown(*findLabel(payments, "تراکنش‌های ثبت‌شده روی حساب شما.")));
  ASSERT_TRUE(waitFor([&] { return !payments.model().loading(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(payments, "پرداختی ثبت نشده است"));
  EXPECT_TRUE(findLabel(payments, "هر تراکنشی که از طریق درگاه انجام دهید، همراه با کد پیگیری اینجا ثبت می‌شود."));
  shots("payments_empty");

  // A successful answer that holds an object instead of a list must end in the fixed load error,
  // as there is no panel message to show.
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, R"({"orders": []})", "application/json"));
  auto& invoices = open<InvoicesPage>(true);
  EXPECT_TRUE(findLabel(invoices, "خطا در دریافت سفارش‌ها"));
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, "[]", "application/json"));
  // This recovery goes through the list's pull to refresh, where the payments page used its retry
  // button; both must clear the error.
  invoices.view().list().refresh();
  ASSERT_TRUE(waitFor([&] { return !invoices.view().list().refreshing(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(invoices, "هنوز فاکتوری ندارید"));
  EXPECT_TRUE(findLabel(invoices, "پس از اولین خرید، فاکتور آن در این صفحه نمایش داده می‌شود."));
}

// One wheel notch up (or down) over the list, delivered as the display
// would: to the list's window, bubbling up through the scroller.
void wheel(PageList& list, guint32 time, GdkScrollDirection direction = GDK_SCROLL_UP) {
  Gtk::Widget* target = list.scroller().get_child();
  GdkEvent* e = gdk_event_new(GDK_SCROLL);
  // gdk_event_free() drops a reference on the event's window, so the event needs one of its own.
  // Without g_object_ref the widget's window would lose a reference with every notch.
  e->scroll.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(target->gobj())));
  // A wheel on the display comes as smooth deltas of one step per notch.
  e->scroll.direction = GDK_SCROLL_SMOOTH;
  e->scroll.delta_y = direction == GDK_SCROLL_UP ? -1 : 1;
  // The time is the caller's and not the clock's, so a test can place notches seconds apart
  // without waiting.
  e->scroll.time = time;
  e->scroll.x = e->scroll.y = 40;
  // An event built by hand has no device; the seat's pointer is set as it would be for a real
  // wheel.
  gdk_event_set_device(e, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_main_do_event(e);
  gdk_event_free(e);
}

TEST_F(HistoryPagesTest, OnePullOneRequestAndNoneWhileOneRuns) {
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, kOrders, "application/json"));
  auto& page = open<InvoicesPage>(true);
  // requestsTo() takes the full path with /api/app, while onApi() takes the path without it.
  const auto gets = [&] { return world->panel.requestsTo("/api/app/purchases/me").size(); };
  ASSERT_EQ(gets(), 1u);
  PageList& list = page.view().list();
  // A list taller than the window, at its top.
  window->resize(760, 420);
  ASSERT_TRUE(waitFor([&] { return window->get_allocated_height() == 420; }));
  ASSERT_TRUE(waitForFrame(*window));
  // Returns at once when no reload is running, so it also suits notches that are expected to start
  // nothing.
  const auto settleReload = [&] {
    EXPECT_TRUE(waitFor([&] { return !list.refreshing() && !page.model().loading(); }));
    testsupport::runQueued();
  };

  // Five notches in one second: one pull, one request.
  guint32 t = 10000;
  // The notches carry the times 10000 to 10800. Each reload is settled before the next notch, so
  // the single request cannot be explained by a reload still running: the notches must be joined
  // by their event times.
  for (int notch = 0; notch < 5; ++notch, t += 200) {
    wheel(list, t);
    settleReload();
  }
  EXPECT_EQ(gets(), 2u);

  // After a pause the wheel pulls again.
  t += 1500;
  // The first notch here is stamped 12500, which is 1700 ms after the last one of the first burst,
  // and so counts as a new pull.
  for (int notch = 0; notch < 3; ++notch, t += 150) {
    wheel(list, t);
    settleReload();
  }
  EXPECT_EQ(gets(), 3u);

  // A pull while a reload runs starts nothing.
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, kOrders, "application/json").after(600ms));
  t += 1500;
  for (int notch = 0; notch < 3; ++notch, t += 150) wheel(list, t);
  // The fourth request has to be out before the next burst, which is meant to meet a running
  // reload.
  ASSERT_TRUE(waitFor([&] { return gets() == 4u; }));
  t += 1500;
  // The gap before this burst is 1650 ms in event time, the same as the one that has just led to a
  // request. Hardly any real time passes, so the 600 ms answer is still pending and is what holds
  // the pull back.
  for (int notch = 0; notch < 3; ++notch, t += 150) wheel(list, t);
  settleReload();
  EXPECT_EQ(gets(), 4u);
}

TEST_F(HistoryPagesTest, ReloadsDestroyTheCardsTheyReplace) {
  world->panel.onApi("GET", "/purchases/me", Answer::raw(200, kOrders, "application/json"));
  auto& page = open<InvoicesPage>(true);
  // Static: the last cards go with the page after the test's body.
  static int live;
  // A static keeps its value when the test is repeated in one process, so it is reset here.
  live = 0;
  const auto count = [&] {
    for (Gtk::Widget* card : page.view().cards()) {
      ++live;
      // The weak reference does not keep the card alive; its callback runs when the card is
      // disposed. GLib takes a plain function pointer, so the lambda may not capture, which is
      // another reason for the static counter.
      g_object_weak_ref(G_OBJECT(card->gobj()), [](gpointer, GObject*) { --live; }, nullptr);
    }
  };
  count();
  for (int round = 0; round < 50; ++round) {
    page.view().list().refresh();
    ASSERT_TRUE(waitFor([&] { return !page.view().list().refreshing(); }));
    testsupport::runQueued();
    // With the first count this makes 51 rounds of five cards, 255 in all, of which 250 must be
    // gone at the end.
    count();
  }
  ASSERT_EQ(page.view().cards().size(), 5u);
  // Waits because replaced cards may be released a little later than the reload ends.
  EXPECT_TRUE(waitFor([&] { return live == 5; }, 2s)) << live << " cards alive after 50 reloads";
}

}  // namespace
