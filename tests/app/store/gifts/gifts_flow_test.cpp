/*
 * Drives GiftsFlow against a fake panel and a screen that has no widgets, and checks what the flow
 * posts, shows and counts. RecordingScreen answers the flow's dialogs with values the test sets
 * beforehand and logs each call; its reloads go through the real repository to the panel. Time
 * stands on two hand-moved clocks: clock_ drives the waits of the gateway poll, and now_ drives
 * the age check on resume. Since requests still travel through the main loop, tests advance the
 * clock first and then wait for the started reload to end before they look at the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/store/gifts/gifts_flow.h"
#include "app/store/gifts/gifts_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using testsupport::Answer;
using testsupport::waitFor;
namespace t = gifts_text;

// Waits are on the virtual clock, so a full poll spans 4 × 40 = 160 ms of virtual time. Tests that
// expect no further poll advance by twice that, 320 ms.
constexpr milliseconds kTestPollInterval{40};
constexpr int kTestPollRounds = 4;

// The gifts screen without widgets: records what the flow shows, answers its
// dialogs from the test, and reloads from the panel like the page will.
class RecordingScreen : public GiftsScreen {
 public:
  explicit RecordingScreen(GiftsRepository repository) : repository_(repository) {}

  bool busy() const override { return busy_; }
  // Logs each call, not just changes, so a test comparing busyChanges with {true, false} also
  // proves that busy was not set twice.
  void setBusy(bool busy) override {
    busy_ = busy;
    busyChanges.push_back(busy);
  }
  void setFormError(std::optional<std::string> error) override { formError = std::move(error); }
  void removeFocus() override { ++focusRemovals; }
  std::string phoneText() const override { return phone; }
  void clearPhoneAndMessage() override {
    phone.clear();
    message.clear();
  }
  // Counts the start before the request and the end after it, so a test can tell a running reload
  // from a finished one. A failed load keeps the overview shown before and does not mark the flow
  // as loaded, yet still counts as done. Cancelled is passed on, since swallowing it would let a
  // cancelled coroutine run on.
  Task<void> reloadSilently() override {
    ++reloads;
    try {
      shown = co_await repository_.fetchGifts();
      if (flow) flow->markLoaded();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
    }
    ++reloadsDone;
  }
  // Null until a first load has succeeded.
  const GiftsOverview* overview() const override { return shown ? &*shown : nullptr; }

  Task<std::optional<std::string>> showPaymentMethodSheet(std::int64_t price, std::int64_t balance,
                                                         std::string title) override {
    // Recorded before the gate is awaited, so a test can see the sheet as open while its answer is
    // held back.
    sheets.push_back({price, balance, title});
    if (sheetGate) co_await *sheetGate;
    co_return sheetAnswer;
  }
  Task<bool> confirmDialog(GiftConfirm confirm) override {
    confirms.push_back(confirm);
    // Keeps the busy state at the moment of asking; by the time a test looks, the flow has already
    // moved on.
    busyWhenAsked.push_back(busy_);
    co_return confirmAnswer;
  }
  void showInfoDialog(std::string text) override { infos.push_back(text); }
  void showSnack(std::string text) override { snacks.push_back(text); }
  Task<void> openExternalLink(std::string url) override {
    // Logged before the failure is thrown, so an attempt to open a page shows up even when the
    // browser refuses it.
    opened.push_back(url);
    if (openFails) throw std::runtime_error("could not open");
    co_return;
  }

  struct Sheet {
    std::int64_t price;
    std::int64_t balance;
    std::string title;
  };

  // Not owned. It is null after construction and has to be set again whenever the screen is
  // replaced, or reloads no longer tell the flow that they succeeded.
  GiftsFlow* flow = nullptr;
  bool busy_ = false;
  std::vector<bool> busyChanges;
  std::optional<std::string> formError;
  int focusRemovals = 0;
  std::string phone, message;
  int reloads = 0, reloadsDone = 0;
  std::optional<GiftsOverview> shown;
  std::vector<Sheet> sheets;
  // The choice the sheet returns; nullopt stands for a sheet closed without a choice.
  std::optional<std::string> sheetAnswer = std::string(GiftPaymentMethod::wallet);
  // When set, the sheet stays open until the test resolves this completion, which must outlive the
  // waiting coroutine.
  Completion<void>* sheetGate = nullptr;
  std::vector<GiftConfirm> confirms;
  std::vector<bool> busyWhenAsked;
  bool confirmAnswer = true;
  std::vector<std::string> infos, snacks, opened;
  bool openFails = false;

 private:
  GiftsRepository repository_;
};

GiftPlan plan(std::int64_t price = 450000) {
  GiftPlan p;
  p.id = "gp-1";
  p.productName = "دستیار";
  p.price = price;
  p.durationDays = 30;
  return p;
}

Gift gift(const char* id = "g-1") {
  Gift g;
  g.id = id;
  g.productName = "دستیار";
  g.durationDays = 30;
  g.amount = 450000;
  g.status = GiftStatus::sent;
  return g;
}

// GET /gifts with one sent gift in `status`, or none.
Answer sentList(const char* id = nullptr, const char* status = "sent") {
  // Without an id the list stays empty, which is how the panel answers while a gateway payment has
  // not gone through.
  json sent = json::array();
  if (id) sent.push_back({{"id", id}, {"status", status}});
  return Answer::json(200, {{"wallet", 0}, {"sent", sent}});
}

// Sets up a fresh panel, client, screen and flow for each test. flow_ is declared last, so it is
// destroyed before the screen, repository and lifetime it was built from.
class GiftsFlowTest : public apitest::PanelFixture {
 protected:
  GiftsFlowTest() : client_(config()), repository_(client_), screen_(repository_) { makeFlow(); }
  ~GiftsFlowTest() override {
    // A poll still waiting ends with its flow.
    flow_.reset();
    // Waking the timers in the destructor's body lets a waiting poll finish while the client and
    // screen still exist, as members are destroyed only after the body.
    clock_.advance(std::chrono::hours(24));
  }

  // Shortens the poll to the test's interval and rounds, and counts the two callbacks instead of
  // running real ones. The screen gets its pointer only after emplace, when the flow's address is
  // known.
  void makeFlow() {
    GiftsFlowOptions options;
    options.pollInterval = kTestPollInterval;
    options.pollRounds = kTestPollRounds;
    options.bumpChangeCounter = [this] { ++bumps_; };
    options.refreshInboxCounts = [this] { ++inboxRefreshes_; };
    flow_.emplace(screen_, lifetime_.token(), repository_, options);
    screen_.flow = &*flow_;
  }

  // Puts the same phone on the screen and in the form, as if the user had pressed pay without
  // touching the field since; the poll later compares the two. The padded name and message show
  // whether the flow trims them.
  void send(std::string phone, std::int64_t wallet = 1000000, std::string message = " سلام ") {
    screen_.phone = phone;
    screen_.message = message;
    runUntilComplete(flow_->sendGift(plan(), wallet, GiftForm{phone, "  سارا ", message}));
  }

  // Every reload that started has ended.
  bool reloaded() const { return screen_.reloadsDone == screen_.reloads; }
  // Moves the clock one poll interval and waits for the round's reload.
  void pollRound() {
    // The reload starts inside advance, so the wait below sees the new count and not the state
    // before the round. A failed assertion here leaves only this helper, not the calling test.
    clock_.advance(kTestPollInterval);
    ASSERT_TRUE(waitFor([&] { return reloaded(); }));
  }
  int paidSnacks() const {
    return static_cast<int>(std::count(screen_.snacks.begin(), screen_.snacks.end(), t::kPaidAndSent));
  }
  // Purchases, cancels and claims share one address with the list request, so they are told apart
  // by method: whatever is not a GET counts as a post.
  std::size_t posts() const { return panel_.requestsTo("/api/app/gifts").size() - gets(); }
  std::size_t gets() const {
    std::size_t n = 0;
    for (const auto& r : panel_.requestsTo("/api/app/gifts")) n += r.method == "GET";
    return n;
  }
  // Searches from the newest request back, skipping the reloads' GETs. With no post at all it
  // returns JSON null, which equals none of the expected bodies.
  json lastPost() const {
    auto all = panel_.requestsTo("/api/app/gifts");
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->method == "POST") return json::parse(it->body);
    }
    return nullptr;
  }

  testsupport::VirtualClock clock_;
  ApiClient client_;
  GiftsRepository repository_;
  RecordingScreen screen_;
  Lifetime lifetime_;
  // The time of day for the resume check; it moves separately from clock_, so ageing the loaded
  // data wakes no timers.
  testsupport::HandSetNow now_;
  int bumps_ = 0;
  int inboxRefreshes_ = 0;
  std::optional<GiftsFlow> flow_;
};

TEST_F(GiftsFlowTest, WalletPurchaseSendsThePhoneAsTypedAndClearsTheForm) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-7"}}));
  // Mixes Persian, Arabic and ASCII digits with inner and outer spaces. The posted phone loses
  // just the outer spaces; digits and inner spaces stay as typed.
  send("  ۰۹۱۲ ٣٤٥ 6789 ");
  ASSERT_EQ(screen_.sheets.size(), 1u);
  EXPECT_EQ(screen_.sheets[0].price, 450000);
  EXPECT_EQ(screen_.sheets[0].balance, 1000000);
  EXPECT_EQ(screen_.sheets[0].title, "هدیهٔ دستیار");
  EXPECT_EQ(lastPost(), json::parse(R"({"action": "buy", "planId": "gp-1", "phone": "۰۹۱۲ ٣٤٥ 6789",
      "fromName": "سارا", "message": "سلام", "method": "wallet", "price": 450000})"));
  EXPECT_EQ(screen_.snacks, std::vector<std::string>{t::kSent});
  EXPECT_EQ(screen_.phone, "");
  EXPECT_EQ(screen_.message, "");
  EXPECT_EQ(bumps_, 1);
  EXPECT_EQ(screen_.focusRemovals, 1);
  EXPECT_EQ(screen_.busyChanges, (std::vector<bool>{true, false}));
  // No timer is waiting, so a wallet payment has not started a poll.
  EXPECT_EQ(clock_.pending(), 0u);
  clock_.advance(kTestPollInterval * kTestPollRounds * 2);
  EXPECT_EQ(screen_.reloads, 0);  // no poll after a wallet payment
}

TEST_F(GiftsFlowTest, PhoneNeedsTenDigitsOfAnyDigitSet) {
  struct Case {
    const char* phone;
    bool sent;
  };
  // The first four have fewer than ten digits: 0912-345-67 holds 4 + 3 + 2 = 9. The fifth mixes
  // three digit sets and a dash and still counts ten, so separators are ignored and no set is left
  // out.
  const Case cases[] = {
      {"0912-345-67", false},
      {"  ۰۹۱۲ ۳۴۵ ۶۷  ", false},
      {"٠٩١٢٣٤٥٦٧", false},
      {"", false},
      {"09۱۲٣٤5-6٧8", true},
      {"۰۹۱۲۳۴۵۶۷۸", true},
  };
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-7"}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.phone);
    const std::size_t before = posts();
    send(c.phone);
    EXPECT_EQ(posts() - before, c.sent ? 1u : 0u);
    // The screen is shared by the cases, so a number accepted after a refused one must also clear
    // the error that the refusal left.
    EXPECT_EQ(screen_.formError, c.sent ? std::nullopt : std::optional<std::string>(t::kPhoneIncomplete));
    if (c.sent) EXPECT_EQ(lastPost()["phone"], c.phone);
    EXPECT_FALSE(screen_.busy());
  }
  EXPECT_EQ(screen_.sheets.size(), 2u);  // only the valid numbers reached the method choice
}

TEST_F(GiftsFlowTest, AnEmptyWalletGoesToTheGatewayWithoutTheSheet) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", ""}, {"paymentUrl", "https://pay.talvero.localhost/g"}}));
  // With a balance of 0 there is nothing to choose, so the flow picks the gateway itself.
  send("09123456789", 0);
  EXPECT_TRUE(screen_.sheets.empty());
  EXPECT_EQ(lastPost()["method"], "gateway");
  EXPECT_EQ(screen_.opened, std::vector<std::string>{"https://pay.talvero.localhost/g"});
  EXPECT_EQ(screen_.snacks, std::vector<std::string>{t::kBackAfterPaying});
  EXPECT_EQ(screen_.phone, "09123456789");  // kept until the payment shows
  // An empty gift id starts no poll.
  EXPECT_EQ(clock_.pending(), 0u);
  clock_.advance(kTestPollInterval * kTestPollRounds * 2);
  EXPECT_EQ(screen_.reloads, 0);
  EXPECT_EQ(flow_->pollGeneration(), 0u);
}

TEST_F(GiftsFlowTest, DismissedSheetSendsNothing) {
  // Closing the sheet ends the purchase before anything is posted, so neither busy nor the change
  // counter may move.
  screen_.sheetAnswer = std::nullopt;
  send("09123456789");
  EXPECT_EQ(posts(), 0u);
  EXPECT_FALSE(screen_.busy());
  EXPECT_EQ(bumps_, 0);
}

TEST_F(GiftsFlowTest, BusyStartsAfterTheChoiceAndASecondPressWhileTheSheetIsOpenDoesNothing) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-7"}}));
  Completion<void> gate;
  screen_.sheetGate = &gate;
  int done = 0;
  // Each spawn runs at once until its first real wait: the first press stops at the gate inside
  // the sheet, and the second finds a purchase under way and returns.
  for (int press = 0; press < 2; ++press) {
    spawnWithCallback(flow_->sendGift(plan(), 1000000, {"09123456789", "سارا", ""}), nullptr,
                      [&](std::exception_ptr) { ++done; });
  }
  EXPECT_FALSE(screen_.busy());  // the sheet is open, the pay button idle
  EXPECT_EQ(screen_.sheets.size(), 1u);  // the second press did nothing
  gate.resolve();
  // Waiting for both coroutines also keeps the gate, a local variable, alive until nobody awaits
  // it.
  ASSERT_TRUE(waitFor([&] { return done == 2; }));
  EXPECT_EQ(posts(), 1u);
  EXPECT_EQ(screen_.busyChanges, (std::vector<bool>{true, false}));
}

// Cancel and claim ask first; busy spans only what follows a yes.
TEST_F(GiftsFlowTest, CancelAndClaimAskWithTheScreenIdle) {
  // One answer serves both actions: cancel is content with a 2xx, and claim reads the state.
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"ok", true}, {"state", "active"}}));
  struct Case {
    const char* name;
    bool confirm;
    std::function<Task<void>()> run;
  };
  // Each entry holds a function that makes the task, so that the coroutine is created only after
  // the screen's answer has been set for its case.
  const Case cases[] = {
      {"cancel", true, [&] { return flow_->cancelGift(gift()); }},
      {"claim", true, [&] { return flow_->claimGift(gift(), false); }},
      {"extend", true, [&] { return flow_->claimGift(gift(), true); }},
      {"declined", false, [&] { return flow_->claimGift(gift(), false); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen_.busyChanges.clear();
    screen_.busyWhenAsked.clear();
    screen_.confirmAnswer = c.confirm;
    runUntilComplete(c.run());
    // One entry, false: the dialog was asked exactly once and before busy was set. A declined
    // dialog leaves busy untouched, hence the empty list below.
    EXPECT_EQ(screen_.busyWhenAsked, std::vector<bool>{false});
    EXPECT_EQ(screen_.busyChanges, c.confirm ? (std::vector<bool>{true, false}) : std::vector<bool>{});
  }
}

TEST_F(GiftsFlowTest, FailuresOfThePurchase) {
  struct Case {
    const char* name;
    const char* method;
    Answer answer;
    const char* formError;  // nullopt when none
    const char* info;
    int bumps;
    int reloads;
  };
  // The outcomes fall into three groups. A lost or unreadable answer may hide a completed
  // purchase, so it bumps the counter and shows the lost-answer dialog. A 409 is a clear refusal:
  // the panel's own text goes to the form and the list is reloaded for the current prices. An
  // unusable payment address fails in the form, with no bump and no reload.
  const Case cases[] = {
      {"wallet 502", "wallet", Answer::json(502, {{"error", "Bad gateway"}}), nullptr, t::kLostAnswer, 1, 0},
      {"wallet no answer", "wallet", Answer::dropConnection(), nullptr, t::kLostAnswer, 1, 0},
      {"gateway 502", "gateway", Answer::json(502, {{"error", "درگاه در دسترس نیست"}}), nullptr, t::kLostAnswer, 1, 0},
      {"price changed", "wallet", Answer::json(409, {{"error", "قیمت تغییر کرده است."}}), "قیمت تغییر کرده است.", nullptr, 0, 1},
      {"gateway refused", "gateway", Answer::json(409, {{"error", "قیمت تغییر کرده است."}}), "قیمت تغییر کرده است.", nullptr, 0, 1},
      // A 2xx that does not read: the panel acted.
      {"wrong shape", "wallet", Answer::raw(200, "[1]", "application/json"), nullptr, t::kLostAnswer, 1, 0},
      {"https without a host", "gateway", Answer::json(200, {{"giftId", "g-1"}, {"paymentUrl", "https:///g"}}),
       t::kBuyFailed, nullptr, 0, 0},
      {"http page", "gateway", Answer::json(200, {{"giftId", "g-1"}, {"paymentUrl", "http://pay.talvero.localhost/g"}}),
       t::kBuyFailed, nullptr, 0, 0},
      {"empty page", "gateway", Answer::json(200, {{"giftId", "g-1"}, {"paymentUrl", ""}}), t::kBuyFailed, nullptr, 0, 0},
  };
  panel_.onApi("GET", "/gifts", sentList());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.onApi("POST", "/gifts", c.answer);
    // Assigning in place clears the records of the last case while keeping the object the flow was
    // built with. The assignment also resets the flow pointer, which is why it is set again.
    screen_ = RecordingScreen(repository_);
    screen_.flow = &*flow_;
    screen_.sheetAnswer = std::string(c.method);
    bumps_ = 0;
    send("09123456789");
    ASSERT_TRUE(waitFor([&] { return reloaded(); }));
    // Past the length of a full poll, so a poll started by mistake would show up as extra reloads.
    clock_.advance(kTestPollInterval * kTestPollRounds * 2);
    EXPECT_EQ(screen_.formError, c.formError ? std::optional<std::string>(c.formError) : std::nullopt);
    EXPECT_EQ(screen_.infos, c.info ? std::vector<std::string>{c.info} : std::vector<std::string>{});
    EXPECT_EQ(bumps_, c.bumps);
    EXPECT_EQ(screen_.reloads, c.reloads);
    EXPECT_TRUE(screen_.opened.empty());  // no page other than https opens
    EXPECT_EQ(screen_.phone, "09123456789");  // the form keeps its fields
    EXPECT_FALSE(screen_.busy());
  }
}

TEST_F(GiftsFlowTest, APageTheBrowserRefusesIsAFailedPurchase) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-1"}, {"paymentUrl", "https://pay.talvero.localhost/g"}}));
  // The address itself is valid here; it is the opening that throws. The flow then reports the
  // failure in the form and starts no poll, as the user never saw a page to pay on.
  screen_.openFails = true;
  send("09123456789", 0);
  EXPECT_EQ(screen_.formError, t::kBuyFailed);
  EXPECT_EQ(clock_.pending(), 0u);
  clock_.advance(kTestPollInterval * kTestPollRounds * 2);
  EXPECT_EQ(screen_.reloads, 0);
}

// The gateway poll: which answers of GET /gifts end it with the success text.
TEST_F(GiftsFlowTest, GatewayPollReportsOnlyAPaidGift) {
  struct Case {
    const char* name;
    std::vector<Answer> lists;  // one per round; the last repeats
    bool reported;
    int reloads;
  };
  // Only a gift with the purchased id and a paid status ends the poll. In the first case an empty
  // list and a pending gift each cost a round and the third reports it. A failed status, another
  // gift's id and a load error use up all four rounds without a message.
  const Case cases[] = {
      {"paid on the third round", {sentList(), sentList("g-9", "pending"), sentList("g-9", "sent")}, true, 3},
      {"already claimed", {sentList("g-9", "claimed")}, true, 1},
      {"failed keeps polling", {sentList("g-9", "failed")}, false, kTestPollRounds},
      {"never shows", {sentList("g-8", "sent")}, false, kTestPollRounds},
      {"load errors", {Answer::json(500, {{"error", "x"}})}, false, kTestPollRounds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    screen_ = RecordingScreen(repository_);
    screen_.flow = &*flow_;
    // The answers before the last are queued to be used once each; the last becomes the standing
    // answer for the remaining rounds.
    for (std::size_t i = 0; i + 1 < c.lists.size(); ++i) panel_.queueApi("GET", "/gifts", c.lists[i]);
    panel_.onApi("GET", "/gifts", c.lists.back());
    panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-9"}, {"paymentUrl", "https://pay.talvero.localhost/g9"}}));
    send("09123456789", 0);
    // One reload a whole interval after the one before, until the paid gift
    // shows or the rounds run out.
    for (int round = 1; round <= kTestPollRounds && paidSnacks() == 0; ++round) {
      SCOPED_TRACE(round);
      // Stops at 39 of the 40 ms, where the round must not have begun; the last millisecond then
      // starts it. This catches a poll that reloads early or counts its wait from the wrong
      // moment.
      clock_.advance(kTestPollInterval - milliseconds(1));
      EXPECT_EQ(screen_.reloads, round - 1);
      clock_.advance(milliseconds(1));
      EXPECT_EQ(screen_.reloads, round);
      ASSERT_TRUE(waitFor([&] { return reloaded(); }));
    }
    clock_.advance(kTestPollInterval * 3);  // nothing more after the end
    EXPECT_EQ(screen_.reloads, c.reloads);
    const bool reported = paidSnacks() == 1;
    EXPECT_EQ(reported, c.reported);
    // The form is cleared on the paid report and at no other time, so an unpaid purchase leaves
    // the number in place for another try.
    EXPECT_EQ(screen_.phone.empty(), c.reported);
  }
}

TEST_F(GiftsFlowTest, PollKeepsAPhoneTypedSinceThePurchase) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-9"}, {"paymentUrl", "https://pay.talvero.localhost/g9"}}));
  panel_.onApi("GET", "/gifts", sentList("g-9", "sent"));
  send("09123456789", 0, "پیام");
  // Stands for a user who began the next gift while paying for this one. The poll still reports
  // the payment, but since the field no longer holds the number it was started with, it clears
  // neither phone nor message.
  screen_.phone = "09350000000";
  pollRound();
  // The message follows the reload's end in the poll's own coroutine, so it is waited for
  // separately.
  ASSERT_TRUE(waitFor([&] { return !screen_.snacks.empty() && screen_.snacks.back() == t::kPaidAndSent; }));
  EXPECT_EQ(screen_.phone, "09350000000");
  EXPECT_EQ(screen_.message, "پیام");
}

TEST_F(GiftsFlowTest, ASecondPurchaseStopsTheFirstPoll) {
  panel_.onApi("GET", "/gifts", sentList());
  // Queued answers are used in order, giving the first purchase g-1 and the second g-2.
  panel_.queueApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-1"}, {"paymentUrl", "https://pay.talvero.localhost/1"}}));
  panel_.queueApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-2"}, {"paymentUrl", "https://pay.talvero.localhost/2"}}));
  send("09120000001", 0);
  pollRound();
  EXPECT_EQ(screen_.reloads, 1);
  send("09120000002", 0);
  EXPECT_EQ(flow_->pollGeneration(), 2u);
  // Both gifts appear as paid at once, so a first poll that was still alive would report its own
  // gift and make two messages.
  json both = json::array({{{"id", "g-1"}, {"status", "sent"}}, {{"id", "g-2"}, {"status", "sent"}}});
  panel_.onApi("GET", "/gifts", Answer::json(200, {{"sent", both}}));
  pollRound();  // both polls wake; only the second reloads
  EXPECT_EQ(screen_.reloads, 2);
  EXPECT_EQ(paidSnacks(), 1);
  clock_.advance(kTestPollInterval * kTestPollRounds * 2);
  EXPECT_EQ(screen_.reloads, 2);
  EXPECT_EQ(paidSnacks(), 1);
  EXPECT_EQ(screen_.phone, "");  // the second number was the one paid for
}

TEST_F(GiftsFlowTest, AClosedScreenIsNotTouchedButTheMoneyStillCounts) {
  // The delayed answer leaves 200 ms in which the screen can be closed while the purchase is on
  // its way.
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-7"}}).after(milliseconds(200)));
  screen_.phone = "09123456789";
  bool done = false;
  spawnWithCallback(flow_->sendGift(plan(), 1000000, {"09123456789", "سارا", ""}), nullptr,
                    [&](std::exception_ptr) { done = true; });
  // The post has reached the panel, so ending the lifetime now cannot stop the purchase, only what
  // the flow does to the screen afterwards.
  ASSERT_TRUE(waitFor([&] { return posts() == 1; }));
  lifetime_.end();
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(bumps_, 1);
  EXPECT_TRUE(screen_.snacks.empty());
  EXPECT_EQ(screen_.phone, "09123456789");
  // No closing false: once the lifetime has ended, the flow does not even reset busy on the
  // screen. The change counter above belongs to the app and is still bumped.
  EXPECT_EQ(screen_.busyChanges, std::vector<bool>{true});
}

TEST_F(GiftsFlowTest, CancelPutsThePriceBack) {
  panel_.onApi("POST", "/gifts", Answer::json(200, {{"ok", true}}));
  runUntilComplete(flow_->cancelGift(gift("g-3")));
  ASSERT_EQ(screen_.confirms.size(), 1u);
  EXPECT_EQ(screen_.confirms[0].title, "لغو هدیه");
  EXPECT_EQ(screen_.confirms[0].message,
            "۴۵۰٬۰۰۰ تومان به کیف پول شما برمی\u200cگردد و گیرنده دیگر نمی\u200cتواند هدیه را فعال کند.");
  EXPECT_EQ(screen_.confirms[0].confirmLabel, "لغو هدیه");
  EXPECT_TRUE(screen_.confirms[0].destructive);
  EXPECT_EQ(lastPost(), json::parse(R"({"action": "cancel", "giftId": "g-3"})"));
  EXPECT_EQ(screen_.snacks, std::vector<std::string>{t::kCancelled});
  EXPECT_EQ(bumps_, 1);
  EXPECT_EQ(screen_.busyChanges, (std::vector<bool>{true, false}));

  // A declined dialog posts nothing, so the count stays at the one cancel from before.
  screen_.confirmAnswer = false;
  runUntilComplete(flow_->cancelGift(gift("g-3")));
  EXPECT_EQ(posts(), 1u);
  EXPECT_FALSE(screen_.busy());

  screen_.confirmAnswer = true;
  panel_.onApi("GET", "/gifts", sentList());
  panel_.onApi("POST", "/gifts", Answer::json(409, {{"error", "این هدیه دیگر لغو شدنی نیست."}}));
  runUntilComplete(flow_->cancelGift(gift("g-3")));
  EXPECT_EQ(screen_.snacks.back(), "این هدیه دیگر لغو شدنی نیست.");
  ASSERT_TRUE(waitFor([&] { return screen_.reloads == 1; }));
  // A refused cancel moved no money, so the counter stays at 1 while the list is reloaded to show
  // the gift's real status.
  EXPECT_EQ(bumps_, 1);

  panel_.onApi("POST", "/gifts", Answer::raw(200, "not json", "text/plain"));  // arrives as a JSON string: fine
  runUntilComplete(flow_->cancelGift(gift("g-3")));
  EXPECT_EQ(screen_.snacks.back(), t::kCancelled);
}

TEST_F(GiftsFlowTest, ClaimNewOrExtendTellsTheAnswersState) {
  struct Case {
    bool extend;
    const char* answer;
    const char* snack;
  };
  // A missing state and an unknown one both fall back to the text for an active subscription,
  // since the 2xx already says that the claim went through.
  const Case cases[] = {
      {false, R"({"state": "active"})", t::kClaimedActive},
      {false, R"({})", t::kClaimedActive},
      {true, R"({"state": "extended"})", t::kClaimedExtended},
      {false, R"({"state": "queued"})", t::kClaimedQueued},
      {false, R"({"state": "preorder"})", t::kClaimedPreorder},
      {false, R"({"state": "later"})", t::kClaimedActive},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    ++round;
    panel_.onApi("POST", "/gifts", Answer::raw(200, c.answer, "application/json"));
    runUntilComplete(flow_->claimGift(gift("g-4"), c.extend));
    EXPECT_EQ(lastPost()["mode"], c.extend ? "extend" : "new");
    EXPECT_EQ(screen_.snacks.back(), c.snack);
    // Each successful claim bumps the counter and refreshes the inbox counts exactly once, so both
    // keep step with the round.
    EXPECT_EQ(bumps_, round);
    EXPECT_EQ(inboxRefreshes_, round);
  }
  EXPECT_EQ(screen_.confirms[0].title, "فعال\u200cسازی هدیه");
  EXPECT_EQ(screen_.confirms[0].message, "دستیار برای ۳۰ روز فعال می\u200cشود و زمانش از همین حالا شروع می\u200cشود.");
  EXPECT_EQ(screen_.confirms[0].confirmLabel, "تأیید");
  EXPECT_FALSE(screen_.confirms[0].destructive);
  // Every case asks once, so index 2 is the third case, the extension.
  EXPECT_EQ(screen_.confirms[2].title, "اضافه به اشتراک فعلی");
  EXPECT_EQ(screen_.confirms[2].message, "۳۰ روز به اشتراک دستیار شما اضافه می\u200cشود.");

  panel_.onApi("GET", "/gifts", sentList());
  panel_.onApi("POST", "/gifts", Answer::json(409, {{"error", "اشتراک فعالی از این سرویس ندارید."}}));
  runUntilComplete(flow_->claimGift(gift("g-4"), true));
  EXPECT_EQ(screen_.snacks.back(), "اشتراک فعالی از این سرویس ندارید.");
  ASSERT_TRUE(waitFor([&] { return screen_.reloads == 1; }));
  // A list is valid JSON but not the object that a claim's answer must be, so it counts as a
  // failed claim.
  panel_.onApi("POST", "/gifts", Answer::raw(200, "[]", "application/json"));
  runUntilComplete(flow_->claimGift(gift("g-4"), false));
  EXPECT_EQ(screen_.snacks.back(), t::kClaimFailed);
  ASSERT_TRUE(waitFor([&] { return reloaded(); }));
  EXPECT_EQ(screen_.reloads, 1);  // only an ApiError reloads
  EXPECT_EQ(bumps_, round);
  EXPECT_FALSE(screen_.busy());
}

TEST_F(GiftsFlowTest, ABusyScreenIgnoresCancelAndClaim) {
  // Set directly instead of through setBusy, so the flow sees another action under way without an
  // entry in the log.
  screen_.busy_ = true;
  runUntilComplete(flow_->cancelGift(gift()));
  runUntilComplete(flow_->claimGift(gift(), false));
  runUntilComplete(flow_->sendGift(plan(), 100, {"09123456789", "", ""}));
  EXPECT_TRUE(screen_.confirms.empty());
  EXPECT_TRUE(screen_.sheets.empty());
  EXPECT_EQ(posts(), 0u);
  runUntilComplete(flow_->sendGift(std::nullopt, 100, {"09123456789", "", ""}));
  EXPECT_EQ(posts(), 0u);
}

TEST_F(GiftsFlowTest, ResumeReloadsOnlyAfterTwentySeconds) {
  panel_.onApi("GET", "/gifts", sentList());
  flow_->onGiftsResumed();  // nothing loaded yet
  ASSERT_TRUE(waitFor([&] { return screen_.shown.has_value(); }));
  EXPECT_EQ(screen_.reloads, 1);

  // Pairs of seconds since the first load and reloads expected by then. At 20 the age is not yet
  // over the limit; at 25 it is, and the load restarts the count. At 30 the data is 5 seconds old,
  // at 46 it is 21, so the third reload comes.
  const std::pair<int, int> steps[] = {{15, 1}, {20, 1}, {25, 2}, {30, 2}, {46, 3}};
  const auto loadedAt = now_.now();
  for (const auto& [seconds, reloads] : steps) {
    SCOPED_TRACE(seconds);
    now_.set(loadedAt + std::chrono::seconds(seconds));
    flow_->onGiftsResumed();
    ASSERT_TRUE(waitFor([&] { return reloaded(); }));
    EXPECT_EQ(screen_.reloads, reloads);  // each silent reload restarts the twenty seconds
  }
  // Five minutes would be more than enough for a reload, so the unchanged count comes from the
  // ended lifetime.
  lifetime_.end();
  now_ += std::chrono::minutes(5);
  flow_->onGiftsResumed();
  EXPECT_EQ(screen_.reloads, 3);
}

}  // namespace
}  // namespace talvero
