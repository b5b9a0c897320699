/*
 * Checks the rules that decide what a product card shows and what a buy leads to. JSON is parsed
 * into products and subscriptions, productHoldings() condenses these into active counts and
 * waiting tiers, and the action, pill, section and purchase rules build on that result. The rules
 * are plain functions without a panel or a window. Where a presale matters the tests pass the time
 * in, so that results do not depend on the clock.
 */
#include <gtest/gtest.h>

#include "app/store/products/product_rules.h"
#include "app/store/products/products_texts.h"
#include "tests/app/store/store_test_support.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using storetest::withoutZwnj;
using Json = nlohmann::json;

Product productOf(const char* json) { return parseProduct(Json::parse(json)); }
Subscription subscriptionOf(const char* json) { return parseSubscription(Json::parse(json)); }

// The tiers are chosen so that rules disagree visibly. t-c is the cheapest but coming soon, so the
// price starts from t-b's 250000. t-b is also the default and has 60 days of its own against the
// product's 30.
const char* kTiered = R"({"id": "p3", "name": "استودیو", "price": 300000, "durationDays": 30, "tiers": [
  {"id": "t-a", "title": "پایه", "price": 300000},
  {"id": "t-b", "title": "ویژه", "price": 250000, "isDefault": true, "durationDays": 60},
  {"id": "t-c", "title": "تیمی", "price": 100000, "comingSoon": true}]})";

// Parts of a second are dropped, so 59.999 s still reads 59, and anything below zero reads as
// zero. Whole days are split off only from 24 hours on: 23:59:59 has no day part, while one second
// more than 25 hours and a minute gives one day and 01:01:01.
TEST(PresaleCountdown, TextTable) {
  const std::pair<std::chrono::microseconds, const char*> cases[] = {
      {24h + 1h + 1min + 1s, "۱ روز و ۰۱:۰۱:۰۱"},
      {59s, "۰۰:۰۰:۵۹"},
      {59s + 999ms, "۰۰:۰۰:۵۹"},
      {0s, "۰۰:۰۰:۰۰"},
      {-5s, "۰۰:۰۰:۰۰"},
      {-1us, "۰۰:۰۰:۰۰"},
      {23h + 59min + 59s, "۲۳:۵۹:۵۹"},
      {std::chrono::hours(24 * 1200) + 10h, "۱٬۲۰۰ روز و ۱۰:۰۰:۰۰"},
  };
  for (const auto& [remaining, text] : cases) EXPECT_EQ(formatCountdown(remaining), text);
}

// The end itself no longer belongs to the presale; one microsecond earlier still does.
TEST(PresaleCountdown, RunningIsStrictlyBeforeTheEnd) {
  auto product = productOf(R"({"id": "p", "name": "n", "presaleUntil": "2030-01-01T00:00:00Z"})");
  const DateTime end = *product.presaleUntil;
  EXPECT_TRUE(isPresaleRunning(product, end - 1us));
  EXPECT_FALSE(isPresaleRunning(product, end));
  EXPECT_EQ(presaleRemaining(product, end - 90s), std::chrono::microseconds(90s));
  // The remaining time is not held at zero after the end; a negative value comes back, which
  // formatCountdown() shows as zero.
  EXPECT_LT(*presaleRemaining(product, end + 1s), 0us);
  EXPECT_FALSE(isPresaleRunning(productOf(R"({"id": "p", "name": "n"})")));
  // Without an end date there is no remaining time at all, which differs from a remaining time of
  // zero.
  EXPECT_EQ(presaleRemaining(productOf(R"({"id": "p", "name": "n"})")), std::nullopt);
}

