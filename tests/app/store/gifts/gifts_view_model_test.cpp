// The gifts page's state and actions against the fake panel.
#include "app/store/gifts/gifts_view_model.h"

#include <gtest/gtest.h>

#include "app/core/notifiers/notifiers.h"
#include "app/store/gifts/gift_look.h"
#include "app/store/gifts/gifts_texts.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::Answer;
using testsupport::waitFor;
namespace t = gifts_text;

// Both gifts still have status "sent", so tests can claim g-r1 and cancel g-s1. gp-1 comes first
// and is therefore the plan selected after a first load.
const char* kOverview = R"({"wallet": 600000, "myName": "سارا محمدی",
  "plans": [{"id": "gp-1", "productName": "دستیار", "type": "assistant", "price": 450000, "durationDays": 30},
            {"id": "gp-2", "productName": "کدنویس", "price": 380000, "durationDays": 30, "preorder": true}],
  "received": [{"id": "g-r1", "productName": "دستیار", "fromName": "علی", "status": "sent", "durationDays": 30,
                "canExtend": true}],
  "sent": [{"id": "g-s1", "productName": "دستیار", "phone": "09351234567", "status": "sent", "amount": 450000}]})";

Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

// kOverview with other plans and name.
Answer overviewWith(json plans, const char* myName = "سارا محمدی") {
  // The edits are made on a plain json object; dumping and parsing it again turns it into the
  // ordered_json passed to Answer::json.
  json o = json::parse(kOverview);
  o["plans"] = std::move(plans);
  o["myName"] = myName;
  return Answer::json(200, nlohmann::ordered_json::parse(o.dump()));
}

// The page's model with hooks that record and answer from the test.
struct Page {
  testsupport::PanelWorld world;
  // What the payment sheet answers; an empty value means the user dismissed it.
  std::optional<std::string> method = std::string("wallet");
  // When set, the sheet stays open until the test resolves this gate. When null, the sheet answers
  // at once.
  Completion<void>* sheetGate = nullptr;
  bool confirmAnswer = true;
  std::vector<std::string> sheets, confirms, infos, snacks;
  // Time moves only when a test adds to it, so the resume rule can be tested without waiting.
  testsupport::HandSetNow now;
  AppNotifiers notifiers;
  // Declared last so that it is destroyed first, while the notifiers and the vectors its hooks
  // write to still exist.
  std::unique_ptr<GiftsViewModel> vm;

  // Registers a good overview as the starting answer; a test that needs another one replaces it
  // before loading.
  explicit Page(const std::string& name) : world(name) { world.panel.onApi("GET", "/gifts", body(kOverview)); }

  // The hooks capture this, so the Page has to stay at its address for as long as the model lives.
  // They record what the user would have seen and answer from the fields above.
  GiftsViewModel& make() {
    GiftsViewHooks hooks;
    hooks.paymentMethodSheet = [this](std::int64_t, std::int64_t, std::string title) { return sheet(title); };
    hooks.confirmDialog = [this](GiftConfirm c) { return confirm(c.title); };
    hooks.infoDialog = [this](std::string text) { infos.push_back(text); };
    hooks.snack = [this](std::string text) { snacks.push_back(text); };
    GiftsFlowOptions options;
    options.refreshInboxCounts = [] {};
    vm = std::make_unique<GiftsViewModel>(GiftsRepository(*world.api), notifiers, std::move(hooks), options);
    return *vm;
  }
  // The title is taken by value so that the coroutine frame owns it across the wait. The method is
  // read only after the gate opens, so a test can still change the answer while the sheet is open.
  Task<std::optional<std::string>> sheet(std::string title) {
    sheets.push_back(title);
    if (sheetGate) co_await *sheetGate;
    co_return method;
  }
  Task<bool> confirm(std::string title) {
    confirms.push_back(title);
    co_return confirmAnswer;
  }
  std::size_t count(const char* httpMethod) const {
    std::size_t n = 0;
    for (const auto& r : world.panel.requestsTo(std::string(testsupport::FakePanel::kApiBase) + "/gifts")) {
      // The comparison adds 1 or 0, so GET and POST requests to the same path are counted apart.
      n += r.method == httpMethod;
    }
    return n;
  }
  // Searches from the newest request backwards, because a reload's GET may already have followed
  // the POST. Returns a JSON null if nothing was posted.
  json lastPost() const {
    auto all = world.panel.requestsTo(std::string(testsupport::FakePanel::kApiBase) + "/gifts");
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->method == "POST") return json::parse(it->body);
    }
    return nullptr;
  }
};

