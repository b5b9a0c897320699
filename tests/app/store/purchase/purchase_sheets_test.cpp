/*
 * Pins the exact Persian wording and the enabled or selectable flags of the purchase sheets
 * without opening a window. Products and subscriptions are parsed from inline JSON, then handed to
 * functions that return the sheet, picker, confirmation or title to compare. The tests share no
 * state, so they can run in any order. Results wrapped in withoutZwnj() are compared with literals
 * written without zero-width non-joiners.
 */
#include <gtest/gtest.h>

#include "app/store/purchase/purchase_sheets.h"
#include "tests/app/store/store_test_support.h"

namespace talvero {
namespace {

using storetest::withoutZwnj;
using Json = nlohmann::json;

TEST(PurchaseSheets, PaymentMethodRows) {
  struct Case {
    std::int64_t balance;
    bool walletEnabled;
    const char* walletSubtitle;
  };
  // The price is 450000 in each case: 100000 falls short, 450000 covers it and leaves 0, and
  // 1000000 leaves 550000. The middle case guards the boundary, where a balance equal to the price
  // must count as enough.
  const Case cases[] = {
      {100000, false, "موجودی: ۱۰۰٬۰۰۰ تومان — کافی نیست؛ از بخش «کیف پول» شارژ کنید"},
      {450000, true, "موجودی: ۴۵۰٬۰۰۰ تومان — پس از پرداخت: ۰ تومان"},
      {1000000, true, "موجودی: ۱٬۰۰۰٬۰۰۰ تومان — پس از پرداخت: ۵۵۰٬۰۰۰ تومان"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.balance);
    auto sheet = paymentMethodSheet(450000, c.balance, "خرید دستیار");
    EXPECT_EQ(sheet.title, "خرید دستیار");
    EXPECT_EQ(sheet.subtitle, "مبلغ قابل پرداخت: ۴۵۰٬۰۰۰ تومان");
    EXPECT_EQ(sheet.gateway.title, "درگاه پرداخت");
    EXPECT_EQ(sheet.gateway.subtitle, "پرداخت اینترنتی با کارت بانکی");
    EXPECT_TRUE(sheet.gateway.enabled);
    EXPECT_EQ(sheet.wallet.title, "کیف پول");
    EXPECT_EQ(sheet.wallet.enabled, c.walletEnabled);
    EXPECT_EQ(sheet.wallet.subtitle, c.walletSubtitle);
  }
  EXPECT_STREQ(paymentMethodText(PaymentMethod::wallet), "wallet");
  EXPECT_STREQ(paymentMethodText(PaymentMethod::gateway), "gateway");
}

TEST(PurchaseSheets, PickersAndThePreorderConfirmation) {
  // Tier a has no durationDays and is expected to show 30 days, with the spaces around its tagline
  // trimmed. Tier b has a list price equal to its price, so nothing may be struck out.
  Product product = parseProduct(Json::parse(R"({"id": "p", "name": "استودیو", "price": 1,
    "plans": [{"days": 30, "price": 1250000}, {"days": 90, "price": 3000000}],
    "tiers": [{"id": "a", "title": "", "price": 300000, "listPrice": 350000, "tagline": "  روزمره "},
              {"id": "b", "title": "ویژه", "price": 800000, "listPrice": 800000, "preorder": true, "durationDays": 60},
              {"id": "c", "title": "تیمی", "price": 900000, "comingSoon": true}]})"));
  auto plans = planPicker(product);
  EXPECT_EQ(plans.title, "انتخاب پکیج استودیو");
  EXPECT_EQ(plans.subtitle, "مدت اشتراک را انتخاب کنید.");
  ASSERT_EQ(plans.options.size(), 2u);
  EXPECT_EQ(plans.options[1].title, "۹۰ روزه");
  EXPECT_EQ(plans.options[1].subtitle, "۹۰ روز");
  EXPECT_EQ(plans.options[0].trailing, "۱٬۲۵۰٬۰۰۰ تومان");

  // An id in the second argument marks that tier as waiting: b shows the waiting text in place of
  // its price and can't be selected.
  auto tiers = tierPicker(product, {"b"});
  EXPECT_EQ(tiers.title, "انتخاب پلن استودیو");
  EXPECT_EQ(tiers.subtitle, "پلن موردنظرتان را انتخاب کنید.");
  ASSERT_EQ(tiers.options.size(), 3u);
  EXPECT_EQ(tiers.options[0].title, "استودیو");  // an empty title shows the product's name
  EXPECT_EQ(tiers.options[0].subtitle, "۳۰ روز · روزمره");
  EXPECT_EQ(tiers.options[0].trailing, "۳۰۰٬۰۰۰ تومان");
  EXPECT_EQ(tiers.options[0].struckListPrice, "۳۵۰٬۰۰۰");
  EXPECT_TRUE(tiers.options[0].selectable);
  EXPECT_EQ(withoutZwnj(tiers.options[1].subtitle), "۶۰ روز · پیشخرید");
  EXPECT_EQ(tiers.options[1].trailing, "در انتظار");
  EXPECT_FALSE(tiers.options[1].selectable);
  EXPECT_EQ(tiers.options[2].trailing, "بزودی");
  EXPECT_FALSE(tiers.options[2].selectable);
  EXPECT_EQ(tierPicker(product, {}).options[1].struckListPrice, std::nullopt);  // not above the price

  // The sentence comes in three parts so that the middle one can be bold. The first ends with a
  // space and the last starts with its comma, so plain joining gives correct spacing.
  auto confirm = preorderConfirmation(product.tiers[1]);
  EXPECT_EQ(withoutZwnj(confirm.text),
            "ویژه پیشخرید است. پس از پرداخت، اکانت بلافاصله تحویل داده نمیشود؛ ابتدا اکانت توسط ما تست و تایید "
            "میشود و سپس به شما اختصاص مییابد. ");
  EXPECT_EQ(withoutZwnj(confirm.bold), "۶۰ روز اشتراک از لحظهی تخصیص شروع میشود");
  EXPECT_EQ(withoutZwnj(confirm.tail), "، نه از لحظهی پرداخت.");
}

TEST(PurchaseSheets, TitlesAndResultTexts) {
  EXPECT_EQ(withoutZwnj(purchaseTitle(true, "ویژه")), "پیشخرید ویژه");
  EXPECT_EQ(purchaseTitle(false, "دستیار"), "خرید دستیار");
  // A title of spaces alone counts as missing, so the product's name is used.
  auto subscription = parseSubscription(Json::parse(R"({"id": "s", "title": "   ", "product": {"id": "p", "name": "دستیار"}})"));
  EXPECT_EQ(renewalTitle(subscription), "تمدید دستیار");
  EXPECT_EQ(purchaseSuccessText(std::string("something")), "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅");
}

}  // namespace
}  // namespace talvero