TEST(ProductHoldings, ActiveAndWaitingSubscriptions) {
  std::vector<Product> products{productOf(kTiered), productOf(R"({"id": "p4", "name": "بی پیش‌فرض",
      "tiers": [{"id": "x"}, {"id": "y"}]})")};
  // s1 is active and waiting at once, s2 names its tier, s3 names none, s4 belongs to a product
  // without a default tier, and s5 has expired.
  std::vector<Subscription> subscriptions{
      subscriptionOf(R"({"id": "s1", "isActive": true, "status": "waiting", "product": {"id": "p3", "name": "n"}})"),
      subscriptionOf(R"({"id": "s2", "status": "waiting", "planId": "t-a", "product": {"id": "p3", "name": "n"}})"),
      subscriptionOf(R"({"id": "s3", "status": "waiting", "product": {"id": "p3", "name": "n"}})"),
      subscriptionOf(R"({"id": "s4", "status": "waiting", "product": {"id": "p4", "name": "n"}})"),
      subscriptionOf(R"({"id": "s5", "status": "expired", "product": {"id": "p5", "name": "n"}})"),
  };
  auto h = productHoldings(products, subscriptions);
  EXPECT_EQ(activeCountOf(h, "p3"), 1);  // active although its status says waiting
  ASSERT_NE(waitingSubscriptionOf(h, "p3"), nullptr);
  EXPECT_EQ(waitingSubscriptionOf(h, "p3")->id, "s2");  // the first waiting one
  // s2 adds t-a by its planId and s3 falls back to the default t-b. s1 adds nothing, since being
  // active outweighs its waiting status.
  EXPECT_EQ(h.waitingTierIds["p3"], (std::set<std::string>{"t-a", "t-b"}));  // planId; else the default tier
  EXPECT_EQ(h.waitingTierIds.count("p4"), 0u);                             // no default tier: none marked
  EXPECT_TRUE(hasSubscription(h, "p4"));
  // An expired subscription does not count as holding the product, and so, below, it does not lead
  // to a review offer either.
  EXPECT_FALSE(hasSubscription(h, "p5"));
  EXPECT_TRUE(offersReview(h, {}, "p4"));
  // An id in the second argument withdraws the offer, although the subscription is still there.
  EXPECT_FALSE(offersReview(h, {"p4"}, "p4"));
  EXPECT_FALSE(offersReview(h, {}, "p5"));
  // A tiered product with a waiting tier still has another to buy.
  EXPECT_EQ(productAction(products[1], waitingSubscriptionOf(h, "p4"), 0, cardWaitingTierIds(products[1], h)).label,
            products_text::kBuyOtherTier);
  // One tier counts as no tiers: its waiting ids are not used.
  Product oneTier = productOf(R"({"id": "p3", "name": "n", "tiers": [{"id": "t-a"}]})");
  // The holdings do list t-a and t-b as waiting for p3, but with a single tier they are ignored,
  // so an empty set comes back.
  EXPECT_TRUE(cardWaitingTierIds(oneTier, h).empty());
}

// A held product that is coming soon moves to the main section, after "a" as in the input, so that
// its owner still finds it. It remains impossible to buy: its action is disabled and its pill
// unchanged.
TEST(ProductSections, ComingSoonOnlyWithoutASubscription) {
  std::vector<Product> products{productOf(R"({"id": "a", "name": "a"})"),
                                productOf(R"({"id": "b", "name": "b", "comingSoon": true})"),
                                productOf(R"({"id": "c", "name": "c", "comingSoon": true})")};
  auto h = productHoldings(products, {subscriptionOf(R"({"id": "s", "isActive": true, "product": {"id": "c", "name": "c"}})")});
  auto sections = splitProducts(products, h);
  ASSERT_EQ(sections.main.size(), 2u);
  EXPECT_EQ(sections.main[1].id, "c");
  ASSERT_EQ(sections.comingSoon.size(), 1u);
  EXPECT_EQ(sections.comingSoon[0].id, "b");
  EXPECT_EQ(productAction(products[2], nullptr, 1, {}).label, products_text::kComingSoon);
  EXPECT_FALSE(productAction(products[2], nullptr, 1, {}).enabled);
  EXPECT_EQ(productPill(products[2], false), ProductPill::comingSoon);
}