TEST(GiftsViewModel, FirstLoadFillsTheNameOnceAndTheSelectionFollowsThePlans) {
  Page page("gifts_vm_load");
  auto& vm = page.make();
  EXPECT_TRUE(vm.loading());
  runUntilComplete(vm.loadGifts());
  ASSERT_TRUE(vm.overview());
  EXPECT_FALSE(vm.loading());
  EXPECT_EQ(vm.fromName(), "سارا محمدی");
  EXPECT_EQ(vm.selectedPlanId(), "gp-1");

  vm.selectPlan("gp-2");
  vm.setFromName("");  // the user cleared it: later loads leave it
  // This answer carries a different myName, which must not refill the name the user has just
  // cleared.
  page.world.panel.onApi("GET", "/gifts", overviewWith(json::parse(R"([{"id": "gp-2"}, {"id": "gp-3"}])"), "دیگری"));
  runUntilComplete(vm.loadGifts(true));
  EXPECT_EQ(vm.selectedPlanId(), "gp-2");
  EXPECT_EQ(vm.fromName(), "");
  // gp-2 is no longer offered, so the selection moves to the first plan left. The empty list after
  // it leaves nothing selected.
  page.world.panel.onApi("GET", "/gifts", overviewWith(json::parse(R"([{"id": "gp-3"}])")));
  runUntilComplete(vm.loadGifts(true));
  EXPECT_EQ(vm.selectedPlanId(), "gp-3");
  page.world.panel.onApi("GET", "/gifts", overviewWith(json::array()));
  runUntilComplete(vm.loadGifts(true));
  EXPECT_FALSE(vm.selectedPlanId());
  EXPECT_EQ(testsupport::withoutZwnj(giftPayLabel(vm.selectedPlan())), "انتخاب سرویس");

  // A name typed before the first answer stays.
  Page typed("gifts_vm_typed");
  auto& other = typed.make();
  other.setFromName("مینا");
  runUntilComplete(other.loadGifts());
  EXPECT_EQ(other.fromName(), "مینا");
}

