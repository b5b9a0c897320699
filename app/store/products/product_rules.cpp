/*
 * Decides what the products page shows and what a purchase buys, from the products, the
 * subscriptions and a point in time, keeping no state between calls. productHoldings comes first:
 * it folds the subscriptions into counts, waiting entries and waiting tiers per product, which the
 * lookups then read. Most card rules turn on two questions, whether something is waiting and
 * whether the product has two tiers or more. productAction words the button and purchasePath picks
 * the route behind it; both rely on hasPurchasableTier, so a change to one has to be checked
 * against the other.
 */
#include "app/store/products/product_rules.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/store/products/products_texts.h"

namespace talvero {

namespace t = products_text;

bool isPresaleRunning(const Product& product, DateTime now) {
  // The date is tested before it is dereferenced. At the exact end this is already false, while
  // presaleRemaining still gives zero and not a negative value.
  return product.presaleUntil && now < *product.presaleUntil;
}

std::optional<std::chrono::microseconds> presaleRemaining(const Product& product, DateTime now) {
  if (!product.presaleUntil) return std::nullopt;
  return *product.presaleUntil - now;
}

std::string formatCountdown(std::chrono::microseconds remaining) {
  // The cast drops fractions of a second, so 59.9 s counts as 59. For 90061 s the steps below give
  // 90061 / 86400 = 1 day, a rest of 3661 s that holds 1 hour, then 61 / 60 = 1 minute and 1
  // second.
  std::int64_t s = std::chrono::duration_cast<std::chrono::seconds>(remaining).count();
  if (s < 0) s = 0;
  const std::int64_t days = s / 86400;
  std::string clock = formatTwoDigits((s % 86400) / 3600) + ":" + formatTwoDigits((s % 3600) / 60) + ":" +
                      formatTwoDigits(s % 60);
  if (days < 1) return clock;
  return toPersianDigits(days) + t::kCountdownDays + clock;
}

bool isWaitingPreorder(const Subscription& subscription) { return isWaiting(subscription) && subscription.preorder; }

ProductHoldings productHoldings(const std::vector<Product>& products, const std::vector<Subscription>& subscriptions) {
  ProductHoldings h;
  for (const auto& s : subscriptions) {
    const std::string& key = s.product.id;
    // Tested before the status, so an active subscription is counted and never treated as waiting,
    // whatever its status says.
    if (s.isActive) {
      ++h.activeCount[key];
      continue;
    }
    if (s.status != "waiting") continue;
    // try_emplace leaves an existing entry alone, which is how the first one in list order wins.
    // Later ones still go on to mark their tiers.
    h.waitingSubscription.try_emplace(key, s);
    std::optional<std::string> tierId = s.planId;
    // Without a planId the tier has to come from the product list. If the product is not in it, or
    // has no default tier, tierId stays empty and no tier is marked, but the subscription is still
    // recorded as waiting.
    if (!tierId) {
      for (const auto& p : products) {
        if (p.id != key) continue;
        auto tier = std::find_if(p.tiers.begin(), p.tiers.end(), [](const ProductTier& t) { return t.isDefault; });
        if (tier != p.tiers.end()) {
          tierId = tier->id;
          break;
        }
      }
    }
    if (tierId) h.waitingTierIds[key].insert(*tierId);
  }
  return h;
}

std::int64_t activeCountOf(const ProductHoldings& holdings, const std::string& productId) {
  // Uses find because operator[] would insert missing keys and is not available on a const map.
  auto it = holdings.activeCount.find(productId);
  return it == holdings.activeCount.end() ? 0 : it->second;
}

const Subscription* waitingSubscriptionOf(const ProductHoldings& holdings, const std::string& productId) {
  auto it = holdings.waitingSubscription.find(productId);
  // The pointer leads into the holdings' own map, so it is valid only while that entry exists;
  // copy the subscription to keep it longer.
  return it == holdings.waitingSubscription.end() ? nullptr : &it->second;
}

bool hasSubscription(const ProductHoldings& holdings, const std::string& productId) {
  return activeCountOf(holdings, productId) >= 1 || holdings.waitingSubscription.count(productId) > 0;
}

bool hasTiers(const Product& product) { return product.tiers.size() >= 2; }

std::set<std::string> cardWaitingTierIds(const Product& product, const ProductHoldings& holdings) {
  if (!hasTiers(product)) return {};
  auto it = holdings.waitingTierIds.find(product.id);
  return it == holdings.waitingTierIds.end() ? std::set<std::string>{} : it->second;
}

bool offersReview(const ProductHoldings& holdings, const std::set<std::string>& reviewedProductIds,
                  const std::string& productId) {
  return hasSubscription(holdings, productId) && reviewedProductIds.count(productId) == 0;
}

ProductSections splitProducts(const std::vector<Product>& products, const ProductHoldings& holdings) {
  ProductSections sections;
  for (const auto& p : products) {
    if (!p.comingSoon || hasSubscription(holdings, p.id)) {
      sections.main.push_back(p);
    } else {
      sections.comingSoon.push_back(p);
    }
  }
  return sections;
}

bool isTierPurchasable(const ProductTier& tier, const std::set<std::string>& waitingTierIds) {
  return !tier.comingSoon && waitingTierIds.count(tier.id) == 0;
}

bool hasPurchasableTier(const Product& product, const std::set<std::string>& waitingTierIds) {
  // False for a product without tiers, which is why the callers combine it with hasTiers.
  return std::any_of(product.tiers.begin(), product.tiers.end(),
                     [&](const ProductTier& tier) { return isTierPurchasable(tier, waitingTierIds); });
}

std::optional<std::int64_t> minTierPrice(const Product& product) {
  if (!hasTiers(product)) return std::nullopt;
  // Takes the least price among tiers already on sale: with 300 (coming soon), 500 and 450 the
  // result is 450. If all tiers are coming soon it stays empty, and priceBlock falls back to the
  // product's own price. Waiting tiers are not left out.
  std::optional<std::int64_t> least;
  for (const auto& tier : product.tiers) {
    if (!tier.comingSoon && (!least || tier.price < *least)) least = tier.price;
  }
  return least;
}

ProductPill productPill(const Product& product, bool hasWaiting, DateTime now) {
  // The first match wins, so the order is the priority. A pre-order product with a running presale
  // shows the presale pill and changes to the pre-order pill once the date has passed.
  if (hasWaiting) return ProductPill::waiting;
  if (product.comingSoon) return ProductPill::comingSoon;
  if (!hasTiers(product) && isPresaleRunning(product, now)) return ProductPill::presale;
  if (!hasTiers(product) && product.preorder) return ProductPill::preorder;
  return ProductPill::none;
}

std::string productPillText(ProductPill pill) {
  switch (pill) {
    case ProductPill::waiting: return t::kPillWaiting;
    case ProductPill::comingSoon: return t::kPillComingSoon;
    case ProductPill::presale: return t::kPillPresale;
    case ProductPill::preorder: return t::kPillPreorder;
    case ProductPill::none: break;
  }
  return "";
}

PriceBlock priceBlock(const Product& product, DateTime now) {
  PriceBlock block;
  // Filled in before the tier branch returns early, so both kinds of block carry it. It is the
  // product's own duration even when the price comes from a tier.
  block.duration = formatDays(product.durationDays);
  if (auto least = minTierPrice(product)) {
    block.label = t::kTierPrices;
    block.value = t::kFrom + formatToman(*least);
    return block;
  }
  block.label = isPresaleRunning(product, now) ? t::kPresalePrice : t::kPrice;
  block.value = formatToman(product.price);
  // Struck only when it is really higher: a list price of 1000 over a price of 900 is shown, one
  // of 900 is not.
  if (product.listPrice && *product.listPrice > product.price) block.struckListPrice = toPersianDigits(*product.listPrice);
  return block;
}

std::string activeCountText(std::int64_t activeCount) {
  if (activeCount == 1) return t::kOneActive;
  // Zero would take the plural sentence too; the card asks only for counts above zero.
  return toPersianDigits(activeCount) + t::kManyActive;
}

bool showsPresaleStrip(const Product& product, bool hasWaiting, DateTime now) {
  return isPresaleRunning(product, now) && !hasWaiting && !hasTiers(product);
}

bool showsPreorderNotice(const Product& product, bool hasWaiting) {
  return product.preorder && !hasWaiting && !hasTiers(product);
}

NoticeText preorderProductNotice(const Product& product) {
  return {t::kPreorderNotice, formatDays(product.durationDays) + t::kPreorderBold, t::kPreorderTail, true};
}

NoticeText waitingNotice(const Product& product, const Subscription& waiting) {
  // A planId that names one of the tiers replaces the product's duration: a 30 day product with a
  // waiting 90 day tier gives 90. With no planId or no match the product's days stand. Only the
  // pre-order notice uses the number.
  std::int64_t days = product.durationDays;
  for (const auto& tier : product.tiers) {
    if (waiting.planId && tier.id == *waiting.planId) {
      days = tier.durationDays;
      break;
    }
  }
  std::string prefix = hasTiers(product) ? subscriptionDisplayName(waiting) + t::kPrefixJoin : "";
  if (isWaitingPreorder(waiting)) {
    return {prefix + t::kWaitingPreorderText, formatDays(days) + t::kWaitingPreorderBold, t::kWaitingPreorderTail,
            true};
  }
  return {prefix + t::kQueuedText, t::kQueuedBold, t::kQueuedTail, false};
}

ProductAction productAction(const Product& product, const Subscription* waiting, std::int64_t activeCount,
                            const std::set<std::string>& waitingTierIds, DateTime now) {
  const bool tiered = hasTiers(product);
  // Comes first because waiting for one tier does not block the others. With tiers A and B on sale
  // and A waiting, B can still be bought; with both waiting, the labels below apply.
  if (waiting && tiered && hasPurchasableTier(product, waitingTierIds)) return {t::kBuyOtherTier, true};
  if (waiting) {
    if (isWaitingPreorder(*waiting)) return {t::kAwaitingDelivery, false, true};
    return {t::kAwaitingAccount, false};
  }
  if (product.comingSoon) return {t::kComingSoon, false};
  if (tiered && !hasPurchasableTier(product, waitingTierIds)) return {t::kComingSoon, false};
  // Goes before the picker and presale labels, so a user with one active subscription reads the
  // buy-another label for those products as well.
  if (activeCount >= 1) return {t::kBuyAnother, true};
  if (tiered) return {t::kPickTierAndBuy, true};
  if (!product.preorder && product.plans.size() < 2) return {t::kBuy, true};
  if (!product.preorder) return {t::kPickPlanAndBuy, true};
  if (isPresaleRunning(product, now)) return {t::kPresaleBuy, true};
  return {t::kPreorderBuy, true};
}

PurchasePath purchasePath(const Product& product, const std::set<std::string>& waitingTierIds) {
  if (hasTiers(product)) return hasPurchasableTier(product, waitingTierIds) ? PurchasePath::pickTier : PurchasePath::notForSale;
  if (product.comingSoon) return PurchasePath::notForSale;
  // One plan or none leaves nothing to choose, the same threshold of two that productAction uses
  // for its plan label.
  return product.plans.size() >= 2 ? PurchasePath::pickPlan : PurchasePath::direct;
}

PurchaseTarget productTarget(const Product& product) {
  return {product.id, 0, product.price, product.preorder, product.name};
}

std::optional<PurchaseTarget> planTarget(const Product& product, std::int64_t index) {
  // The sign is checked before the cast to unsigned. With three plans, indexes 0 to 2 pass and 3
  // gives none.
  if (index < 0 || static_cast<std::uint64_t>(index) >= product.plans.size()) return std::nullopt;
  return PurchaseTarget{product.id, index, product.plans[static_cast<std::size_t>(index)].price, product.preorder,
                        product.name};
}

std::optional<PurchaseTarget> tierTarget(const Product& product, const ProductTier& tier,
                                         const std::set<std::string>& waitingTierIds) {
  // The argument contributes only its id. Price, pre-order flag and title come from the product's
  // own tier, so an outdated copy of a tier cannot set the price.
  auto own = std::find_if(product.tiers.begin(), product.tiers.end(),
                          [&](const ProductTier& t) { return t.id == tier.id; });
  if (own == product.tiers.end() || !isTierPurchasable(*own, waitingTierIds)) return std::nullopt;
  return PurchaseTarget{own->id, 0, own->price, own->preorder, own->title.empty() ? product.name : own->title};
}

}  // namespace talvero