TEST(ProductCard, ActionPillAndPriceTable) {
  // One day before the end of the presale in the table below, so that presale is running whatever
  // the real date is.
  const DateTime now = *parseIsoDateTime("2029-06-01T00:00:00Z");
  const auto waiting = subscriptionOf(R"({"id": "w", "status": "waiting", "product": {"id": "p", "name": "n"}})");
  const auto waitingPreorder =
      subscriptionOf(R"({"id": "w", "status": "waiting", "preorder": true, "product": {"id": "p", "name": "n"}})");
  struct Case {
    const char* name;
    const char* product;
    // Null when nothing is queued. The table holds addresses, so the two subscriptions above must
    // outlive it.
    const Subscription* waiting;
    std::int64_t active;
    std::set<std::string> waitingTiers;
    const char* label;  // without U+200C
    bool enabled;
    ProductPill pill;
    const char* priceLabel;
    const char* price;
  };
  // With t-a and t-b waiting, t-c alone is left and is coming soon, so the button is disabled.
  // With just t-a waiting, t-b can still be bought: the button stays enabled even though the pill
  // says waiting. A queued product without tiers has nothing else to offer and is disabled, with a
  // label that depends on whether the subscription is a pre-order.
  const Case cases[] = {
      {"plain", R"({"id": "p", "name": "n", "price": 450000, "listPrice": 520000})", nullptr, 0, {}, "خرید", true,
       ProductPill::none, "قیمت", "۴۵۰٬۰۰۰ تومان"},
      {"held", R"({"id": "p", "name": "n", "price": 1})", nullptr, 2, {}, "خرید اشتراک دیگر", true, ProductPill::none,
       "قیمت", "۱ تومان"},
      {"plans", R"({"id": "p", "name": "n", "plans": [{"days": 30}, {"days": 60}]})", nullptr, 0, {},
       "انتخاب پکیج و خرید", true, ProductPill::none, "قیمت", "۰ تومان"},
      {"presale pre-order", R"({"id": "p", "name": "n", "preorder": true, "presaleUntil": "2029-06-02T00:00:00Z"})",
       nullptr, 0, {}, "پیشخرید با قیمت ویژه", true, ProductPill::presale, "قیمت پیشفروش", "۰ تومان"},
      {"pre-order", R"({"id": "p", "name": "n", "preorder": true})", nullptr, 0, {}, "پیشخرید", true,
       ProductPill::preorder, "قیمت", "۰ تومان"},
      {"tiers", kTiered, nullptr, 0, {}, "انتخاب پلن و خرید", true, ProductPill::none, "قیمت پلنها", "از ۲۵۰٬۰۰۰ تومان"},
      {"tiers all waiting or soon", kTiered, nullptr, 0, {"t-a", "t-b"}, "بزودی", false, ProductPill::none,
       "قیمت پلنها", "از ۲۵۰٬۰۰۰ تومان"},
      {"queued", R"({"id": "p", "name": "n"})", &waiting, 0, {}, "در انتظار تخصیص اکانت", false, ProductPill::waiting,
       "قیمت", "۰ تومان"},
      {"queued pre-order", R"({"id": "p", "name": "n"})", &waitingPreorder, 0, {}, "در انتظار تایید و تحویل", false,
       ProductPill::waiting, "قیمت", "۰ تومان"},
      {"queued tier, another to buy", kTiered, &waiting, 0, {"t-a"}, "خرید پلن دیگر", true, ProductPill::waiting,
       "قیمت پلنها", "از ۲۵۰٬۰۰۰ تومان"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Product product = productOf(c.product);
    auto action = productAction(product, c.waiting, c.active, c.waitingTiers, now);
    EXPECT_EQ(withoutZwnj(action.label), c.label);
    EXPECT_EQ(action.enabled, c.enabled);
    // The pill looks at the queued subscription and not at the waiting tiers, which is why the
    // case with two waiting tiers but no subscription expects no pill.
    EXPECT_EQ(productPill(product, c.waiting != nullptr, now), c.pill);
    auto price = priceBlock(product, now);
    EXPECT_EQ(withoutZwnj(price.label), c.priceLabel);
    EXPECT_EQ(price.value, c.price);
  }
  // No time is passed here, as a product without a presale does not depend on it. The struck price
  // comes without the currency, unlike the price itself.
  EXPECT_EQ(priceBlock(productOf(R"({"id": "p", "name": "n", "price": 450000, "listPrice": 520000})")).struckListPrice,
            "۵۲۰٬۰۰۰");
  // One is written as a word, larger counts in Persian digits.
  EXPECT_EQ(activeCountText(1), "یک اشتراک فعال از این سرویس دارید");
  EXPECT_EQ(activeCountText(2), "۲ اشتراک فعال از این سرویس دارید");
}

// A notice is one sentence in three pieces, text, bold and tail, which are joined in that order;
// the blanks at the seams belong to the pieces and must be kept.
TEST(ProductCard, QueuedNotices) {
  Product tiered = productOf(kTiered);
  auto queued = subscriptionOf(R"({"id": "w", "status": "waiting", "planId": "t-b", "title": "اشتراک من",
    "product": {"id": "p3", "name": "n"}})");
  auto notice = waitingNotice(tiered, queued);
  EXPECT_FALSE(notice.preorder);
  EXPECT_EQ(withoutZwnj(notice.text),
            "اشتراک من: پرداخت شما ثبت شد و در صف انتظار هستید. بهمحض آزاد شدن ظرفیت، اکانت تخصیص داده میشود و ");
  EXPECT_EQ(withoutZwnj(notice.bold), "زمان اشتراک از همان لحظه شروع میشود");
  EXPECT_EQ(withoutZwnj(notice.tail), " (انتظار از اعتبار شما کم نمیکند).");

  // The same subscription turned into a pre-order gets another wording, which names the days of
  // validity and no longer starts with the subscription's title.
  queued.preorder = true;
  auto preorder = waitingNotice(tiered, queued);
  EXPECT_TRUE(preorder.preorder);
  // The planId t-b leads to that tier's 60 days and not to the product's 30.
  EXPECT_EQ(withoutZwnj(preorder.bold), "۶۰ روز اعتبار از همان لحظه شروع میشود");  // the tier's days
  EXPECT_EQ(withoutZwnj(preorder.tail), ". مدت انتظار از اشتراک شما کم نمیشود.");
  EXPECT_EQ(withoutZwnj(waitingNotice(productOf(R"({"id": "p", "name": "n", "durationDays": 45})"), queued).text),
            "پیشخرید شما ثبت و پرداخت شد. اکانت در حال آمادهسازی و تست است؛ بهمحض تایید، برای شما فعال میشود و ");
}

