// The rules of the products page and its cards: what the user holds of each
// product, what a card shows, the presale countdown, and what a purchase of
// a product buys. Pure functions.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/records/date_time.h"
#include "app/core/records/product.h"
#include "app/core/records/subscription.h"

namespace talvero {

// ---- Presale

// presaleUntil is set and now is strictly before it.
bool isPresaleRunning(const Product& product, DateTime now = nowDateTime());
// presaleUntil - now (none without a presale date); may be negative.
std::optional<std::chrono::microseconds> presaleRemaining(const Product& product, DateTime now = nowDateTime());
// "۱ روز و ۰۱:۰۱:۰۱", "۰۰:۰۰:۵۹"; a negative remainder is "۰۰:۰۰:۰۰".
std::string formatCountdown(std::chrono::microseconds remaining);

// ---- What the user holds

// isWaiting and a pre-order.
bool isWaitingPreorder(const Subscription& subscription);

// Keyed by the product id inside each subscription.
struct ProductHoldings {
  std::map<std::string, std::int64_t> activeCount;
  std::map<std::string, Subscription> waitingSubscription;  // the first waiting one
  std::map<std::string, std::set<std::string>> waitingTierIds;
};

// Active subscriptions count; the first waiting one of a product is its
// waiting subscription; every waiting one marks its tier (planId, else the
// first default tier of the product) as waiting.
ProductHoldings productHoldings(const std::vector<Product>& products, const std::vector<Subscription>& subscriptions);

std::int64_t activeCountOf(const ProductHoldings& holdings, const std::string& productId);
const Subscription* waitingSubscriptionOf(const ProductHoldings& holdings, const std::string& productId);
// At least one active subscription, or a waiting one.
bool hasSubscription(const ProductHoldings& holdings, const std::string& productId);
// The card's waiting tier ids: the product's set with two tiers or more, else empty.
std::set<std::string> cardWaitingTierIds(const Product& product, const ProductHoldings& holdings);
// The review button: a subscription and not reviewed yet.
bool offersReview(const ProductHoldings& holdings, const std::set<std::string>& reviewedProductIds,
                  const std::string& productId);

// ---- The grid

struct ProductSections {
  std::vector<Product> main;        // not coming soon, or held
  std::vector<Product> comingSoon;  // coming soon and not held
};
ProductSections splitProducts(const std::vector<Product>& products, const ProductHoldings& holdings);

// ---- A card

bool hasTiers(const Product& product);  // two tiers or more
// Not coming soon and not waiting.
bool isTierPurchasable(const ProductTier& tier, const std::set<std::string>& waitingTierIds);
bool hasPurchasableTier(const Product& product, const std::set<std::string>& waitingTierIds);
// The smallest price of the tiers that are not coming soon (two tiers or more).
std::optional<std::int64_t> minTierPrice(const Product& product);

enum class ProductPill { none, waiting, comingSoon, presale, preorder };
ProductPill productPill(const Product& product, bool hasWaiting, DateTime now = nowDateTime());
std::string productPillText(ProductPill pill);

struct PriceBlock {
  std::string label;
  std::string value;                          // "از ..." or the price in toman
  std::optional<std::string> struckListPrice;  // Persian digits, no currency
  std::string duration;                       // formatDays(durationDays)
};
PriceBlock priceBlock(const Product& product, DateTime now = nowDateTime());

// "یک اشتراک فعال از این سرویس دارید", or the count and the plural sentence.
std::string activeCountText(std::int64_t activeCount);

// The strip and the notice of an untiered product.
bool showsPresaleStrip(const Product& product, bool hasWaiting, DateTime now = nowDateTime());
bool showsPreorderNotice(const Product& product, bool hasWaiting);

// A notice in three runs: text, bold, tail.
struct NoticeText {
  std::string text, bold, tail;
  bool preorder = false;  // info tone; otherwise warning
};
NoticeText preorderProductNotice(const Product& product);
NoticeText waitingNotice(const Product& product, const Subscription& waiting);

struct ProductAction {
  std::string label;
  bool enabled = false;  // enabled buttons are primary and run onBuy
  bool leadingIcon = false;
};
ProductAction productAction(const Product& product, const Subscription* waiting, std::int64_t activeCount,
                            const std::set<std::string>& waitingTierIds, DateTime now = nowDateTime());

// ---- What a purchase buys

// How buyProduct chooses: directly, through the duration picker or the tier
// picker; notForSale for a product whose card offers no purchase.
enum class PurchasePath { direct, pickPlan, pickTier, notForSale };
PurchasePath purchasePath(const Product& product, const std::set<std::string>& waitingTierIds);

struct PurchaseTarget {
  std::string productId;   // the product's id, or the tier's
  std::int64_t planIndex = 0;
  std::int64_t price = 0;  // toman
  bool preorder = false;
  std::string name;
};

// The product itself, plan 0, at the product's price.
PurchaseTarget productTarget(const Product& product);
// The plan at index at its own price; none for an index outside the plans.
std::optional<PurchaseTarget> planTarget(const Product& product, std::int64_t index);
// The tier with plan 0 at the tier's price; none for a tier that is not one
// of the product's, or is coming soon or waiting.
std::optional<PurchaseTarget> tierTarget(const Product& product, const ProductTier& tier,
                                         const std::set<std::string>& waitingTierIds);

}  // namespace talvero
