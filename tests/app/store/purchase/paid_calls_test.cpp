// Every paid call against every way its answer can be lost: the request
// reached the panel once, the screen says it may have gone through (its own
// lost-answer text, never a failure) and the other screens reload.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_call.h"
#include "app/org/panel/org_actions.h"
#include "app/org/panel/org_texts.h"
#include "app/store/gifts/gifts_flow.h"
#include "app/store/gifts/gifts_texts.h"
#include "app/store/purchase/purchase_flow.h"
#include "app/store/purchase/purchase_texts.h"
#include "app/store/wallet/wallet_texts.h"
#include "app/store/wallet/wallet_top_up.h"
#include "tests/app/org/org_fixture.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/main_loop.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using Shown = std::vector<std::string>;

// The client gives up after this; the panel's late answers come after it.
constexpr std::chrono::milliseconds kReceiveTimeout = 300ms;
// Ten times the timeout, 3000 ms against 300 ms, so the client has given up long before the answer
// comes, even on a slow machine.
constexpr std::chrono::milliseconds kLateAnswer = 3s;

// The gifts screen without widgets: what it shows, in order.
class GiftsShown : public GiftsScreen {
 public:
  bool busy() const override { return busy_; }
  void setBusy(bool busy) override { busy_ = busy; }
  // An empty optional clears the error and is not recorded. Form errors, dialogs and snacks share
  // one list, so a test that expects a single text also notices a second one shown another way.
  void setFormError(std::optional<std::string> error) override {
    if (error) shown.push_back(*error);
  }
  void removeFocus() override {}
  std::string phoneText() const override { return ""; }
  void clearPhoneAndMessage() override {}
  Task<void> reloadSilently() override { co_return; }
  const GiftsOverview* overview() const override { return nullptr; }
  // Returns the method the test set as the sheet's choice; it never stands for a dismissed sheet.
  Task<std::optional<std::string>> showPaymentMethodSheet(std::int64_t, std::int64_t, std::string) override {
    co_return method;
  }
  Task<bool> confirmDialog(GiftConfirm) override { co_return true; }
  void showInfoDialog(std::string message) override { shown.push_back(message); }
  void showSnack(std::string text) override { shown.push_back(text); }
  Task<void> openExternalLink(std::string) override { co_return; }

  std::string method;
  bool busy_ = false;
  Shown shown;
};

// Each helper runs one paid call and returns the texts the user saw, which lets one loop compare
// calls from different screens. Client, panel and change counter are shared, so the tests take
// their counts anew for each call.
class PaidCallsTest : public orgtest::OrgFixture {
 protected:
  PaidCallsTest() : client_(timeoutConfig()), repository_(client_), screen_(repository_) {
    // A balance above zero is needed for the payment sheet to be offered; with an empty wallet a
    // purchase goes to the gateway without asking, and the wallet cases would test the wrong path.
    panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", 5000000}}));
    panel_.onApi("GET", "/org", Answer::raw(200, orgtest::kSampleView, "application/json"));
    screen_.view = orgtest::sampleView();
  }

  ApiConfig timeoutConfig() const {
    // Called while client_ is being initialised, so it may use the base fixture's config() but no
    // member of this class.
    ApiConfig c = config();
    c.receiveTimeout = kReceiveTimeout;
    return c;
  }

  // A flow that pays by `method` and records the dialogs it shows.
  static PurchaseFlowUi flowUi(PaymentMethod method, std::shared_ptr<Shown> shown) {
    // The plan, tier and pre-order callbacks stay unset: the products bought here have no plans or
    // tiers to choose from.
    PurchaseFlowUi ui;
    ui.showLoadingDialog = [] { return [] {}; };
    ui.showPaymentMethodSheet = [method](std::int64_t, std::int64_t, std::string) -> Task<std::optional<PaymentMethod>> {
      co_return method;
    };
    ui.showInfoDialog = [shown](const std::string& text) { shown->push_back(text); };
    ui.openLink = [](std::string) -> Task<void> { co_return; };
    return ui;
  }