TEST(GiftsViewModel, FailedLoadsShowTheirTextSilentOnesChangeNothing) {
  struct Case {
    const char* name;
    Answer answer;
    const char* error;  // without U+200C
  };
  // A message from the panel is shown as it is, while an answer of the wrong shape falls back to
  // the general load error. For the dropped connection the null means that some error must appear
  // but its wording is not checked.
  const Case cases[] = {
      {"panel message", Answer::json(500, {{"error", "سرور در دسترس نیست"}}), "سرور در دسترس نیست"},
      {"wrong shape", body(R"({"wallet": "بسیار"})"), "خطا در دریافت هدیهها"},
      {"no answer", Answer::dropConnection(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The index of the case gives each page its own world name, from gifts_vm_fail_0 to
    // gifts_vm_fail_2.
    Page page(std::string("gifts_vm_fail_") + std::to_string(&c - cases));
    auto& vm = page.make();
    page.world.panel.onApi("GET", "/gifts", c.answer);
    runUntilComplete(vm.loadGifts());
    EXPECT_FALSE(vm.loading());
    ASSERT_TRUE(vm.error());
    if (c.error) EXPECT_EQ(testsupport::withoutZwnj(*vm.error()), c.error);

    // Retry succeeds; a failing silent reload then keeps the overview.
    page.world.panel.onApi("GET", "/gifts", body(kOverview));
    runUntilComplete(vm.loadGifts());
    EXPECT_FALSE(vm.error());
    page.world.panel.onApi("GET", "/gifts", c.answer);
    // Passing true makes the load silent, so the same failure that set an error above must now
    // leave both the error and the overview untouched.
    runUntilComplete(vm.loadGifts(true));
    EXPECT_FALSE(vm.error());
    EXPECT_FALSE(vm.loading());
    ASSERT_TRUE(vm.overview());
    EXPECT_EQ(vm.overview()->wallet, 600000);
  }
}

TEST(GiftsViewModel, AnOlderAnswerNeverReplacesANewerOne) {
  Page page("gifts_vm_order");
  auto& vm = page.make();
  // The queued answer serves the first GET and is held back for 300 ms; the second GET gets the
  // standing answer straight away and so overtakes it.
  page.world.panel.queueApi("GET", "/gifts", overviewWith(json::parse(R"([{"id": "old"}])")).after(300ms));
  page.world.panel.onApi("GET", "/gifts", overviewWith(json::parse(R"([{"id": "new"}])")));
  bool olderEnded = false;
  spawnWithCallback(vm.loadGifts(), nullptr, [&](std::exception_ptr) { olderEnded = true; });
  // The second load may start only after the first request has reached the panel, otherwise the
  // two could swap answers.
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 1; }));
  runUntilComplete(vm.loadGifts(true));
  EXPECT_EQ(vm.selectedPlanId(), "new");
  // The older answer is not shown, but it is a successful load: the resume
  // rule counts from it.
  page.now += 15s;
  ASSERT_TRUE(waitFor([&] { return olderEnded; }));
  EXPECT_EQ(vm.selectedPlanId(), "new");
  EXPECT_FALSE(vm.loading());
  // Now 10 s have passed since the older answer landed but 25 s since the newer one. Counting from
  // the newer answer would exceed the twenty seconds and send a third GET.
  page.now += 10s;
  vm.onResumed();
  // A request that should not happen gives nothing to wait for, so a full round trip on the same
  // API comes before the count.
  storetest::roundTrip(*page.world.api);
  EXPECT_EQ(page.count("GET"), 2u) << "a resume 10 s after the older answer reloaded";
}

TEST(GiftsViewModel, ReloadsSilentlyOnChangesInboxAndResumeAfterTwentySeconds) {
  Page page("gifts_vm_reloads");
  auto& vm = page.make();
  runUntilComplete(vm.loadGifts());
  int loadingShown = 0;
  int heard = 0;  // a silent load that landed notifies once
  // Adds one for each notification that arrives while loading is true; the zero expected below
  // shows that none of these reloads put the page into its loading state.
  ScopedListener watch = vm.listen([&] {
    loadingShown += vm.loading();
    ++heard;
  });

  page.notifiers.bumpChangeCounter();
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 2 && heard >= 1; }));
  const InboxCounts before = page.notifiers.inboxCounts().value();
  // The gift count goes up here and back down afterwards, and either change has to trigger a
  // reload.
  page.notifiers.inboxCounts().setValue({before.gifts + 1, before.invites});
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 3 && heard >= 2; }));
  page.notifiers.inboxCounts().setValue(before);
  // The answer is read on a worker: the load has landed when it notifies.
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 4 && heard >= 3; }));
  EXPECT_EQ(loadingShown, 0);

  // 15 s after the last load a resume sends nothing; another 10 s brings it past twenty and the
  // next resume reloads.
  page.now += 15s;
  vm.onResumed();
  storetest::roundTrip(*page.world.api);
  EXPECT_EQ(page.count("GET"), 4u);
  page.now += 10s;  // 25 s after the last successful load
  vm.onResumed();
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 5; }));

  // The model object is still alive in the page, so calling it stays valid, but after dispose
  // neither the change counter nor a resume may send a request.
  vm.dispose();
  page.notifiers.bumpChangeCounter();
  vm.onResumed();
  storetest::roundTrip(*page.world.api);
  EXPECT_EQ(page.count("GET"), 5u);
}

