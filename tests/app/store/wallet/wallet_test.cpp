/*
 * Checks the wallet's parsing and text functions directly, then drives the top-up flow and its
 * balance poll against a fake panel. In the second half the fixture plays the page: the top-up
 * object loads, shows snacks and opens links through callbacks that write into the fixture's
 * fields. A top-up notes the balance on show and opens the payment link; the resume that follows
 * starts a poll, which reloads the view and announces a rise above that balance. Poll ticks come
 * from a virtual clock, so tests advance it and wait for loads before they count anything.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "app/core/records/type_error.h"
#include "app/store/wallet/wallet_records.h"
#include "app/store/wallet/wallet_top_up.h"
#include "app/store/wallet/wallet_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel_tests/https_client.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using std::chrono::milliseconds;
using storetest::withoutZwnj;
using testsupport::Answer;
using testsupport::waitFor;
using OJson = nlohmann::ordered_json;

// ---------------------------------------------------------------- records

TEST(WalletRecords, ViewAndTransactions) {
  // Fractions are cut off, not rounded: 250000.9 must give 250000, where rounding would give
  // 250001. The second transaction shows the lenient side of the parser: a numeric kind turns into
  // text, an unreadable date is left unset and an absent balanceAfter reads as 0.
  auto view = parseWalletView(Json::parse(R"({
    "balance": 250000.9,
    "transactions": [
      {"amount": -25000, "kind": "purchase", "title": "", "note": "  ", "balanceAfter": 225000,
       "createdAt": "2024-03-20T05:35:00Z"},
      {"amount": 0, "kind": 7, "title": "صفر", "note": " یادداشت ", "createdAt": "دیروز"},
      {"amount": 30000, "kind": "cashback"}, {"amount": 12000, "kind": "referral"},
      {"amount": -5000, "kind": "cashback"}, {"amount": 0, "kind": "referral"}, {"amount": 99, "kind": "topup"}],
    "topup": {"min": 50000, "max": 5000000.5},
    "club": {"cashbackPercent": 5, "referralPercent": 12.5}})"));
  EXPECT_EQ(view.balance, 250000);
  ASSERT_EQ(view.transactions.size(), 7u);
  EXPECT_EQ(transactionTitle(view.transactions[0]), "purchase");  // an empty title shows the kind
  EXPECT_EQ(view.transactions[0].note, std::nullopt);              // blank
  EXPECT_TRUE(view.transactions[0].createdAt);
  EXPECT_EQ(view.transactions[1].kind, "7");
  EXPECT_EQ(view.transactions[1].note, "یادداشت");
  EXPECT_FALSE(view.transactions[1].createdAt);
  EXPECT_EQ(view.transactions[1].balanceAfter, 0);
  EXPECT_EQ(view.topUpMin, 50000);
  EXPECT_EQ(view.topUpMax, 5000000);
  EXPECT_EQ(view.cashbackPercent, 5.0);
  EXPECT_EQ(view.referralPercent, 12.5);
  // Sums the positive cashback and referral amounts: 30000 + 12000 = 42000. Counting the negative
  // cashback would give 37000, and the top-up of 99 is no return at all.
  EXPECT_EQ(returnsTotal(view), 42000);

  // A "topup" or "club" that is not an object counts as absent, so the bounds and percents stay
  // unset. A wrong type inside such an object is an error instead, as the loop below shows.
  auto bare = parseWalletView(Json::parse(R"({"topup": "none", "club": []})"));
  EXPECT_EQ(bare.balance, 0);
  EXPECT_TRUE(bare.transactions.empty());
  EXPECT_FALSE(bare.topUpMin || bare.topUpMax || bare.cashbackPercent || bare.referralPercent);
  auto half = parseWalletView(Json::parse(R"({"club": {"cashbackPercent": 3}})"));
  EXPECT_EQ(half.cashbackPercent, 3.0);
  EXPECT_EQ(half.referralPercent, std::nullopt);

  // Each document breaks one rule: numbers sent as strings, a list that is an object, a list entry
  // that is not an object, a note that is not text, and a top level that is not an object.
  for (const char* bad : {R"({"balance": "12"})", R"({"transactions": {}})", R"({"transactions": [1]})",
                          R"({"topup": {"min": "5"}})", R"({"club": {"referralPercent": "5"}})",
                          R"({"transactions": [{"note": 5}]})", R"([])"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseWalletView(Json::parse(bad)), TypeError);
  }
}

TEST(WalletRecords, AmountsAndPercentsAsShown) {
  // Zero takes the plus sign. Negative amounts use U+2212, not the ASCII hyphen.
  EXPECT_EQ(signedAmountText(0), "+۰");
  EXPECT_EQ(signedAmountText(-25000), "\u2212۲۵٬۰۰۰");
  EXPECT_EQ(signedAmountText(1500000), "+۱٬۵۰۰٬۰۰۰");
  // The smallest 64-bit value has no positive counterpart in the same type, so plainly negating it
  // to get the digits would overflow.
  EXPECT_EQ(signedAmountText(std::numeric_limits<std::int64_t>::min()), "\u2212۹٬۲۲۳٬۳۷۲٬۰۳۶٬۸۵۴٬۷۷۵٬۸۰۸");
  // At most two decimals, rounded, with trailing zeros dropped: 7.006 becomes 7.01, 12.5 keeps one
  // decimal and 10 has none.
  const std::pair<double, const char*> percents[] = {
      {12.5, "۱۲٫۵"}, {10, "۱۰"}, {0.05, "۰٫۰۵"}, {7.006, "۷٫۰۱"}, {0, "۰"}, {33.333, "۳۳٫۳۳"}};
  for (const auto& [value, text] : percents) EXPECT_EQ(formatPercent(value), text) << value;
}

TEST(WalletTopUpForm, PresetsInsideTheBounds) {
  struct Case {
    std::optional<std::int64_t> min, max;
    std::vector<std::int64_t> presets;
  };
  const Case cases[] = {
      {{}, {}, {100000, 200000, 500000, 1000000}},
      {150000, 600000, {200000, 500000}},
      {100000, 1000000, {100000, 200000, 500000, 1000000}},  // the bounds themselves count
      {2000000, {}, {}},
      {{}, 150000, {100000}},
  };
  // The four standard amounts are filtered by whichever bounds are set. With 150000 to 600000,
  // 100000 and 1000000 fall away; with a minimum of 2000000 nothing is left, and an empty list is
  // a valid result.
  for (const auto& c : cases) {
    WalletView view;
    view.topUpMin = c.min;
    view.topUpMax = c.max;
    EXPECT_EQ(topUpPresets(view), c.presets);
  }
  EXPECT_EQ(topUpPresets(std::nullopt).size(), 4u);
}

// Spaces around the number are trimmed, but one inside it refuses the whole text. Zero parses as a
// valid 0 here; turning it down is the job of topUpAmountError.
TEST(WalletTopUpForm, AmountParserTable) {
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"0", 0},
      {" 200000 ", 200000},
      {"۱۲۳", 123},                          // Persian, as pasted
      {"٤٥٠٠٠", 45000},                      // Arabic-Indic
      {"۱2٣", 123},                          // mixed
      {"9999999999", 9999999999},            // ten digits: beyond 32 bits, exact
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"9223372036854775808", std::nullopt},  // overflow refused
      {"99999999999999999999999", std::nullopt},
      {"12a", std::nullopt},
      {"1 000", std::nullopt},
      {"-5", std::nullopt},
      {"1.5", std::nullopt},
      {"1e6", std::nullopt},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(parsedTopUpAmount(text), value) << text;
}

TEST(WalletTopUpForm, RefusalsHintAndRangeLine) {
  WalletView view;
  view.topUpMin = 50000;
  view.topUpMax = 5000000;
  const std::string enter = "مبلغ را وارد کنید.";
  EXPECT_EQ(topUpAmountError(std::nullopt, view), enter);
  // Zero gets the "enter an amount" message although it is also below the minimum of 50000, so
  // this check has to come before the one on the bounds.
  EXPECT_EQ(topUpAmountError(0, view), enter);
  EXPECT_EQ(topUpAmountError(20000, view), "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است.");
  EXPECT_EQ(topUpAmountError(9999999999, view), "حداکثر مبلغ شارژ ۵٬۰۰۰٬۰۰۰ تومان است.");
  EXPECT_EQ(topUpAmountError(50000, view), std::nullopt);
  // Without a loaded view there are no bounds to break, so any positive amount passes here.
  EXPECT_EQ(topUpAmountError(9999999999, std::nullopt), std::nullopt);
  EXPECT_EQ(topUpHint(view), "50000");
  EXPECT_EQ(topUpHint(std::nullopt), "100000");
  // The line shows the bounds until a positive amount is entered, then that amount. With neither
  // it is empty.
  EXPECT_EQ(topUpRangeLine(std::nullopt, view), "از ۵۰٬۰۰۰ تومان تا ۵٬۰۰۰٬۰۰۰ تومان");
  EXPECT_EQ(topUpRangeLine(120000, view), "۱۲۰٬۰۰۰ تومان");
  EXPECT_EQ(topUpRangeLine(0, WalletView{}), "");
}

TEST(WalletTexts, AsWritten) {
  // The expected literals are written without zero-width non-joiners, so the text is stripped of
  // them before the comparison.
  EXPECT_EQ(withoutZwnj(wallet_text::kReturnAfterPaying), "پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد بهروز میشود.");
  EXPECT_EQ(withoutZwnj(wallet_text::kEmptyMessage),
            "پس از اولین شارژ یا اولین بازگشت وجه، گردش حساب شما اینجا نمایش داده میشود.");
}

// ---------------------------------------------------------------- top-up and poll

class WalletTopUpTest : public apitest::PanelFixture {
 protected:
  // The top-up is built in the body, once all members exist, because its callbacks reach into them
  // through this.
  WalletTopUpTest() : client_(config()), repository_(client_) { makeTopUp(kPoll); }
  ~WalletTopUpTest() override {
    // A poll still waiting ends with its top-up.
    topUp_.reset();
    // Moving far past any pending tick lets waiting timers run out while the members they may
    // touch are still alive.
    clock_.advance(std::chrono::hours(24));
  }

  // The clock is virtual: the program's own timings.
  static constexpr WalletPollTimings kPoll = kWalletPollTimings;
  // Loads still on their way while the clock moves on.
  static constexpr milliseconds kSlowLoad{200};

  // Also replaces an earlier top-up within a test. The counters, snacks and notifiers belong to
  // the fixture and carry over, so a test that calls this again must allow for what they already
  // hold.
  void makeTopUp(WalletPollTimings timings) {
    WalletTopUpHost host;
    host.view = [this] { return view_; };
    host.loadSilently = [this]() -> Task<void> {
      // Counted before the first suspension, with loadsDone_ raised on every way out. The two are
      // therefore equal exactly when no load is in flight, which loadsAnswered() relies on.
      ++loads_;
      // The copy lives in the coroutine frame, so it lasts as long as the suspended fetch.
      WalletRepository repository = repository_;
      try {
        auto view = co_await repository.fetchWallet();
        view_ = view;
      } catch (const Cancelled&) {
        // The rethrow skips the count at the end, so a cancelled load is counted here; otherwise
        // loadsAnswered() would stay false from then on.
        ++loadsDone_;
        throw;
      } catch (...) {
      }
      // Reached after a success and after a swallowed failure alike. A failed load leaves view_ as
      // it was.
      ++loadsDone_;
    };
    host.showSnack = [this](const std::string& text, std::chrono::seconds duration) {
      snacks_.emplace_back(withoutZwnj(text), duration.count());
    };
    host.changed = [this] { ++changes_; };
    host.openLink = [this](std::string url) -> Task<void> {
      // Thrown before the address is recorded, so a refused link leaves opened_ empty. As this is
      // a coroutine, the exception surfaces when the task is awaited, not at the call.
      if (openFails_) throw std::runtime_error("could not open");
      opened_.push_back(url);
      co_return;
    };
    // Ties the top-up to the page's lifetime; a test ends screen_ to play a page that has gone.
    host.screen = screen_.token();
    topUp_ = std::make_unique<WalletTopUp>(repository_, std::move(host), notifiers_, timings);
  }

  // The values answer successive loads in order, and the last one then repeats for as long as the
  // poll asks. The list must not be empty, since values.back() is read.
  void balances(std::vector<std::int64_t> values) {
    panel_.clearRoutes();
    for (auto v : values) panel_.queueApi("GET", "/wallet", Answer::json(200, {{"balance", v}}));
    panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", values.back()}}));
  }
  void topUpAnswer(Answer answer) { panel_.onApi("POST", "/wallet/topup", std::move(answer)); }
  // A top-up of 200000 while the screen shows `balance`, then the return.
  void payAndReturn(std::int64_t balance) {
    // A fresh view has no bounds, so 200000 is accepted, and its balance is what the poll later
    // compares with.
    view_ = WalletView{};
    view_->balance = balance;
    topUpAnswer(Answer::json(200, {{"paymentUrl", "https://gateway.talvero.localhost/t/1"}}));
    runUntilComplete(topUp_->startWalletTopUp("200000"));
    // A failed ASSERT leaves this helper only, not the test that called it; the resume is then
    // skipped and no poll starts.
    ASSERT_TRUE(topUp_->awaitingGateway());
    topUp_->onWalletResumed();
  }
  // Every load that went out has its answer (and its tick has acted on it).
  bool loadsAnswered() const { return loadsDone_ == loads_; }
  // Moves the clock one poll interval at a time, each time until that
  // tick's load is answered, until done() holds; false when the poll ended
  // first. ticks_ counts the intervals.
  bool tickUntil(const std::function<bool()>& done) {
    for (;;) {
      if (!waitFor([&] { return loadsAnswered(); })) return false;
      // Checked before polling(), because the rise a test waits for also ends the poll; the other
      // order would report success as false. A condition that stays false runs the poll to its
      // end.
      if (done()) return true;
      if (!topUp_->polling()) return false;
      clock_.advance(kPoll.interval);
      ++ticks_;
    }
  }
  // Compares with the stripped text, which works because showSnack strips each snack before
  // storing it.
  int charged() const {
    int n = 0;
    for (const auto& [text, seconds] : snacks_) n += text == "کیف پول شما شارژ شد.";
    return n;
  }

  testsupport::VirtualClock clock_;
  ApiClient client_;
  WalletRepository repository_;
  AppNotifiers notifiers_;
  Lifetime screen_;
  std::optional<WalletView> view_;
  int loads_ = 0, loadsDone_ = 0, ticks_ = 0, changes_ = 0;
  bool openFails_ = false;
  std::vector<std::pair<std::string, long>> snacks_;
  std::vector<std::string> opened_;
  std::unique_ptr<WalletTopUp> topUp_;
  storetest::ChangeCount bumps_{notifiers_};
};

TEST_F(WalletTopUpTest, TopUpOpensTheGatewayAndThePollTellsTheRiseOnce) {
  balances({1000, 1000, 1000, 201000});
  payAndReturn(1000);
  auto sent = panel_.requestsTo("/api/app/wallet/topup");
  ASSERT_EQ(sent.size(), 1u);
  // The amount goes out as a bare JSON integer, whatever text was typed.
  EXPECT_EQ(sent[0].body, R"({"amount":200000})");
  EXPECT_EQ(opened_, std::vector<std::string>{"https://gateway.talvero.localhost/t/1"});
  EXPECT_EQ(topUp_->balanceAtTopUp(), 1000);
  EXPECT_FALSE(topUp_->awaitingGateway());
  EXPECT_FALSE(topUp_->busy());
  EXPECT_FALSE(topUp_->topUpError());
  // The first load and two ticks see 1000; the third tick sees the rise.
  ASSERT_TRUE(tickUntil([&] { return charged() == 1; }));
  EXPECT_EQ(ticks_, 3);
  EXPECT_EQ(loads_, 4);
  EXPECT_FALSE(topUp_->polling());
  clock_.advance(kPoll.interval * 10);
  EXPECT_EQ(loads_, 4);
  EXPECT_EQ(charged(), 1);
  EXPECT_EQ(bumps_(), 1);
  // The pair holds the stripped text and the seconds it is shown; the L suffix matches the long in
  // snacks_.
  EXPECT_EQ(snacks_.front(), std::make_pair(std::string("پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد بهروز میشود."), 6L));
  EXPECT_EQ(snacks_.back().second, 4L);

  // A second "resumed" starts nothing: the gateway was left once.
  const int loads = loads_;
  topUp_->onWalletResumed();
  EXPECT_FALSE(topUp_->polling());
  clock_.advance(kPoll.interval * 10);
  EXPECT_EQ(loads_, loads);
}

TEST_F(WalletTopUpTest, AFallingBalanceBecomesTheBaselineAndThePollGoesOn) {
  // A purchase (−500) lands before the top-up does.
  balances({500, 500, 500, 200500});
  payAndReturn(1000);
  ASSERT_TRUE(tickUntil([&] { return charged() == 1; }));
  EXPECT_EQ(ticks_, 3);
  // The fall from 1000 to 500 lowers the baseline. Were it kept at 1000, a later top-up of 300
  // would bring the balance to 800 and go unnoticed.
  EXPECT_EQ(topUp_->balanceAtTopUp(), 500);
  EXPECT_EQ(bumps_(), 1);

  // Only a fall, never a rise: nothing is told and the poll runs out.
  snacks_.clear();
  // A new top-up object, but bumps_ still holds the 1 from the first half, which is why the last
  // check expects 1 again.
  makeTopUp(kPoll);
  balances({400});
  payAndReturn(1000);
  EXPECT_FALSE(tickUntil([] { return false; }));
  EXPECT_FALSE(topUp_->polling());
  EXPECT_EQ(charged(), 0);
  EXPECT_EQ(bumps_(), 1);
}

TEST_F(WalletTopUpTest, ThePollEndsAfterFortyTicksWithFortyLoads) {
  balances({1000});
  payAndReturn(1000);
  EXPECT_FALSE(tickUntil([] { return false; }));
  EXPECT_FALSE(topUp_->polling());
  EXPECT_EQ(ticks_, 40);
  clock_.advance(kPoll.interval * 10);
  EXPECT_EQ(loads_, 40);  // the first load and ticks 1 to 39; tick 40 ends it
  EXPECT_EQ(charged(), 0);
}

TEST_F(WalletTopUpTest, OverlappingTicksTellTheRiseOnce) {
  // Each load takes several ticks, so ticks overlap.
  panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", 201000}}).after(kSlowLoad));
  payAndReturn(1000);
  clock_.advance(kPoll.interval * 3);  // three ticks while the first load is on its way
  // The first load plus one for each of the three ticks: a tick sends its load without waiting for
  // earlier ones. All four bring 201000 against a baseline of 1000, yet one announcement is
  // allowed.
  EXPECT_EQ(loads_, 4);
  ASSERT_TRUE(waitFor([&] { return charged() == 1; }));
  ASSERT_TRUE(waitFor([&] { return loadsAnswered(); }));  // the other ticks' loads come back
  EXPECT_FALSE(topUp_->polling());
  EXPECT_EQ(charged(), 1);
  EXPECT_EQ(bumps_(), 1);
}

TEST_F(WalletTopUpTest, ARestartedPollIgnoresTheOldTimersTicks) {
  panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", 201000}}).after(kSlowLoad));
  payAndReturn(1000);
  clock_.advance(kPoll.interval * 2);
  ASSERT_EQ(loads_, 3);
  topUp_->startWalletPoll();  // the old ticks' loads are still on their way
  ASSERT_EQ(loads_, 4);
  // Their rise comes back under the new poll and is not theirs to tell.
  ASSERT_TRUE(waitFor([&] { return loadsAnswered(); }));
  // view_ already holds 201000 by now, but loading it is not enough: the rise is told by a tick
  // that belongs to the current poll, and none has run yet.
  EXPECT_EQ(charged(), 0);
  EXPECT_TRUE(topUp_->polling());
  // The new poll's first tick tells it.
  ASSERT_TRUE(tickUntil([&] { return charged() == 1; }));
  EXPECT_EQ(ticks_, 1);
  EXPECT_EQ(charged(), 1);
  EXPECT_EQ(bumps_(), 1);
}

TEST_F(WalletTopUpTest, RefusedAndFailedTopUpsTable) {
  struct Case {
    const char* name;
    std::string amount;
    // Doubles as the expected request count: rows without an answer must be refused before
    // anything is sent.
    std::optional<Answer> answer;  // none: no request expected
    bool openFails;
    std::string error;
  };
  const Case cases[] = {
      {"empty", "", {}, false, "مبلغ را وارد کنید."},
      {"zero", "0", {}, false, "مبلغ را وارد کنید."},
      {"below the minimum", "20000", {}, false, "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است."},
      {"ten digits above the maximum", "9999999999", {}, false, "حداکثر مبلغ شارژ ۵٬۰۰۰٬۰۰۰ تومان است."},
      {"no paymentUrl", "۲۰۰۰۰۰", Answer::json(200, OJson::object()), false, "اتصال به درگاه پرداخت ناموفق بود."},
      {"the panel refuses", "200000", Answer::json(422, {{"error", "سقف شارژ روزانه پر شده است."}}), false,
       "سقف شارژ روزانه پر شده است."},
      {"an http address", "200000", Answer::json(200, {{"paymentUrl", "http://gateway.talvero.localhost/t"}}), false,
       "باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کنید."},
      {"the browser refuses", "200000", Answer::json(200, {{"paymentUrl", "https://gateway.talvero.localhost/t"}}),
       true, "باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کنید."},
  };
  view_ = WalletView{};
  view_->topUpMin = 50000;
  view_->topUpMax = 5000000;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.clearRequests();
    opened_.clear();
    snacks_.clear();
    openFails_ = c.openFails;
    if (c.answer) topUpAnswer(*c.answer);
    runUntilComplete(topUp_->startWalletTopUp(c.amount));
    EXPECT_EQ(topUp_->topUpError(), c.error);
    EXPECT_FALSE(topUp_->busy());
    EXPECT_FALSE(topUp_->awaitingGateway());
    // Holds for the http address too, where openLink would have succeeded: the address is turned
    // down before the callback is called.
    EXPECT_TRUE(opened_.empty());
    EXPECT_TRUE(snacks_.empty());
    EXPECT_EQ(panel_.requestsTo("/api/app/wallet/topup").size(), c.answer ? 1u : 0u);
    // A failed top-up never reached the gateway, so coming back to the page must not start a poll.
    topUp_->onWalletResumed();
    EXPECT_FALSE(topUp_->polling());
  }
  topUp_->clearError();
  EXPECT_FALSE(topUp_->topUpError());
}

TEST_F(WalletTopUpTest, ADoublePressSendsOneTopUp) {
  view_ = WalletView{};
  topUpAnswer(Answer::json(200, {{"paymentUrl", "https://gateway.talvero.localhost/t"}}).after(milliseconds(40)));
  spawn(topUp_->startWalletTopUp("200000"));
  // True straight after spawn, so the flag is set before the first suspension. That is what stops
  // the second press, made while the 40 ms answer is pending.
  EXPECT_TRUE(topUp_->busy());
  spawn(topUp_->startWalletTopUp("200000"));
  ASSERT_TRUE(waitFor([&] { return !topUp_->busy(); }));
  EXPECT_EQ(panel_.requestsTo("/api/app/wallet/topup").size(), 1u);
  EXPECT_EQ(opened_.size(), 1u);
}

TEST_F(WalletTopUpTest, NothingIsToldAfterTheScreenGoes) {
  panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", 201000}}).after(milliseconds(30)));
  payAndReturn(1000);
  clock_.advance(kPoll.interval);  // a tick's load on its way too
  ASSERT_EQ(loads_, 2);
  // Both loads are still pending here, and each would bring 201000 against 1000, a rise that would
  // be told if the page were still there.
  screen_.end();
  ASSERT_TRUE(waitFor([&] { return loadsAnswered(); }));
  EXPECT_EQ(charged(), 0);
  clock_.advance(kPoll.interval);  // the next tick ends it, if nothing did before
  EXPECT_FALSE(topUp_->polling());
  EXPECT_EQ(loads_, 2);
  EXPECT_EQ(charged(), 0);
  topUp_.reset();  // and destroying it afterwards is safe
  clock_.advance(kPoll.interval * 10);
  EXPECT_EQ(charged(), 0);
}

TEST_F(WalletTopUpTest, TheDemoPanelsTopUpRaisesTheBalanceOnlyOncePaid) {
  testsupport::DemoPanel demo;
  demo.install(panel_);
  storetest::loginToDemoPanel(client_, *settings_);
  view_ = runUntilComplete(repository_.fetchWallet());
  EXPECT_EQ(view_->balance, 250000);
  EXPECT_EQ(topUpPresets(view_).size(), 4u);
  EXPECT_EQ(formatPercent(*view_->referralPercent), "۱۲٫۵");
  EXPECT_EQ(returnsTotal(*view_), 40000);

  runUntilComplete(topUp_->startWalletTopUp("300000"));
  ASSERT_EQ(opened_.size(), 1u);
  topUp_->onWalletResumed();
  for (int tick = 0; tick < 3; ++tick) {
    ASSERT_TRUE(waitFor([&] { return loadsAnswered(); }));
    clock_.advance(kPoll.interval);
  }
  ASSERT_TRUE(waitFor([&] { return loadsAnswered(); }));
  // The poll's first load and three ticks. The fetch that filled view_ above went straight to the
  // repository and is not counted.
  EXPECT_EQ(loads_, 4);
  EXPECT_EQ(charged(), 0);  // not paid yet

  const std::string caPath = (dir_ / "ca.pem").string();
  // The client needs this certificate file to accept the panel's HTTPS connection.
  panel_.writeCaPem(caPath);
  testsupport::HttpsClient browser(caPath);
  // Skips the six characters of "order=" and takes the rest of the address, so the order must be
  // its last parameter.
  const std::string order = opened_[0].substr(opened_[0].find("order=") + 6);
  EXPECT_EQ(browser.get(panel_.origin() + "/demo-gateway/settle?order=" + order + "&outcome=paid").status, 200u);
  ASSERT_TRUE(tickUntil([&] { return charged() == 1; }));
  // 250000 + 300000. The new transaction is expected at the front of the list.
  EXPECT_EQ(view_->balance, 550000);
  EXPECT_EQ(view_->transactions.at(0).amount, 300000);
}

}  // namespace
}  // namespace talvero