  Task<Shown> checkout(PaymentMethod method) {
    // Owned jointly by this coroutine and the flow's dialog callback, so the list stays valid
    // whichever of them ends last.
    auto shown = std::make_shared<Shown>();
    PurchaseFlow flow(flowUi(method, shown), PurchasesRepository(client_), WalletRepository(client_), notifiers());
    co_await flow.buyProduct(parseProduct(Json::parse(R"({"id": "p1", "name": "دستیار", "price": 450000})")), {});
    co_return *shown;
  }

  Task<Shown> renewal(PaymentMethod method) {
    auto shown = std::make_shared<Shown>();
    PurchaseFlow flow(flowUi(method, shown), PurchasesRepository(client_), WalletRepository(client_), notifiers());
    co_await flow.renewSubscription(parseSubscription(Json::parse(
        R"({"id": "s-7", "title": "اشتراک کاری", "renewPrice": 200000, "product": {"id": "p1", "name": "دستیار"}})")));
    co_return *shown;
  }

  Task<Shown> topUp() {
    WalletTopUpHost host;
    host.openLink = [](std::string) -> Task<void> { co_return; };
    WalletTopUp topUp(WalletRepository(client_), std::move(host), notifiers());
    co_await topUp.startWalletTopUp("200000");
    // The top-up reports through its error text rather than a dialog. Without an error the list is
    // empty, which fails the comparison with the expected text instead of passing unnoticed.
    co_return topUp.topUpError() ? Shown{*topUp.topUpError()} : Shown{};
  }

  Task<Shown> gift(const char* method) {
    GiftsShown screen;
    screen.method = method;
    // Declared before the flow that is given its token, so the screen counts as present until the
    // flow is destroyed.
    Lifetime mounted;
    GiftsFlowOptions options;
    options.bumpChangeCounter = [this] { notifiers().bumpChangeCounter(); };
    GiftsFlow flow(screen, mounted.token(), GiftsRepository(client_), options);
    GiftPlan plan;
    plan.id = "gp-1";
    plan.productName = "دستیار";
    plan.price = 450000;
    co_await flow.sendGift(plan, 1000000, GiftForm{"09123456789", "سارا", ""});
    co_return screen.shown;
  }

  Task<Shown> org(OrgAction request) {
    // screen_ serves every action in the run, so texts left from the previous one are dropped
    // first.
    screen_.snacks.clear();
    screen_.view->wallet = 9007199254740993;  // every wallet check passes
    co_await performOrgAction(repository_, screen_, std::move(request));
    co_return screen_.snacks;
  }

  // The run's notifiers: the organisation screen's, shared by every call.
  AppNotifiers& notifiers() { return screen_.notifiers; }

  ApiClient client_;
  OrgRepository repository_;
  orgtest::RecordingScreen screen_;
};

TEST(PaidCallRule, WhatReadsAsALostAnswer) {
  // Carries the same text as the "no answer" case, so only the neverSent flag can tell the two
  // apart.
  ApiError neverSent(kApiConnectionErrorText);
  neverSent.neverSent = true;
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool lost;
    const char* message;
  };
  // A lost answer comes with an empty message, and the calling screen supplies its own text; a
  // definite failure keeps its words. The status separates a refusal from a lost answer, 402
  // against 502, and an answer that cannot be read counts as lost since the payment may have been
  // made.
  const Case cases[] = {
      {"no answer", std::make_exception_ptr(ApiError(kApiConnectionErrorText)), true, ""},
      {"never sent", std::make_exception_ptr(neverSent), false, kApiConnectionErrorText},
      {"server failure", std::make_exception_ptr(ApiError("Bad gateway", 502)), true, ""},
      {"an answer that does not read", std::make_exception_ptr(std::runtime_error("expected an object")), true, ""},
      {"refused", std::make_exception_ptr(ApiError("موجودی کافی نیست.", 402)), false, "موجودی کافی نیست."},
      {"refusal read from a 2xx", std::make_exception_ptr(PanelAnswerError("اتصال به درگاه پرداخت ناموفق بود.")),
       false, "اتصال به درگاه پرداخت ناموفق بود."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PaidCallFailure outcome = classifyPaidCallFailure(c.failure);
    EXPECT_EQ(outcome.lostAnswer, c.lost);
    EXPECT_EQ(outcome.message, c.message);
  }
  // Cancellation is passed on rather than classified, so a cancelled call is not reported as a
  // payment that may have gone through.
  EXPECT_THROW(classifyPaidCallFailure(std::make_exception_ptr(Cancelled())), Cancelled);
}

