/*
 * Runs the gifts repository against the demo panel, signed in as one account and then another, so
 * that a gift can be followed from its buyer to its receiver. Both accounts share one client and
 * one repository: loginAs only replaces the saved access token, and what is fetched next belongs
 * to the new account. Purchases, cancels and claims change the demo panel's state, so within a
 * test each step builds on the balance and gift status left by the steps before it. Gateway
 * payment is played by calling the payment page's path directly.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/core/format/persian_format.h"
#include "app/store/gifts/gift_look.h"
#include "app/store/gifts/gifts_repository.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/demo_panel_gifts.h"
#include "tests/support/panel/demo_panel_store.h"

namespace talvero {
namespace {

using testsupport::DemoPanel;

// The demo panel's gifts through the repository, as each demo account.
class GiftsDemoTest : public apitest::PanelFixture {
 protected:
  // Members are built in declaration order, so client_ exists before repository_ takes it, and
  // demo_ is ready when the body installs its answers on panel_.
  GiftsDemoTest() : client_(config()), repository_(client_) { demo_.install(panel_); }

  // Signs in with the password and stores the token that later calls use. The device key is
  // derived from the phone, so the two accounts register different devices. When the account has
  // no free device slot, the first answer carries a pending token instead of a session, and
  // freeing a device with that token yields the access token.
  void loginAs(const std::string& phone) {
    auto login = runUntilComplete(client_.apiPost(
        "/auth/password-login", JsonBody{{"phone", phone}, {"password", "demo1234"}, {"devicePublicKey", "k-" + phone}}));
    if (login.value("needDeviceSlot", false)) {  // the full account: free its first device
      login = runUntilComplete(client_.apiPost("/auth/free-device",
                                               JsonBody{{"deviceId", login["devices"][0]["id"]}},
                                               login["pendingToken"].get<std::string>()));
    }
    runUntilComplete(settings_->saveAccessToken(login["accessToken"].get<std::string>()));
  }

  std::int64_t inboxGifts() {
    return runUntilComplete(client_.apiGet("/inbox"))["gifts"].get<std::int64_t>();
  }

  // The pointer points into `overview`, so it is valid only as long as that object lives; null
  // means the gift was not received.
  const Gift* receivedById(const GiftsOverview& overview, const std::string& id) {
    for (const auto& gift : overview.received) {
      if (gift.id == id) return &gift;
    }
    return nullptr;
  }

  DemoPanel demo_;
  ApiClient client_;
  GiftsRepository repository_;
};

TEST_F(GiftsDemoTest, SampleRowsHoldEveryState) {
  loginAs(DemoPanel::kDemoPhone);
  GiftsOverview overview = runUntilComplete(repository_.fetchGifts());
  EXPECT_EQ(overview.wallet, testsupport::kDemoStoreWallet);
  EXPECT_EQ(overview.plans.size(), 4u);
  auto pending = pendingReceivedGifts(overview);
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].message, "تولدت مبارک! امیدوارم به کارت بیاید.");
  EXPECT_TRUE(pending[0].canExtend);
  EXPECT_TRUE(pending[0].claimBy);
  EXPECT_EQ(pending[1].message, "");
  EXPECT_FALSE(pending[1].canExtend);
  EXPECT_FALSE(pending[1].claimBy);
  EXPECT_EQ(inboxGifts(), 2);

  std::set<std::string> pills;
  for (const auto& gift : overview.sent) pills.insert(sentGiftRow(gift).pill.text);
  EXPECT_EQ(pills.size(), 5u);  // waiting with and without a deadline, activated, expired, cancelled
  EXPECT_EQ(giftHistory(overview).claimed.size(), 1u);
}

TEST_F(GiftsDemoTest, AWalletGiftToTheSecondAccountIsClaimedThere) {
  loginAs(DemoPanel::kDemoPhone);
  // The own number, a short number and a stale price are refused by the panel.
  auto own = apitest::errorOf(repository_.buyGift("gp-code-30", "۰۹۱۲۱۲۳۴۵۶۷", "من", "", "wallet", 380000));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->status, 422);
  EXPECT_EQ(own->message, "نمی\u200cتوانید برای شمارهٔ خودتان هدیه بخرید.");
  // Differs from the purchase below only in the price sent: 300000 against the plan's 380000 gives
  // 409, while the right price gets as far as the balance and gives 402.
  auto stale = apitest::errorOf(repository_.buyGift("gp-code-30", DemoPanel::kFullPhone, "من", "", "wallet", 300000));
  ASSERT_TRUE(stale);
  EXPECT_EQ(stale->status, 409);
  auto poor = apitest::errorOf(repository_.buyGift("gp-code-30", DemoPanel::kFullPhone, "من", "", "wallet", 380000));
  ASSERT_TRUE(poor);
  EXPECT_EQ(poor->status, 402);

  // The cancelled gift's price funds the wallet, the store's one.
  runUntilComplete(repository_.postGiftCancel("g-5001"));
  auto bought = runUntilComplete(repository_.buyGift("gp-code-30", "0912 765 4321", "مینا", "مبارک", "wallet", 380000));
  EXPECT_FALSE(bought.paymentUrl);
  GiftsOverview mine = runUntilComplete(repository_.fetchGifts());
  // The cancel returns 450000 and the purchase takes 380000, so the wallet ends 70000 above its
  // starting balance.
  const long long left = testsupport::kDemoStoreWallet + 450000 - 380000;
  EXPECT_EQ(mine.wallet, left);
  auto wallet = runUntilComplete(client_.apiGet("/wallet"));
  EXPECT_EQ(wallet["balance"], left);
  // Transactions come newest first: the purchase at index 0, the refund before it at index 1.
  EXPECT_EQ(wallet["transactions"][0]["amount"], -380000);
  EXPECT_EQ(wallet["transactions"][0]["balanceAfter"], left);
  EXPECT_EQ(wallet["transactions"][1]["amount"], 450000);
  ASSERT_TRUE(mine.sentGiftById(bought.giftId));
  EXPECT_EQ(mine.sentGiftById(bought.giftId)->status, GiftStatus::sent);

  loginAs(DemoPanel::kFullPhone);
  EXPECT_EQ(inboxGifts(), 1);
  GiftsOverview theirs = runUntilComplete(repository_.fetchGifts());
  EXPECT_EQ(theirs.myName, "سارا محمدی");
  const Gift* received = receivedById(theirs, bought.giftId);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->fromName, "مینا");
  EXPECT_FALSE(received->canExtend);  // no current code-helper subscription
  // A refused extension leaves the gift unclaimed, which is why the same gift can be activated as
  // a new subscription right after.
  EXPECT_EQ(apitest::errorOf(repository_.postGiftClaim(bought.giftId, true))->status, 409);
  EXPECT_EQ(runUntilComplete(repository_.postGiftClaim(bought.giftId, false)), "active");
  EXPECT_EQ(inboxGifts(), 0);
  // The activated gift is a subscription of its own, after the two the
  // account holds.
  auto subscriptions = runUntilComplete(client_.apiGet("/subscriptions/me"));
  // An assertion rather than an expectation, because index 2 is read below.
  ASSERT_EQ(subscriptions.size(), 3u);
  EXPECT_EQ(subscriptions[2]["product"]["name"], "دستیار برنامه\u200cنویسی");
  EXPECT_EQ(subscriptions[2]["isActive"], true);
  EXPECT_EQ(subscriptions[2]["daysRemaining"], 30);
  EXPECT_EQ(apitest::errorOf(repository_.postGiftClaim(bought.giftId, false))->status, 409);

  // Once activated the sender can no longer cancel it.
  loginAs(DemoPanel::kDemoPhone);
  EXPECT_EQ(apitest::errorOf(repository_.postGiftCancel(bought.giftId))->status, 409);
  EXPECT_EQ(runUntilComplete(repository_.fetchGifts()).sentGiftById(bought.giftId)->status, GiftStatus::claimed);
}

TEST_F(GiftsDemoTest, CancelReturnsThePriceAndTheGatewayPagePays) {
  loginAs(DemoPanel::kDemoPhone);
  runUntilComplete(repository_.postGiftCancel("g-5001"));
  GiftsOverview overview = runUntilComplete(repository_.fetchGifts());
  EXPECT_EQ(overview.wallet, testsupport::kDemoStoreWallet + 450000);
  EXPECT_EQ(runUntilComplete(client_.apiGet("/wallet"))["balance"], testsupport::kDemoStoreWallet + 450000);
  EXPECT_EQ(sentGiftRow(*overview.sentGiftById("g-5001")).pill.text, "لغو شد؛ مبلغ برگشت");

  auto bought = runUntilComplete(repository_.buyGift("gp-assistant-30", "09351234567", "مینا", "", "gateway", 450000));
  ASSERT_TRUE(bought.paymentUrl);
  // rfind with position 0 can match only at the start, so a result of 0 means the address begins
  // with https.
  EXPECT_EQ(bought.paymentUrl->rfind("https://", 0), 0u);
  EXPECT_FALSE(runUntilComplete(repository_.fetchGifts()).sentGiftById(bought.giftId));  // not paid yet

  // Keeps the part of the payment address from /pay/ onward; the query is cut off below and the
  // gift id passed as a parameter instead.
  const std::string path = bought.paymentUrl->substr(bought.paymentUrl->find("/pay/"));
  ApiConfig pageConfig = config();
  // The payment page sits at the panel's origin and not under the API's base path, so it needs a
  // client of its own.
  pageConfig.baseUrl = panel_.origin();
  ApiClient page(pageConfig);
  runUntilComplete(page.apiGet(path.substr(0, path.find('?')), {{"id", bought.giftId}}));
  EXPECT_EQ(runUntilComplete(repository_.fetchGifts()).sentGiftById(bought.giftId)->status, GiftStatus::sent);
  auto payments = runUntilComplete(client_.apiGet("/payments"));
  EXPECT_EQ(payments[0]["method"], "gateway");
  EXPECT_EQ(payments[0]["status"], "success");
  auto orders = runUntilComplete(client_.apiGet("/purchases/me", {{"id", payments[0]["id"].get<std::string>()}}));
  EXPECT_TRUE(orders.empty());  // a payment id is no order id
  EXPECT_EQ(runUntilComplete(client_.apiGet("/purchases/me"))[0]["delivery"], "gift");
}

}  // namespace
}  // namespace talvero
