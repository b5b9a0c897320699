// The purchase flow against the demo panel's store: balances move, gateway
// orders settle through the gateway page, subscriptions appear.
#include <gtest/gtest.h>

#include <memory>

#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/store/purchase/purchase_flow.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/app/store/store_test_support.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel_tests/https_client.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using testsupport::DemoPanel;
using testsupport::waitFor;

// Joins the test panel, a logged-in client and a PurchaseFlow whose UI callbacks record instead of
// showing. Polls wait on the virtual clock, so a test decides when each round happens, while the
// requests themselves take real time.
class DemoStoreTest : public apitest::PanelFixture {
 protected:
  // The demo store is installed before the login, which it has to answer. The CA file lets
  // settleOrder's separate HTTPS client accept the panel's certificate.
  DemoStoreTest() : client_(config()), wallet_(client_) {
    demo_.install(panel_);
    storetest::loginToDemoPanel(client_, *settings_);
    caPath_ = (dir_ / "ca.pem").string();
    panel_.writeCaPem(caPath_);

    PurchaseFlowUi ui;
    ui.showLoadingDialog = [] { return CloseLoadingDialog([] {}); };
    // Reads method_ when the sheet is asked for, so a test can switch the payment method after the
    // flow was built.
    ui.showPaymentMethodSheet = [this](std::int64_t, std::int64_t, std::string) -> Task<std::optional<PaymentMethod>> {
      co_return method_;
    };
    // U+200C is removed here, so the expected texts below are written without it.
    ui.showInfoDialog = [this](const std::string& text) { infos_.push_back(storetest::withoutZwnj(text)); };
    ui.openLink = [this](std::string url) -> Task<void> {
      opened_.push_back(url);
      co_return;
    };
    flow_ = std::make_unique<PurchaseFlow>(std::move(ui), PurchasesRepository(client_), WalletRepository(client_), notifiers_,
                                           kOrderPollTimings);
  }
  ~DemoStoreTest() override {
    // A poll still waiting ends with its flow.
    flow_.reset();
    // Wakes the sleeping polls only after the flow is gone, so they finish instead of fetching
    // again while the fixture is being destroyed.
    clock_.advance(std::chrono::hours(24));
  }

  std::size_t orderFetches() const { return panel_.requestsTo("/api/app/purchases/me").size(); }
  // Moves the clock to the end of the poll's wait and waits until that
  // round's fetch was answered: the poll waits again or showed its outcome.
  void pollRound() {
    // The request log keeps growing within a test, hence the count taken before the clock moves.
    // The second wait passes at once if infos_ already holds a text, so callers clear it first;
    // otherwise it recognises the next wait by fastInterval and therefore fits only the poll's
    // fast rounds.
    const auto fetches = orderFetches();
    clock_.advance(clock_.untilNext());
    ASSERT_TRUE(waitFor([&] { return orderFetches() == fetches + 1; }));
    ASSERT_TRUE(waitFor([&] { return !infos_.empty() || clock_.untilNext() == kOrderPollTimings.fastInterval; }));
  }

  Product product(const std::string& id) {
    for (const auto& body : runUntilComplete(client_.apiGet("/products"))) {
      if (body["id"] == id) return parseProduct(body);
    }
    // Throws because gtest's ASSERT macros cannot be used in a function that returns a value.
    throw std::logic_error("no product " + id);
  }
  std::int64_t balance() { return runUntilComplete(wallet_.fetchWallet()).balance; }
  unsigned settleOrder(const std::string& paymentUrl, const std::string& outcome) {
    testsupport::HttpsClient browser(caPath_);
    EXPECT_EQ(browser.get(paymentUrl).status, 200u);
    // Takes everything after "order=" (six characters), so the id has to be the last parameter: a
    // URL ending in "?order=abc" gives "abc".
    const std::string order = paymentUrl.substr(paymentUrl.find("order=") + 6);
    return browser.get(panel_.origin() + "/demo-gateway/settle?order=" + order + "&outcome=" + outcome).status;
  }

  // Declared first so that it is destroyed last, after the flow whose polls wait on it.
  testsupport::VirtualClock clock_;
  ApiClient client_;
  WalletRepository wallet_;
  DemoPanel demo_;
  std::string caPath_;
  std::optional<PaymentMethod> method_ = PaymentMethod::wallet;
  std::vector<std::string> infos_;
  std::vector<std::string> opened_;
  AppNotifiers notifiers_;
  std::unique_ptr<PurchaseFlow> flow_;
};