TEST(GiftsViewModel, WalletPurchaseIsBusyFromTheChoiceAndSendsOneRequest) {
  Page page("gifts_vm_buy");
  // The delay keeps the purchase in flight long enough for the third press to meet a busy model.
  page.world.panel.onApi("POST", "/gifts", Answer::json(200, {{"giftId", "g-9"}}).after(100ms));
  auto& vm = page.make();
  runUntilComplete(vm.loadGifts());
  // Eleven digits from two digit sets. The request below shows that the outer blanks are trimmed
  // while the hyphens and the digits stay as typed.
  vm.setPhone("  ۰۹۱۲-۳۴۵-٦٧٨٩ ");
  vm.setMessage(" تولدت مبارک ");
  Completion<void> gate;
  page.sheetGate = &gate;

  spawn(vm.sendGift());
  EXPECT_FALSE(vm.busy());  // the sheet asks with the pay button idle
  spawn(vm.sendGift());     // a second press while the sheet is open
  gate.resolve();
  ASSERT_TRUE(waitFor([&] { return vm.busy(); }));  // busy from the choice on
  spawn(vm.sendGift());  // a press while the request is out
  ASSERT_TRUE(waitFor([&] { return !vm.busy(); }));
  // One sheet title shows that the second and third presses opened nothing, and the single POST
  // shows that they sent nothing either.
  EXPECT_EQ(page.sheets, std::vector<std::string>{"هدیهٔ دستیار"});
  EXPECT_EQ(page.count("POST"), 1u);
  EXPECT_EQ(page.lastPost(), json::parse(R"({"action": "buy", "planId": "gp-1", "phone": "۰۹۱۲-۳۴۵-٦٧٨٩",
      "fromName": "سارا محمدی", "message": "تولدت مبارک", "method": "wallet", "price": 450000})"));
  EXPECT_EQ(page.snacks, std::vector<std::string>{t::kSent});
  // A successful purchase clears the phone and the message but keeps the sender's name for the
  // next gift.
  EXPECT_EQ(vm.phone(), "");
  EXPECT_EQ(vm.message(), "");
  EXPECT_EQ(vm.fromName(), "سارا محمدی");
  ASSERT_TRUE(waitFor([&] { return page.count("GET") == 2; }));  // the change reloads the page

  // Dismissing the sheet sends nothing and frees the form.
  page.sheetGate = nullptr;
  // With the gate cleared the sheet answers at once, and the empty method reports a dismissal.
  page.method.reset();
  vm.setPhone("09121234567");
  runUntilComplete(vm.sendGift());
  EXPECT_FALSE(vm.busy());
  EXPECT_EQ(page.count("POST"), 1u);
  EXPECT_EQ(vm.phone(), "09121234567");
}

