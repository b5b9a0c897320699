// Gifts between the two demo accounts in the real program (demo flavour),
// as a user goes through them: the first account logs in with its SMS code,
// completes its profile, funds its wallet by cancelling a waiting gift, and
// sends a gift from the wallet to the second account's number; its invoices,
// payments and wallet history list the purchase. After a logout the second account logs in,
// follows the pending-gift banner, activates the gift, and finds its
// subscription in "اشتراک من". Screenshots of the gifts, invoices and
// payments pages in light and dark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::Node;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

constexpr const char* kFirstName = "مینا";
constexpr const char* kLastName = "رحیمی";
constexpr const char* kMessage = "تولدت مبارک!";
constexpr const char* kProduct = "دستیار برنامه\u200cنویسی";  // the gift plan gp-code-30
// The demo panel numbers its first new gift 7000, then its payment 7001 and
// its order "o-7002-g-7000".
constexpr const char* kInvoiceNumber = "#O7002G70";

class GiftsE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  // Persian text typed through the Persian (ir) keyboard layout of the
  // test's display: its letters have keys there, so xdotool presses them
  // without rebinding a spare key for each letter (which can drop letters).
  void fillPersian(const Node& field, const std::string& text) {
    const std::string display = g_getenv("DISPLAY");
    ASSERT_EQ(std::system(("setxkbmap -display " + display + " ir").c_str()), 0);
    fill(field, text);
    ASSERT_EQ(std::system(("setxkbmap -display " + display + " us").c_str()), 0);
  }

  // The section through the rail; its page shows the label.
  void openSection(const std::string& section, const std::string& shownLabel) {
    ASSERT_NO_FATAL_FAILURE(pressItem(section));
    ASSERT_TRUE(waitFor("label", shownLabel, 0, 20000)) << section;
  }

  // The POST /gifts requests of one action.
  std::vector<RecordedRequest> giftActions(const FakePanel& panel, const std::string& action) {
    std::vector<RecordedRequest> out;
    for (auto& r : requestsOf(panel, "POST", "/gifts")) {
      if (r.json().value("action", "") == action) out.push_back(r);
    }
    return out;
  }
};