TEST_F(PaidCallsTest, EveryPaidCallTellsALostAnswerAndReloads) {
  const OrgView v = orgtest::sampleView();
  const OrgAccount& active = v.accounts[0];
  struct Call {
    std::string name;
    const char* path;
    std::string lostText;
    std::function<Task<Shown>()> run;
  };
  const std::string purchaseLost = purchase_text::kLostAnswer;
  // The lambdas start a new call at each run, so an entry can be used once per loss.
  std::vector<Call> calls = {
      {"wallet checkout", "/purchases/checkout", purchaseLost, [&] { return checkout(PaymentMethod::wallet); }},
      {"gateway checkout", "/purchases/checkout", purchaseLost, [&] { return checkout(PaymentMethod::gateway); }},
      {"wallet renewal", "/purchases/renew", purchaseLost, [&] { return renewal(PaymentMethod::wallet); }},
      {"gateway renewal", "/purchases/renew", purchaseLost, [&] { return renewal(PaymentMethod::gateway); }},
      {"top-up", "/wallet/topup", kPaidCallLostAnswerText, [&] { return topUp(); }},
      {"wallet gift", "/gifts", gifts_text::kLostAnswer, [&] { return gift(GiftPaymentMethod::wallet); }},
      {"gateway gift", "/gifts", gifts_text::kLostAnswer, [&] { return gift(GiftPaymentMethod::gateway); }},
  };
  // renewAccountAction returns an optional; dereferencing it relies on the sample's first account
  // being renewable.
  const std::vector<std::pair<std::string, OrgAction>> actions = {
      {"apply", applyAction({{"name", "آریا"}})},
      {"accept invitation", respondAction(v.invites[0], true)},
      {"decline invitation", respondAction(v.invites[0], false)},
      {"leave", leaveAction(v.memberships[0])},
      {"invite", inviteAction({{"09121110009", std::nullopt}})},
      {"remove member", removeMemberAction(v.members[2])},
      {"rename member", renameMemberAction(v.members[1], "مریم")},
      {"set features", setFeaturesAction(v.members[1], {"images"}, false)},
      {"request account", requestAccountAction(v.plans[0], "فروش")},
      {"rename account", renameAccountAction(active, "فروش ۲")},
      {"auto-renew account", autoRenewAccountAction(active)},
      {"cancel request", cancelRequestAction(v.accounts[2])},
      {"renew account", *renewAccountAction(active)},
      {"add seat", addSeatAction(active, v.members[2])},
      {"extend seat", extendSeatAction(active, active.members[0])},
      {"auto-renew seat", autoRenewSeatAction(active.members[0])},
      {"revoke seat", revokeSeatAction(active.members[0])},
      {"restore seat", restoreSeatAction(active.members[1])},
  };
  // r is a copy that org receives by value, so the same action can be sent again for each loss.
  // With the seven calls above and eighteen actions, 25 calls meet four losses: 100 runs.
  for (const auto& [name, request] : actions) {
    calls.push_back({"organisation: " + name, "/org", org_texts::kNoAnswer, [&, r = request] { return org(r); }});
  }
  struct Loss {
    const char* name;
    Answer answer;
  };
  const Loss losses[] = {
      {"dropped after the panel took it", Answer::dropConnection()},
      {"no answer within the receive timeout", Answer::json(200, {{"ok", true}}).after(kLateAnswer)},
      {"a 2xx that does not read", Answer::raw(200, "<html>ok</html>", "text/html")},
      {"a server failure with a message", Answer::json(502, {{"error", "Bad gateway"}})},
  };
  for (const auto& call : calls) {
    for (const auto& loss : losses) {
      SCOPED_TRACE(call.name + ", " + loss.name);
      // Forgets the previous run's requests, so the count below belongs to this call alone.
      panel_.clearRequests();
      panel_.queueApi("POST", call.path, loss.answer);
      storetest::ChangeCount reloads{notifiers()};
      const Shown shown = runUntilComplete(call.run());
      std::size_t sent = 0;
      // Only POSTs count, because the organisation is also read with GET on the same /org path;
      // each match adds one.
      for (const auto& r : panel_.requestsTo(std::string("/api/app") + call.path)) sent += r.method == "POST";
      // More than one would mean an automatic retry, which could charge twice for an order the
      // panel had already taken.
      EXPECT_EQ(sent, 1u);
      EXPECT_EQ(shown, Shown{call.lostText});
      // A lost answer may hide a completed payment, so the other screens have to reload; more than
      // one bump is accepted.
      EXPECT_GE(reloads(), 1);
    }
  }
}