TEST(GiftsViewModel, PurchaseFailuresReachTheFormOrTheLostAnswerDialog) {
  struct Case {
    const char* name;
    Answer answer;
    const char* formError;  // none: the lost-answer dialog
  };
  // A 422 is a definite refusal, so its text goes to the form. After a 502 or a dropped connection
  // the outcome is unknown, so even the 502's own error text is passed over for the dialog that
  // points to the gift history.
  const Case cases[] = {
      {"refused", Answer::json(422, {{"error", "شماره معتبر نیست."}}), "شماره معتبر نیست."},
      {"server error", Answer::json(502, {{"error", "خطای سرور"}}), nullptr},
      {"no answer", Answer::dropConnection(), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(std::string("gifts_vm_buy_fail_") + std::to_string(&c - cases));
    page.world.panel.onApi("POST", "/gifts", c.answer);
    auto& vm = page.make();
    runUntilComplete(vm.loadGifts());
    vm.setPhone("09121234567");
    runUntilComplete(vm.sendGift());
    storetest::roundTrip(*page.world.api);
    EXPECT_FALSE(vm.busy());
    EXPECT_EQ(vm.phone(), "09121234567");  // the form keeps its fields
    EXPECT_TRUE(page.snacks.empty());
    if (c.formError) {
      EXPECT_EQ(vm.formError(), c.formError);
      EXPECT_TRUE(page.infos.empty());
    } else {
      EXPECT_FALSE(vm.formError());
      ASSERT_EQ(page.infos.size(), 1u);
      EXPECT_EQ(testsupport::withoutZwnj(page.infos[0]),
                "پاسخ سرور نرسید. پیش از خریدِ دوباره، «سابقهٔ هدیهها» را همین پایین ببینید.");
    }
    // The first load is one GET and the reload after the failure is the second. An unclear
    // purchase may have gone through, and the fresh history would show it.
    EXPECT_TRUE(waitFor([&] { return page.count("GET") == 2; }));  // reloaded either way
  }

  // A short number never leaves the form.
  Page page("gifts_vm_buy_short");
  auto& vm = page.make();
  runUntilComplete(vm.loadGifts());
  // The text is 13 characters long but has only 4 + 3 + 2 = 9 digits, so the limit must go by
  // digits. The empty sheet list shows that the check runs before the payment sheet opens.
  vm.setPhone(" 0912-345-67 ");  // nine digits
  runUntilComplete(vm.sendGift());
  EXPECT_EQ(testsupport::withoutZwnj(vm.formError().value_or("")), "شمارهٔ موبایل گیرنده را کامل بنویسید.");
  EXPECT_TRUE(page.sheets.empty());
  EXPECT_EQ(page.count("POST"), 0u);
}

TEST(GiftsViewModel, ClaimAndCancelAskFirstAndHoldBusy) {
  Page page("gifts_vm_claim");
  // The delay keeps the claim running while the cancel below is tried.
  page.world.panel.onApi("POST", "/gifts", Answer::json(200, {{"state", "extended"}}).after(100ms));
  auto& vm = page.make();
  runUntilComplete(vm.loadGifts());
  // Both gifts are copied out of the overview, because a reload after an action can replace the
  // one they came from.
  const Gift received = vm.overview()->received[0];
  const Gift sent = vm.overview()->sent[0];

  page.confirmAnswer = false;
  runUntilComplete(vm.cancelGift(sent));
  EXPECT_EQ(page.count("POST"), 0u);
  EXPECT_FALSE(vm.busy());

  page.confirmAnswer = true;
  // Busy is checked right after spawn, so this relies on the claim running up to its first real
  // wait before spawn returns.
  spawn(vm.claimGift(received, true));
  EXPECT_TRUE(vm.busy());
  spawn(vm.cancelGift(sent));  // refused while the claim runs
  ASSERT_TRUE(waitFor([&] { return !vm.busy(); }));
  EXPECT_EQ(page.count("POST"), 1u);
  EXPECT_EQ(page.lastPost(), json::parse(R"({"action": "claim", "giftId": "g-r1", "mode": "extend"})"));
  EXPECT_EQ(page.snacks, std::vector<std::string>{t::kClaimedExtended});
  // The first title comes from the cancel that was declined and the second from the claim. The
  // cancel tried during the claim left none, so it was turned away before any dialog opened.
  EXPECT_EQ(page.confirms, (std::vector<std::string>{t::kCancelTitle, t::kExtendTitle}));

  // The same cancel goes through once the claim has ended, which shows that busy was released and
  // that declining earlier left nothing blocked.
  page.world.panel.onApi("POST", "/gifts", Answer::json(200, {{"ok", true}}));
  runUntilComplete(vm.cancelGift(sent));
  EXPECT_EQ(page.lastPost(), json::parse(R"({"action": "cancel", "giftId": "g-s1"})"));
  EXPECT_EQ(page.snacks.back(), t::kCancelled);
}

}  // namespace
}  // namespace talvero