TEST_F(GiftsE2eTest, AWalletGiftFromTheFirstAccountIsActivatedByTheSecond) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 1000));

  // The first account: SMS code, then its profile in Persian.
  ASSERT_NO_FATAL_FAILURE(logInWithCode(DemoPanel::kDemoPhone, demo.options().smsCode));
  ASSERT_TRUE(waitFor("label", "تکمیل پروفایل", 0, 20000));
  fillPersian(ui_->find("text", "", 0), kFirstName);
  fillPersian(ui_->find("text", "", 1), kLastName);
  fill(ui_->find("text", "", 2), "mina_r");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));
  ASSERT_TRUE(sectionItem("هدیه", 20000));
  ASSERT_NO_FATAL_FAILURE(dismissUpdateOffer());

  // The gifts page: the sample gifts, the plans, and the sender's name
  // taken from the profile.
  ASSERT_NO_FATAL_FAILURE(openSection("هدیه", "هدیه بده"));
  const std::string fullName = std::string(kFirstName) + " " + kLastName;
  EXPECT_TRUE(waitFor("label", "سارا برای شما هدیه فرستاده"));
  Node fromName = waitFor("text", "", 1);
  EXPECT_TRUE(spinUntil([&] { return ui_->refresh(fromName).text == fullName; }, 5000))
      << "the sender's name field reads '" << ui_->refresh(fromName).text << "'";

  // 250,000 toman cannot pay any plan: cancelling the waiting gift to
  // 09351112233 puts its 450,000 back into the wallet.
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "لغو", 0));
  ASSERT_TRUE(waitFor("label", "۴۵۰٬۰۰۰ تومان به کیف پول شما برمی\u200cگردد و گیرنده دیگر نمی\u200cتواند هدیه را فعال کند."));
  ASSERT_NO_FATAL_FAILURE(press("push button", "لغو هدیه"));
  ASSERT_TRUE(waitFor("label", "هدیه لغو شد و مبلغ به کیف پولتان برگشت.", 0, 20000));
  auto cancels = giftActions(panel, "cancel");
  ASSERT_EQ(cancels.size(), 1u);
  EXPECT_EQ(cancels[0].json().value("giftId", ""), "g-5001");

  EXPECT_TRUE(seek("label", "سابقهٔ هدیه\u200cها"));
  shot("e2e-gifts-history-light");

  // The gift: the plan, the recipient's number and a message; paid from the wallet.
  ASSERT_NO_FATAL_FAILURE(scrollToTop());
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", kProduct));
  ASSERT_TRUE(waitFor("push button", "پرداخت ۳۸۰٬۰۰۰ تومان")) << "the tapped plan is not selected";
  fill(ui_->find("text", "", 0), DemoPanel::kFullPhone);
  fillPersian(ui_->find("text", "", 2), kMessage);
  const Node railWallet = ui_->find("push button", "کیف پول");
  ASSERT_NO_FATAL_FAILURE(pressShown("push button", "پرداخت ۳۸۰٬۰۰۰ تومان"));
  ASSERT_TRUE(waitFor("label", std::string("هدیهٔ ") + kProduct));
  const Node walletOption = findElsewhere("push button", "کیف پول", railWallet, 10000);
  ASSERT_TRUE(walletOption) << "no wallet option in the method sheet";
  shot("e2e-gifts-method-sheet-light");
  ASSERT_TRUE(ui_->click(walletOption));

  ASSERT_TRUE(waitFor("label", "هدیه فرستاده شد.", 0, 20000));
  auto buys = giftActions(panel, "buy");
  ASSERT_EQ(buys.size(), 1u);
  EXPECT_EQ(buys[0].json().dump(),
            nlohmann::ordered_json({{"action", "buy"},
                            {"planId", "gp-code-30"},
                            {"phone", DemoPanel::kFullPhone},
                            {"fromName", fullName},
                            {"message", kMessage},
                            {"method", "wallet"},
                            {"price", 380000}})
                .dump());
  // The history holds the gift; the form keeps only the sender's name.
  EXPECT_TRUE(seek("label", std::string(kProduct) + " برای " + DemoPanel::kFullPhone));
  EXPECT_TRUE(spinUntil([&] { return ui_->find("text", "", 0).text.empty() && ui_->find("text", "", 2).text.empty(); },
                        5000))
      << "the phone and the message stay";
  EXPECT_EQ(ui_->find("text", "", 1).text, fullName);
  ASSERT_NO_FATAL_FAILURE(scrollToTop());
  shot("e2e-gifts-light");

  // Invoices and payments list the purchase.
  ASSERT_NO_FATAL_FAILURE(openSection("فاکتورها", kInvoiceNumber));
  EXPECT_TRUE(ui_->showsText("سابقهٔ خریدها و وضعیت پرداخت هرکدام."));
  shot("e2e-invoices-light");
  ASSERT_NO_FATAL_FAILURE(openSection("پرداخت\u200cها", "تراکنش\u200cهای ثبت\u200cشده روی حساب شما."));
  // The sample's two successful payments and the gift's.
  EXPECT_TRUE(waitFor("label", "موفق", 2)) << "the gift's payment is not listed";
  Node first = waitFor("label", kProduct, 0);
  bool walletRow = false;
  for (int i = 0; i < 4 && !walletRow; ++i) {
    Node method = ui_->find("label", "کیف پول", i);
    walletRow = method && method.rect.y > first.rect.y && method.rect.y - first.rect.y < 60;
  }
  EXPECT_TRUE(walletRow) << "the first payment is not the wallet payment of the gift";
  shot("e2e-payments-light");
  // The wallet's history holds the payment and the refund before it.
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  EXPECT_TRUE(seek("label", std::string("خرید هدیهٔ ") + kProduct));
  EXPECT_TRUE(seek("label", "موجودی: ۳۲۰٬۰۰۰"));
  EXPECT_TRUE(seek("label", "موجودی: ۷۰۰٬۰۰۰"));

  // The three pages in dark.
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  ASSERT_NO_FATAL_FAILURE(openSection("پرداخت\u200cها", "تراکنش\u200cهای ثبت\u200cشده روی حساب شما."));
  shot("e2e-payments-dark");
  ASSERT_NO_FATAL_FAILURE(openSection("فاکتورها", kInvoiceNumber));
  shot("e2e-invoices-dark");
  ASSERT_NO_FATAL_FAILURE(openSection("هدیه", "هدیه بده"));
  ASSERT_NO_FATAL_FAILURE(scrollToTop());
  shot("e2e-gifts-dark");

  // Logout; the second account logs in with its password and frees a device.
  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج"));
  ASSERT_TRUE(awaitRequest(panel, "POST", "/auth/logout"));
  ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo.options().password));

  // "اشتراک من" shows the waiting gift's banner; it leads to the gift.
  ASSERT_TRUE(waitFor("push button", "یک هدیه دارید", 0, 20000));
  ASSERT_TRUE(waitFor("label", "دستیار هوشمند پلاس"));
  EXPECT_FALSE(ui_->showsText(kProduct)) << "a subscription before the activation";
  ASSERT_NO_FATAL_FAILURE(press("push button", "یک هدیه دارید"));
  ASSERT_TRUE(waitFor("label", fullName + " برای شما هدیه فرستاده", 0, 20000));
  EXPECT_TRUE(ui_->showsText(std::string(kProduct) + " · ۳۰ روز"));
  EXPECT_TRUE(ui_->showsText(std::string("«") + kMessage + "»"));
  EXPECT_FALSE(ui_->find("push button", "اضافه به اشتراک فعلی")) << "no current subscription to extend";
  shot("e2e-gifts-received-dark");
  ASSERT_NO_FATAL_FAILURE(press("push button", "فعال\u200cسازی"));
  ASSERT_TRUE(waitFor("label", std::string(kProduct) + " برای ۳۰ روز فعال می\u200cشود و زمانش از همین حالا شروع می\u200cشود."));
  ASSERT_NO_FATAL_FAILURE(press("push button", "تأیید"));
  ASSERT_TRUE(waitFor("label", "هدیه فعال شد؛ از «اشتراک من» وارد شوید.", 0, 20000));
  auto claims = giftActions(panel, "claim");
  ASSERT_EQ(claims.size(), 1u);
  EXPECT_EQ(claims[0].json().value("mode", ""), "new");
  EXPECT_EQ(claims[0].json().value("giftId", ""), "g-7000");
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("label", fullName + " برای شما هدیه فرستاده"); }, 10000))
      << "the activated gift still waits";
  EXPECT_TRUE(seek("label", std::string(kProduct) + " از " + fullName));
  EXPECT_TRUE(seek("label", "هدیه گرفتید"));
  shot("e2e-gifts-claimed-dark");

  // The subscription it brings, and no banner any more.
  ASSERT_NO_FATAL_FAILURE(press("push button", "اشتراک من"));
  ASSERT_TRUE(waitFor("label", kProduct, 0, 20000)) << "the gift's subscription is not in my subscriptions";
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("push button", "یک هدیه دارید"); }, 10000)) << "the gift banner stays";
  shot("e2e-gifts-subscription-dark");
}

}  // namespace