// The same calls refused by the panel (a 4xx) show its word and move nothing.
TEST_F(PaidCallsTest, ARefusalShowsThePanelsMessage) {
  // One string is both sent by the panel and expected on the screen, so rewording or wrapping it
  // would fail.
  const char* refusal = "موجودی کیف پول کافی نیست.";
  const Answer refused = Answer::json(402, {{"error", refusal}});
  struct Call {
    const char* name;
    const char* path;
    std::function<Task<Shown>()> run;
  };
  const Call calls[] = {
      {"wallet checkout", "/purchases/checkout", [&] { return checkout(PaymentMethod::wallet); }},
      {"gateway renewal", "/purchases/renew", [&] { return renewal(PaymentMethod::gateway); }},
      {"top-up", "/wallet/topup", [&] { return topUp(); }},
      {"wallet gift", "/gifts", [&] { return gift(GiftPaymentMethod::wallet); }},
      {"extend seat", "/org", [&] {
         // v is gone once the lambda returns, while the task ends later, so the action must carry
         // copies of what it needs.
         const OrgView v = orgtest::sampleView();
         return org(extendSeatAction(v.accounts[0], v.accounts[0].members[0]));
       }},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    panel_.queueApi("POST", call.path, refused);
    storetest::ChangeCount reloads{notifiers()};
    EXPECT_EQ(runUntilComplete(call.run()), Shown{refusal});
    EXPECT_EQ(reloads(), 0);
  }
}

// The same calls with the panel unreachable: the request never left, so the
// connection's failure shows as it is and nothing reloads. (An organisation
// action reloads the organisation first and, that failing too, says its
// answer is unknown: its own rule.)
TEST_F(PaidCallsTest, ACallThatNeverLeftShowsTheConnectionText) {
  struct Call {
    const char* name;
    std::function<Task<Shown>()> run;
  };
  const Call calls[] = {
      {"wallet checkout", [&] { return checkout(PaymentMethod::wallet); }},
      {"gateway checkout", [&] { return checkout(PaymentMethod::gateway); }},
      {"gateway renewal", [&] { return renewal(PaymentMethod::gateway); }},
      {"top-up", [&] { return topUp(); }},
      {"wallet gift", [&] { return gift(GiftPaymentMethod::wallet); }},
  };
  // Stopped once for the whole table, so the wallet lookup before a checkout fails too; exactly
  // one text is expected, which means that failure stays silent.
  panel_.stop();
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    storetest::ChangeCount reloads{notifiers()};
    EXPECT_EQ(runUntilComplete(call.run()), Shown{kApiConnectionErrorText});
    EXPECT_EQ(reloads(), 0);
  }
  panel_.start();
}

}  // namespace
}  // namespace talvero
