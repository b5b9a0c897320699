/*
 * Runs PurchaseFlow against a test panel and a recording UI and checks what is sent, what the user
 * sees, how often other screens are told to reload, and when order polling starts and stops.
 * FakeUi holds both the answers a test scripts and the calls the flow made; uiFor wires it to the
 * flow's callbacks. A test sets the wallet balance and the checkout or order answer first, then
 * runs the flow, then reads the records. Polls move only when the virtual clock is advanced, while
 * requests take real time and are awaited with waitFor.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/store/purchase/purchase_flow.h"
#include "app/store/purchase/purchase_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

namespace t = purchase_text;
using std::chrono::milliseconds;
using storetest::withoutZwnj;
using testsupport::Answer;
using testsupport::waitFor;
using OJson = nlohmann::ordered_json;

// In order: the fast interval, the number of fast rounds, the slow interval and the total number
// of rounds. Rounds 1 to 3 wait 2 ms and rounds 4 to 8 wait 4 ms, so an order that never settles
// is polled for 3 * 2 + 5 * 4 = 26 ms of virtual time. As the intervals differ, a waiting poll
// shows which phase it is in.
constexpr OrderPollTimings kFastPoll{milliseconds(2), 3, milliseconds(4), 8};
constexpr const char* kGatewayUrl = "https://gateway.talvero.localhost/pay?o=1";

Product productOf(const char* json) { return parseProduct(Json::parse(json)); }

// A product with one price; two plans; a tiered product (second tier a
// pre-order, third coming soon).
const char* kSimple = R"({"id": "p1", "name": "دستیار", "price": 450000})";
const char* kPlans = R"({"id": "p2", "name": "ابزار", "price": 100000,
  "plans": [{"days": 30, "price": 100000}, {"days": 90, "price": 270000}, {"days": 180, "price": 500000}]})";
const char* kTiered = R"({"id": "p3", "name": "استودیو", "price": 300000, "tiers": [
  {"id": "t-basic", "title": "پایه", "price": 300000},
  {"id": "t-pre", "title": "ویژه", "price": 800000, "preorder": true, "durationDays": 60},
  {"id": "t-soon", "title": "تیمی", "price": 900000, "comingSoon": true}]})";

// What the flow's UI was asked and what it answers.
struct FakeUi {
  // An index into the product's plans, not a number of days: 2 picks the third plan. Here and in
  // tierId and method, none stands for a dismissed choice.
  std::optional<std::int64_t> plan;
  std::optional<std::string> tierId;
  bool confirm = true;
  std::optional<PaymentMethod> method = PaymentMethod::wallet;
  bool openFails = false;

  int loadingOpened = 0, loadingClosed = 0, planPicks = 0, tierPicks = 0, confirms = 0;
  std::vector<std::tuple<std::int64_t, std::int64_t, std::string>> sheets;
  std::vector<std::string> infos;
  std::vector<std::string> opened;
};

// Each callback holds its own share of the fake, so a call that outlives the flow can still close
// its loader and record into valid memory.
PurchaseFlowUi uiFor(std::shared_ptr<FakeUi> fake, std::optional<LifetimeToken> screen = std::nullopt) {
  PurchaseFlowUi ui;
  // Opening and closing are counted apart, so the fixture can notice a dialog left open or closed
  // twice.
  ui.showLoadingDialog = [fake] {
    ++fake->loadingOpened;
    return [fake] { ++fake->loadingClosed; };
  };
  ui.pickDurationPlan = [fake](Product) -> Task<std::optional<std::int64_t>> {
    ++fake->planPicks;
    co_return fake->plan;
  };
  // Offers no protection of its own: a waiting or coming-soon tier is returned like the others, so
  // refusing it is left to the flow. A tierId of none equals no id and ends as a dismissal.
  ui.pickTier = [fake](Product product, std::set<std::string>) -> Task<std::optional<ProductTier>> {
    ++fake->tierPicks;
    for (const auto& tier : product.tiers) {
      if (fake->tierId == tier.id) co_return tier;
    }
    co_return std::nullopt;
  };
  ui.confirmPreorder = [fake](ProductTier) -> Task<bool> {
    ++fake->confirms;
    co_return fake->confirm;
  };
  ui.showPaymentMethodSheet = [fake](std::int64_t price, std::int64_t balance,
                                     std::string title) -> Task<std::optional<PaymentMethod>> {
    fake->sheets.emplace_back(price, balance, title);
    co_return fake->method;
  };
  ui.showInfoDialog = [fake](const std::string& text) { fake->infos.push_back(text); };
  ui.openLink = [fake](std::string url) -> Task<void> {
    // Thrown before the URL is recorded, so a failed opening leaves opened empty.
    if (fake->openFails) throw std::runtime_error("could not open");
    fake->opened.push_back(url);
    co_return;
  };
  ui.screen = std::move(screen);
  return ui;
}

// Binds a flow to the recording UI and the panel. screen_ stands for the screen the flow belongs
// to; ending it or destroying flow_ are the two ways a test cuts a call or poll short.
class PurchaseFlowTest : public apitest::PanelFixture {
 protected:
  // flow_ is initialised last, from members declared before it; moving it above client_, screen_,
  // fake_ or notifiers_ would use them unbuilt.
  PurchaseFlowTest()
      : client_(config()),
        fake_(std::make_shared<FakeUi>()),
        flow_(std::make_unique<PurchaseFlow>(uiFor(fake_, screen_.token()), PurchasesRepository(client_),
                                             WalletRepository(client_), notifiers_, kFastPoll)) {}
  ~PurchaseFlowTest() override {
    // Every loading dialog that opened was closed, once.
    EXPECT_EQ(fake_->loadingOpened, fake_->loadingClosed);
    // Polls still waiting end (the flow is gone or the screen ended).
    flow_.reset();
    clock_.advance(std::chrono::hours(24));
  }

  void balance(std::int64_t value) { panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", value}})); }
  void checkoutAnswers(Answer answer) { panel_.onApi("POST", "/purchases/checkout", std::move(answer)); }
  std::vector<testsupport::RecordedRequest> checkouts() const { return panel_.requestsTo("/api/app/purchases/checkout"); }
  // The purchases/me answer for one order.
  void orderStatus(const std::string& status, std::optional<std::string> delivery = std::nullopt) {
    OJson order{{"id", "o-1"}, {"status", status}, {"amount", 450000}};
    if (delivery) order["delivery"] = *delivery;
    // A foreign order, o-0, comes first and is paid, so a poll that took the first entry instead
    // of matching the id would report success for o-1.
    panel_.onApi("GET", "/purchases/me", Answer::json(200, OJson::array({OJson{{"id", "o-0"}, {"status", "paid"}}, order})));
  }
  // Returns when the purchase itself has ended; a poll it started goes on by itself and does not
  // keep the flow busy.
  void buy(const char* product, std::set<std::string> waiting = {}) {
    runUntilComplete(flow_->buyProduct(productOf(product), std::move(waiting)));
    EXPECT_FALSE(flow_->busy());
  }
  std::size_t orderFetches() const { return panel_.requestsTo("/api/app/purchases/me").size(); }
  // The poll waits out `interval` before its next round: its fetch was
  // answered and it armed its next wait (nothing else waits that little).
  bool pollWaits(milliseconds interval) { return clock_.untilNext() == interval; }
  // Nothing waits on the clock any more: every poll ended.
  bool pollsEnded() { return clock_.pending() == 0u; }
  std::vector<std::string> infos() const {
    std::vector<std::string> out;
    for (const auto& text : fake_->infos) out.push_back(withoutZwnj(text));
    return out;
  }

  testsupport::VirtualClock clock_;
  ApiClient client_;
  Lifetime screen_;
  std::shared_ptr<FakeUi> fake_;
  AppNotifiers notifiers_;
  std::unique_ptr<PurchaseFlow> flow_;
  storetest::ChangeCount bumps_{notifiers_};
};

TEST_F(PurchaseFlowTest, WalletCheckoutThatActivatesShowsSuccessAndBumpsOnce) {
  balance(500000);
  checkoutAnswers(Answer::json(200, {{"activated", true}, {"orderId", "o-9"}}));
  buy(kSimple);
  ASSERT_EQ(checkouts().size(), 1u);
  // The body is compared as text, so field names, their order and the explicit wallet method are
  // all fixed.
  EXPECT_EQ(checkouts()[0].body, R"({"productId":"p1","planIndex":0,"method":"wallet"})");
  ASSERT_EQ(fake_->sheets.size(), 1u);
  EXPECT_EQ(fake_->sheets[0], std::make_tuple(std::int64_t(450000), std::int64_t(500000), std::string("خرید دستیار")));
  EXPECT_EQ(infos(), std::vector<std::string>{"پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅"});
  EXPECT_EQ(bumps_(), 1);
  EXPECT_EQ(fake_->loadingOpened, 2);  // the balance lookup and the checkout
  // The answer names an order too, but an activated purchase is final and needs no poll.
  EXPECT_EQ(panel_.requestsTo("/api/app/purchases/me").size(), 0u);
}

TEST_F(PurchaseFlowTest, GatewayOrderIsPolledToItsOutcome) {
  struct Case {
    const char* status;
    std::optional<std::string> delivery;
    std::optional<std::string> text;  // without U+200C; none: nothing shown
    int bumps;
  };
  // For a paid order the delivery selects the text: none means active now, the others mean queued,
  // pre-ordered or given. A refund bumps as well because the wallet balance changed; failed and
  // canceled share a text and bump nothing.
  const Case cases[] = {
      {"paid", std::nullopt, "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅", 1},
      {"paid", "queued",
       "پرداخت انجام شد ✅ ظرفیت فعلاً پر است؛ در صف هستی و با خالی شدنِ جا، اشتراکت خودکار فعال میشود.", 1},
      {"paid", "preorder", "پرداخت انجام شد ✅ پیشخریدت ثبت شد و پس از تأیید فعال میشود.", 1},
      {"paid", "gift", "پرداخت انجام شد ✅ هدیه ثبت شد.", 1},
      {"refunded", std::nullopt, "پرداخت انجام شد و مبلغ به کیف پولت برگشت.", 1},
      {"failed", std::nullopt, "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمیگردد.", 0},
      {"canceled", std::nullopt, "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمیگردد.", 0},
      {"pending", std::nullopt, std::nullopt, 0},  // never settles
  };
  balance(0);  // no sheet: the gateway
  checkoutAnswers(Answer::json(200, {{"paymentUrl", kGatewayUrl}, {"orderId", "o-1"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + " " + c.delivery.value_or("-"));
    fake_->infos.clear();
    fake_->opened.clear();
    panel_.clearRequests();
    storetest::ChangeCount bumps{notifiers_};
    orderStatus(c.status, c.delivery);
    buy(kSimple);
    // A gateway purchase sends no method field at all, unlike the wallet one.
    EXPECT_EQ(checkouts().at(0).body, R"({"productId":"p1","planIndex":0})");
    EXPECT_TRUE(fake_->sheets.empty());
    EXPECT_EQ(fake_->opened, std::vector<std::string>{kGatewayUrl});
    if (c.text) {
      // No waitFor is needed: the poll has armed its first wait by the time buy returns, and it
      // waits before its first fetch.
      ASSERT_TRUE(pollWaits(kFastPoll.fastInterval));
      clock_.advance(kFastPoll.fastInterval);
      ASSERT_TRUE(waitFor([&] { return !fake_->infos.empty(); }));
      ASSERT_TRUE(waitFor([&] { return pollsEnded(); }));
      EXPECT_EQ(infos(), std::vector<std::string>{*c.text});
      EXPECT_EQ(orderFetches(), 1u);
    } else {
      // fastRounds rounds one fast interval apart, then slow ones up to the
      // limit: each fetch exactly when its wait runs out.
      for (int round = 1; round <= kFastPoll.rounds; ++round) {
        SCOPED_TRACE(round);
        const milliseconds interval =
            round <= kFastPoll.fastRounds ? kFastPoll.fastInterval : kFastPoll.slowInterval;
        ASSERT_TRUE(waitFor([&] { return pollWaits(interval); }));
        // Stops one millisecond short: the wait must still be armed there, so a round that comes
        // early is caught as well as a late one.
        clock_.advance(interval - milliseconds(1));
        EXPECT_EQ(clock_.untilNext(), milliseconds(1));
        clock_.advance(milliseconds(1));
        ASSERT_TRUE(waitFor([&] { return orderFetches() == std::size_t(round); }));
      }
      ASSERT_TRUE(waitFor([&] { return pollsEnded(); }));
      // An hour with nothing armed shows that the poll gives up after its last round instead of
      // slowing down further.
      clock_.advance(std::chrono::hours(1));
      EXPECT_TRUE(fake_->infos.empty());
      EXPECT_EQ(orderFetches(), 8u);  // every round, then silence
    }
    EXPECT_EQ(bumps(), c.bumps);
    EXPECT_EQ(panel_.requestsTo("/api/app/purchases/me").at(0).rawQuery, "id=o-1");
  }
}

TEST_F(PurchaseFlowTest, WhatIsBoughtAndWhatIsSentTable) {
  // body is what must be sent; without it the case expects no request of any kind. With a body, a
  // missing sheetTitle means that the payment sheet and the wallet lookup are skipped.
  struct Case {
    const char* name;
    const char* product;
    std::set<std::string> waiting;
    std::optional<std::int64_t> plan;
    std::optional<std::string> tier;
    bool confirm;
    std::int64_t balance;
    std::optional<std::string> body;  // none: no checkout at all
    std::optional<std::string> sheetTitle;
    std::int64_t sheetPrice;
  };
  // Plans keep the product's id and send an index, so index 2 costs 500000 and index 3 is past the
  // end of the three. Tiers send their own id with index 0. A lone plan or tier offers no choice
  // and is ignored: the price stays 70000, not 99 or 5. The balance of 900000 covers each priced
  // case.
  const Case cases[] = {
      {"price 0 sends the gateway checkout without a wallet lookup",
       R"({"id": "free", "name": "رایگان", "price": 0})", {}, {}, {}, true, 900000,
       R"({"productId":"free","planIndex":0})", {}, 0},
      {"third duration package by wallet", kPlans, {}, 2, {}, true, 900000,
       R"({"productId":"p2","planIndex":2,"method":"wallet"})", "خرید ابزار", 500000},
      {"plan index out of range", kPlans, {}, 3, {}, true, 900000, {}, {}, 0},
      {"plan picker dismissed", kPlans, {}, {}, {}, true, 900000, {}, {}, 0},
      {"a tier is bought as its id with plan 0", kTiered, {}, {}, "t-basic", true, 900000,
       R"({"productId":"t-basic","planIndex":0,"method":"wallet"})", "خرید پایه", 300000},
      {"a confirmed pre-order tier", kTiered, {}, {}, "t-pre", true, 900000,
       R"({"productId":"t-pre","planIndex":0,"method":"wallet"})", "پیش‌خرید ویژه", 800000},
      {"a declined pre-order tier", kTiered, {}, {}, "t-pre", false, 900000, {}, {}, 0},
      {"a waiting tier cannot be bought", kTiered, {"t-basic"}, {}, "t-basic", true, 900000, {}, {}, 0},
      {"a coming-soon tier cannot be bought", kTiered, {}, {}, "t-soon", true, 900000, {}, {}, 0},
      {"a coming-soon product sends nothing", R"({"id": "soon", "name": "بزودی", "price": 5, "comingSoon": true})",
       {}, {}, {}, true, 900000, {}, {}, 0},
      {"one tier and one plan: the product itself at its own price",
       R"({"id": "one", "name": "تک", "price": 70000, "plans": [{"days": 30, "price": 99}], "tiers": [{"id": "x", "price": 5}]})",
       {}, {}, {}, true, 900000, R"({"productId":"one","planIndex":0,"method":"wallet"})", "خرید تک", 70000},
  };
  checkoutAnswers(Answer::json(200, {{"activated", true}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.clearRequests();
    fake_->sheets.clear();
    fake_->plan = c.plan;
    fake_->tierId = c.tier;
    fake_->confirm = c.confirm;
    balance(c.balance);
    buy(c.product, c.waiting);
    if (!c.body) {
      // Not even the wallet is looked up: the choice is settled before the first request.
      EXPECT_EQ(panel_.requestCount(), 0u);
      continue;
    }
    ASSERT_EQ(checkouts().size(), 1u);
    EXPECT_EQ(checkouts()[0].body, *c.body);
    if (c.sheetTitle) {
      ASSERT_EQ(fake_->sheets.size(), 1u);
      // Sheet titles are compared as received, with their U+200C, unlike the texts from infos().
      EXPECT_EQ(std::get<2>(fake_->sheets[0]), *c.sheetTitle);
      EXPECT_EQ(std::get<0>(fake_->sheets[0]), c.sheetPrice);
    } else {
      // A free product has nothing to pay from the wallet, so its balance is not asked for.
      EXPECT_TRUE(panel_.requestsTo("/api/app/wallet").empty());
    }
  }
}

TEST_F(PurchaseFlowTest, AnEmptyOrUnreadableWalletGoesToTheGatewayWithoutASheet) {
  checkoutAnswers(Answer::json(200, {{"activated", true}}));
  // An empty wallet, a failing lookup and a balance that is not a number: the last two must not
  // block the purchase, only take away the wallet choice.
  for (Answer wallet : {Answer::json(200, {{"balance", 0}}), Answer::json(500, {{"error", "x"}}),
                        Answer::json(200, {{"balance", "many"}})}) {
    panel_.clearRequests();
    panel_.onApi("GET", "/wallet", wallet);
    buy(kSimple);
    EXPECT_TRUE(fake_->sheets.empty());
    EXPECT_EQ(checkouts().at(0).body, R"({"productId":"p1","planIndex":0})");
  }
}

TEST_F(PurchaseFlowTest, ADismissedSheetSendsNothing) {
  balance(100);
  fake_->method = std::nullopt;
  buy(kSimple);
  EXPECT_EQ(fake_->sheets.size(), 1u);  // a balance below the price still offers the sheet
  EXPECT_TRUE(checkouts().empty());
  EXPECT_TRUE(fake_->infos.empty());
}

TEST_F(PurchaseFlowTest, FailuresAndLostAnswersTable) {
  struct Case {
    const char* name;
    PaymentMethod method;
    Answer answer;
    std::string text;  // without U+200C
    int bumps;
  };
  const std::string lost =
      "پاسخ سرور نرسید و معلوم نیست خرید انجام شده یا نه. پیش از خریدِ دوباره، «اشتراک من» و موجودیِ «کیف پول» را ببینید.";
  // The line runs between answers that settle the matter and answers that do not. A 4xx is the
  // panel's own refusal: its message is shown and nothing reloads. A dropped connection, a 5xx or
  // a body that cannot be read leaves the purchase possible, so the warning is shown and the other
  // screens reload once.
  const Case cases[] = {
      {"wallet, no answer", PaymentMethod::wallet, Answer::dropConnection(), lost, 1},
      {"wallet, server failure", PaymentMethod::wallet, Answer::json(502, {{"error", "Bad gateway"}}), lost, 1},
      {"wallet, unreadable paymentUrl", PaymentMethod::wallet, Answer::json(200, {{"paymentUrl", 5}}), lost, 1},
      {"wallet, unreadable orderId", PaymentMethod::wallet,
       Answer::json(200, {{"paymentUrl", kGatewayUrl}, {"orderId", 7}}), lost, 1},
      {"wallet, not an object", PaymentMethod::wallet, Answer::json(200, OJson::array()), lost, 1},
      {"wallet, refused by the panel", PaymentMethod::wallet,
       Answer::json(402, {{"error", "موجودی کیف پول کافی نیست."}}), "موجودی کیف پول کافی نیست.", 0},
      // The same rule through the gateway: an order may exist.
      {"gateway, no answer", PaymentMethod::gateway, Answer::dropConnection(), lost, 1},
      {"gateway, server failure", PaymentMethod::gateway, Answer::json(500, {{"error", "خطای سرور"}}), lost, 1},
      {"gateway, unreadable orderId", PaymentMethod::gateway,
       Answer::json(200, {{"paymentUrl", kGatewayUrl}, {"orderId", 7}}), lost, 1},
      {"gateway, amount not an integer", PaymentMethod::gateway, Answer::json(200, {{"amount", 1.5}}), lost, 1},
      {"gateway, refused by the panel", PaymentMethod::gateway, Answer::json(409, {{"error", "ظرفیت پر است."}}),
       "ظرفیت پر است.", 0},
  };
  balance(900000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fake_->infos.clear();
    fake_->opened.clear();
    fake_->method = c.method;
    storetest::ChangeCount bumps{notifiers_};
    checkoutAnswers(c.answer);
    buy(kSimple);
    EXPECT_EQ(infos(), std::vector<std::string>{c.text});
    EXPECT_EQ(bumps(), c.bumps);
    // Two cases carry a usable paymentUrl beside a broken orderId; the answer has to be read whole
    // before the page is opened.
    EXPECT_TRUE(fake_->opened.empty());
  }
}

TEST_F(PurchaseFlowTest, RecordedOrderShowsItsAmount) {
  balance(0);
  // The panel's amount wins over the product's price: 120000 is shown although the product costs
  // 450000. The second answer has no amount, so the price is shown.
  checkoutAnswers(Answer::json(200, {{"amount", 120000}}));
  buy(kSimple);
  checkoutAnswers(Answer::json(200, {{"paymentUrl", ""}, {"orderId", ""}}));
  buy(kSimple);
  EXPECT_EQ(infos(), (std::vector<std::string>{"سفارش ثبت شد (مبلغ ۱۲۰٬۰۰۰ تومان).\nدرگاه پرداخت بهزودی فعال میشود.",
                                               "سفارش ثبت شد (مبلغ ۴۵۰٬۰۰۰ تومان).\nدرگاه پرداخت بهزودی فعال میشود."}));
  EXPECT_EQ(bumps_(), 0);
}

TEST_F(PurchaseFlowTest, OnlyAnHttpsGatewayPageIsOpenedAndPolled) {
  balance(0);
  // Set to paid so that a poll started by mistake would show a success text and be noticed.
  orderStatus("paid");
  for (const char* url : {"http://gateway.talvero.localhost/pay", "javascript:alert(1)", "https://", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    fake_->infos.clear();
    checkoutAnswers(Answer::json(200, {{"paymentUrl", url}, {"orderId", "o-1"}}));
    buy(kSimple);
    EXPECT_TRUE(fake_->opened.empty());
    EXPECT_EQ(infos(), std::vector<std::string>{"باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کن."});
  }
  // The browser refuses an https page: the same text, and no poll either.
  fake_->infos.clear();
  fake_->openFails = true;
  checkoutAnswers(Answer::json(200, {{"paymentUrl", kGatewayUrl}, {"orderId", "o-1"}}));
  buy(kSimple);
  EXPECT_EQ(infos(), std::vector<std::string>{"باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کن."});
  EXPECT_TRUE(pollsEnded());
  clock_.advance(std::chrono::hours(1));
  EXPECT_TRUE(panel_.requestsTo("/api/app/purchases/me").empty());
  // The generation rises with each poll started, so 0 means there was none.
  EXPECT_EQ(flow_->pollGeneration(), 0u);
}

TEST_F(PurchaseFlowTest, AGatewayPageWithoutAnOrderIdStartsNoPoll) {
  balance(0);
  checkoutAnswers(Answer::json(200, {{"paymentUrl", kGatewayUrl}}));
  buy(kSimple);
  EXPECT_EQ(fake_->opened, std::vector<std::string>{kGatewayUrl});
  // The page is opened, but without an id there is no order to ask about, so the purchase ends
  // without a text.
  EXPECT_TRUE(pollsEnded());
  clock_.advance(std::chrono::hours(1));
  EXPECT_TRUE(panel_.requestsTo("/api/app/purchases/me").empty());
  EXPECT_EQ(flow_->pollGeneration(), 0u);
  EXPECT_TRUE(fake_->infos.empty());
}

TEST_F(PurchaseFlowTest, ANewerPollStopsTheOlderOneEvenWithItsAnswerInFlight) {
  // o-1's answer ("paid") is on its way when o-2 starts.
  panel_.onApi("GET", "/purchases/me", testsupport::FakePanel::Handler([](const testsupport::RecordedRequest& r) {
    const std::string id = r.query.count("id") ? r.query.at("id") : "";
    // The two orders end differently, so the text shown tells which poll it came from.
    if (id == "o-1") return Answer::json(200, OJson::array({OJson{{"id", "o-1"}, {"status", "paid"}}}));
    return Answer::json(200, OJson::array({OJson{{"id", id}, {"status", "failed"}}}));
  }));
  spawn(flow_->pollOrderStatus("o-1"));
  clock_.advance(kFastPoll.fastInterval);  // o-1's fetch goes out
  spawn(flow_->pollOrderStatus("o-2"));    // before anything of it came back
  // Two polls were started, so 2. Only the newest may report, which is why o-1's answer has to be
  // dropped when it arrives.
  EXPECT_EQ(flow_->pollGeneration(), 2u);
  ASSERT_TRUE(waitFor([&] { return orderFetches() == 1u; }));
  storetest::roundTrip(client_);  // o-1's answer is in
  EXPECT_TRUE(fake_->infos.empty());
  clock_.advance(kFastPoll.fastInterval);
  ASSERT_TRUE(waitFor([&] { return !fake_->infos.empty(); }));
  ASSERT_TRUE(waitFor([&] { return pollsEnded(); }));
  EXPECT_EQ(orderFetches(), 2u);
  EXPECT_EQ(infos(), std::vector<std::string>{"پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمیگردد."});
  EXPECT_EQ(bumps_(), 0);  // the first order's success is never shown

  // An empty id starts nothing and leaves the generation alone.
  spawn(flow_->pollOrderStatus(""));
  EXPECT_EQ(flow_->pollGeneration(), 2u);
}

TEST_F(PurchaseFlowTest, APollStopsWhenTheScreenGoes) {
  orderStatus("pending");
  spawn(flow_->pollOrderStatus("o-1"));
  // The loop ends as soon as the panel has the second request, without waiting for its answer to
  // be handled, so the screen goes with that round still open.
  for (std::size_t round = 1; round <= 2; ++round) {
    ASSERT_TRUE(waitFor([&] { return pollWaits(kFastPoll.fastInterval); }));
    clock_.advance(kFastPoll.fastInterval);
    ASSERT_TRUE(waitFor([&] { return orderFetches() == round; }));
  }
  // The screen goes while the second fetch is on its way: its answer and
  // the rounds after it change nothing.
  screen_.end();
  // From here on a stray fetch would be told paid and would show a success, so silence proves that
  // the poll stopped.
  orderStatus("paid");
  clock_.advance(std::chrono::hours(1));
  ASSERT_TRUE(waitFor([&] { return pollsEnded(); }));
  // Advancing again would fire a round armed by the late answer; the fetch count stays at 2.
  clock_.advance(std::chrono::hours(1));
  EXPECT_EQ(orderFetches(), 2u);
  EXPECT_TRUE(fake_->infos.empty());
  EXPECT_EQ(bumps_(), 0);
}

TEST_F(PurchaseFlowTest, ADoublePressSendsOneOrder) {
  // The delay keeps the first purchase unfinished while the next presses arrive. A free product
  // skips the wallet lookup, so the checkout is its first request.
  checkoutAnswers(Answer::json(200, {{"activated", true}}).after(milliseconds(50)));
  spawn(flow_->buyProduct(productOf(R"({"id": "free", "name": "رایگان", "price": 0})"), {}));
  // The flow is already busy when spawn returns, so there is no gap in which a second press could
  // slip in.
  EXPECT_TRUE(flow_->busy());
  spawn(flow_->buyProduct(productOf(R"({"id": "free", "name": "رایگان", "price": 0})"), {}));
  // A renewal shares the busy guard with a purchase; both extra presses are dropped without a
  // text, as the single info below shows.
  spawn(flow_->renewSubscription(parseSubscription(Json::parse(R"({"id": "s1", "product": {"id": "p", "name": "n"}})"))));
  ASSERT_TRUE(waitFor([&] { return !flow_->busy(); }));
  EXPECT_EQ(checkouts().size(), 1u);
  EXPECT_TRUE(panel_.requestsTo("/api/app/purchases/renew").empty());
  EXPECT_EQ(fake_->infos.size(), 1u);
}

TEST_F(PurchaseFlowTest, TheScreenGoingDuringAWalletCheckoutClosesTheLoaderAndStillTellsOtherScreens) {
  balance(900000);
  checkoutAnswers(Answer::json(200, {{"activated", true}}).after(milliseconds(80)));
  spawn(flow_->buyProduct(productOf(kSimple), {}));
  ASSERT_TRUE(waitFor([&] { return checkouts().size() == 1u; }));
  screen_.end();
  ASSERT_TRUE(waitFor([&] { return !flow_->busy(); }));
  EXPECT_EQ(fake_->loadingOpened, 2);
  EXPECT_EQ(fake_->loadingClosed, 2);
  EXPECT_TRUE(fake_->infos.empty());
  // The purchase went through, so other screens must reload even though this one can no longer
  // show a text.
  EXPECT_EQ(bumps_(), 1);
}

TEST_F(PurchaseFlowTest, DestroyingTheFlowMidCheckoutIsSafe) {
  // The answer names a page and an order, so it would lead to an opened page and a poll if the
  // flow were still there.
  checkoutAnswers(Answer::json(200, {{"paymentUrl", kGatewayUrl}, {"orderId", "o-1"}}).after(milliseconds(60)));
  balance(0);
  spawn(flow_->buyProduct(productOf(kSimple), {}));
  ASSERT_TRUE(waitFor([&] { return checkouts().size() == 1u; }));
  // The checkout is suspended at this point; when it resumes it must not reach into the destroyed
  // flow.
  flow_.reset();
  // The checkout ends (its loader closes) when its answer is in.
  ASSERT_TRUE(waitFor([&] { return fake_->loadingOpened == fake_->loadingClosed; }));
  clock_.advance(std::chrono::hours(1));
  EXPECT_TRUE(panel_.requestsTo("/api/app/purchases/me").empty());
  EXPECT_TRUE(fake_->opened.empty());
  EXPECT_TRUE(fake_->infos.empty());
}

TEST_F(PurchaseFlowTest, RenewalTable) {
  const std::string lost =
      "پاسخ سرور نرسید و معلوم نیست خرید انجام شده یا نه. پیش از خریدِ دوباره، «اشتراک من» و موجودیِ «کیف پول» را ببینید.";
  const char* subscription = R"({"id": "s-7", "title": "اشتراک کاری", "renewPrice": 200000,
    "product": {"id": "p1", "name": "دستیار"}})";
  struct Case {
    const char* name;
    std::int64_t balance;
    std::optional<PaymentMethod> method;
    Answer answer;
    std::optional<std::string> body;
    std::string text;
    int bumps;
  };
  // A renewal names its method in both cases, "gateway" included, where a checkout leaves that one
  // out. An empty method goes with a balance of 0, because no sheet is asked then.
  const Case cases[] = {
      {"allowed, by wallet", 500000, PaymentMethod::wallet, Answer::json(200, {{"activated", true}}),
       R"({"subscriptionId":"s-7","method":"wallet"})", "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅", 1},
      {"allowed, empty wallet: the gateway", 0, {}, Answer::json(200, {{"amount", 200000}}),
       R"({"subscriptionId":"s-7","method":"gateway"})",
       "سفارش ثبت شد (مبلغ ۲۰۰٬۰۰۰ تومان).\nدرگاه پرداخت بهزودی فعال میشود.", 0},
      {"not allowed", 0, {}, Answer::json(403, {{"error", "تمدید این اشتراک ممکن نیست."}}),
       R"({"subscriptionId":"s-7","method":"gateway"})", "تمدید این اشتراک ممکن نیست.", 0},
      {"still waiting", 0, {}, Answer::json(409, {{"error", "این اشتراک هنوز در صف تخصیص است."}}),
       R"({"subscriptionId":"s-7","method":"gateway"})", "این اشتراک هنوز در صف تخصیص است.", 0},
      // A renewal whose answer is lost may have gone through, whichever the method.
      {"wallet, no answer", 500000, PaymentMethod::wallet, Answer::dropConnection(),
       R"({"subscriptionId":"s-7","method":"wallet"})", lost, 1},
      {"gateway, no answer", 0, {}, Answer::dropConnection(), R"({"subscriptionId":"s-7","method":"gateway"})", lost,
       1},
      {"wallet, unreadable answer", 500000, PaymentMethod::wallet, Answer::json(200, {{"orderId", 3}}),
       R"({"subscriptionId":"s-7","method":"wallet"})", lost, 1},
      {"wallet, server failure", 500000, PaymentMethod::wallet, Answer::json(503, {{"error", "خطای سرور"}}),
       R"({"subscriptionId":"s-7","method":"wallet"})", lost, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.clearRequests();
    fake_->infos.clear();
    fake_->sheets.clear();
    fake_->method = c.method;
    storetest::ChangeCount bumps{notifiers_};
    balance(c.balance);
    panel_.onApi("POST", "/purchases/renew", c.answer);
    runUntilComplete(flow_->renewSubscription(parseSubscription(Json::parse(subscription))));
    EXPECT_FALSE(flow_->busy());
    auto sent = panel_.requestsTo("/api/app/purchases/renew");
    // One request even after a dropped connection or a 503: a paid call is not repeated on its
    // own.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].body, *c.body);
    // The title comes from the subscription's own title, not from the product's name, and there is
    // a sheet to check only when the wallet holds money.
    if (c.balance > 0) EXPECT_EQ(std::get<2>(fake_->sheets.at(0)), "تمدید اشتراک کاری");
    EXPECT_EQ(infos(), std::vector<std::string>{c.text});
    EXPECT_EQ(bumps(), c.bumps);
  }
}

}  // namespace
}  // namespace talvero