TEST_F(DemoStoreTest, WalletPurchaseTakesTheMoneyAndAddsTheSubscription) {
  const auto before = balance();
  ASSERT_EQ(before, 250000);
  storetest::ChangeCount bumps{notifiers_};
  runUntilComplete(flow_->buyProduct(product("p-chat-backup"), {}));
  EXPECT_EQ(infos_, std::vector<std::string>{"پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅"});
  EXPECT_EQ(bumps(), 1);
  auto view = runUntilComplete(wallet_.fetchWallet());
  // 250000 - 90000 leaves 160000, which is less than the 380000 the assistant plan below costs.
  EXPECT_EQ(view.balance, before - 90000);
  EXPECT_EQ(view.transactions.at(0).amount, -90000);
  auto subscriptions = runUntilComplete(SubscriptionsRepository(client_).fetchMySubscriptions());
  EXPECT_EQ(subscriptions.back().product.id, "p-chat-backup");
  EXPECT_TRUE(subscriptions.back().isActive);

  // Too little left for another assistant plan: the panel's refusal.
  infos_.clear();
  runUntilComplete(flow_->buyProduct(product("p-code-helper"), {}));
  EXPECT_EQ(infos_, std::vector<std::string>{"موجودی کیف پول کافی نیست."});
  EXPECT_EQ(balance(), before - 90000);
}

TEST_F(DemoStoreTest, GatewayOrderSettlesThroughTheGatewayPage) {
  struct Case {
    const char* outcome;
    const char* text;
    std::int64_t balanceChange;
  };
  // The plan costs 380000: paid gives back 5 %, 380000 * 0.05 = 19000, and refunded puts the whole
  // price into the wallet although the money came through the gateway. The other two leave the
  // balance alone.
  const Case cases[] = {
      {"paid", "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅", 19000},  // 5 % cashback
      {"refunded", "پرداخت انجام شد و مبلغ به کیف پولت برگشت.", 380000},
      {"failed", "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمیگردد.", 0},
      {"canceled", "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمیگردد.", 0},
  };
  method_ = PaymentMethod::gateway;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    infos_.clear();
    opened_.clear();
    const auto before = balance();
    runUntilComplete(flow_->buyProduct(product("p-code-helper"), {}));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0].rfind(panel_.origin() + "/demo-gateway?order=", 0), 0u);
    for (int round = 0; round < 3; ++round) pollRound();
    EXPECT_TRUE(infos_.empty());  // pending until the page settles it
    EXPECT_EQ(settleOrder(opened_[0], c.outcome), 200u);
    pollRound();
    ASSERT_FALSE(infos_.empty());
    EXPECT_EQ(infos_, std::vector<std::string>{c.text});
    EXPECT_EQ(balance(), before + c.balanceChange);
    // A second settlement is turned down whatever the first outcome was, so a failed order cannot
    // become paid later.
    EXPECT_EQ(settleOrder(opened_[0], "paid"), 409u);  // settled once
  }
}

TEST_F(DemoStoreTest, RenewalIsRefusedForAWaitingSubscription) {
  method_ = PaymentMethod::gateway;
  auto subscriptions = runUntilComplete(SubscriptionsRepository(client_).fetchMySubscriptions());
  auto waiting = std::find_if(subscriptions.begin(), subscriptions.end(), [](const Subscription& s) { return isWaiting(s); });
  ASSERT_NE(waiting, subscriptions.end());
  runUntilComplete(flow_->renewSubscription(*waiting));
  ASSERT_EQ(infos_.size(), 1u);
  EXPECT_EQ(infos_[0], "این اشتراک هنوز در صف تخصیص است و تمدید نمیشود.");

  // The active one renews through the gateway and gains its days once paid.
  infos_.clear();
  // A snapshot from before the renewal; the last check compares it with a fresh fetch.
  const auto& active = subscriptions.front();
  ASSERT_TRUE(active.isActive);
  runUntilComplete(flow_->renewSubscription(active));
  // opened_ was not cleared, so a size of one also shows that the refused renewal opened no page.
  ASSERT_EQ(opened_.size(), 1u);
  // Settled before the poll's first fetch, so a single round brings the outcome.
  EXPECT_EQ(settleOrder(opened_[0], "paid"), 200u);
  pollRound();
  ASSERT_FALSE(infos_.empty());
  auto after = runUntilComplete(SubscriptionsRepository(client_).fetchMySubscriptions());
  EXPECT_EQ(after.front().daysRemaining, active.daysRemaining + active.product.durationDays);
}

}  // namespace
}  // namespace talvero