TEST(PurchaseChoice, WhatABuyBuys) {
  Product plans = productOf(R"({"id": "p", "name": "n", "price": 9, "plans": [{"days": 30, "price": 100}, {"days": 90, "price": 270}]})");
  EXPECT_EQ(purchasePath(plans, {}), PurchasePath::pickPlan);
  // Price and index come from the chosen plan; the product's own price of 9 is not used once there
  // are plans.
  EXPECT_EQ(planTarget(plans, 1)->price, 270);
  EXPECT_EQ(planTarget(plans, 1)->planIndex, 1);
  // Two plans allow the indexes 0 and 1. Anything outside, negative ones included, gives no target
  // instead of reading past the list.
  EXPECT_FALSE(planTarget(plans, 2));
  EXPECT_FALSE(planTarget(plans, -1));

  Product tiered = productOf(kTiered);
  EXPECT_EQ(purchasePath(tiered, {}), PurchasePath::pickTier);
  // With the two open tiers waiting, only the one coming soon remains, so there is nothing to
  // pick.
  EXPECT_EQ(purchasePath(tiered, {"t-a", "t-b"}), PurchasePath::notForSale);
  auto tier = tierTarget(tiered, tiered.tiers[1], {});
  ASSERT_TRUE(tier);
  // A tier is bought under its own id and not under the product's p3, with plan index 0 and the
  // tier's price.
  EXPECT_EQ(tier->productId, "t-b");
  EXPECT_EQ(tier->planIndex, 0);
  EXPECT_EQ(tier->price, 250000);
  EXPECT_FALSE(tierTarget(tiered, tiered.tiers[2], {}));  // coming soon
  // Having a tier object is not enough: one whose id the product does not list gives no target.
  ProductTier stranger;
  stranger.id = "elsewhere";
  EXPECT_FALSE(tierTarget(tiered, stranger, {}));

  EXPECT_EQ(purchasePath(productOf(R"({"id": "p", "name": "n", "comingSoon": true})"), {}), PurchasePath::notForSale);
  // Without plans or tiers the product itself is the target and hands on its price and its
  // pre-order mark.
  auto direct = productTarget(productOf(R"({"id": "p", "name": "n", "price": 70, "preorder": true})"));
  EXPECT_EQ(direct.productId, "p");
  EXPECT_EQ(direct.price, 70);
  EXPECT_TRUE(direct.preorder);
}

}  // namespace
}  // namespace talvero
