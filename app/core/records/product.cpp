/*
 * Builds catalogue records from JSON. parseProduct reads its own fields first and then hands the
 * nested arrays to the plan and tier parsers, so one bad element fails the whole product. Missing
 * prices become 0 and missing durations 30 days.
 */
#include "app/core/records/product.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

ProductPlan parseProductPlan(const nlohmann::json& object) {
  jr::requireObject(object, "plan");
  ProductPlan plan;
  plan.days = jr::integer(object, "days", 30);
  plan.price = jr::integer(object, "price", 0);
  return plan;
}

ProductTier parseProductTier(const nlohmann::json& object) {
  jr::requireObject(object, "tier");
  ProductTier tier;
  tier.id = jr::requiredText(object, "id");
  tier.title = jr::textOr(object, "title", "");
  if (auto tagline = jr::optionalText(object, "tagline")) {
    std::string trimmed = jr::trim(*tagline);
    // A tagline of only whitespace leaves the field unset.
    if (!trimmed.empty()) tier.tagline = std::move(trimmed);
  }
  tier.price = jr::integer(object, "price", 0);
  tier.listPrice = jr::optionalInteger(object, "listPrice");
  tier.durationDays = jr::integer(object, "durationDays", 30);
  tier.preorder = jr::flag(object, "preorder");
  tier.comingSoon = jr::flag(object, "comingSoon");
  tier.isDefault = jr::flag(object, "isDefault");
  return tier;
}

Product parseProduct(const nlohmann::json& object) {
  jr::requireObject(object, "product");
  Product product;
  product.id = jr::requiredText(object, "id");
  product.slug = jr::stringOr(object, "slug", "");
  product.name = jr::requiredText(object, "name");
  product.description = jr::stringOr(object, "description", "");
  if (auto icon = jr::optionalText(object, "iconSvg"); icon && !jr::isBlank(*icon)) {
    product.iconSvg = std::move(*icon);
  }
  // Chosen by presence: a null typeLabel falls back to the slug, but an empty one stays empty.
  const char* labelKey = jr::present(object, "typeLabel") != nullptr ? "typeLabel" : "slug";
  product.typeLabel = jr::trim(jr::stringOr(object, labelKey, ""));
  product.price = jr::integer(object, "price", 0);
  product.listPrice = jr::optionalInteger(object, "listPrice");
  // A date that does not parse leaves this unset and does not fail the product.
  product.presaleUntil = jr::date(object, "presaleUntil");
  product.preorder = jr::flag(object, "preorder");
  product.durationDays = jr::integer(object, "durationDays", 30);
  product.comingSoon = jr::flag(object, "comingSoon");
  product.isFeature = jr::flag(object, "isFeature");
  // "image" is not kept, but a value that is neither text nor null is refused.
  static_cast<void>(jr::optionalText(object, "image"));
  // The list keeps the order and skips nothing, so each plan's index matches its position in the
  // answer.
  product.plans = jr::list(object, "plans", parseProductPlan);
  if (product.plans.empty()) {
    // Relies on the price and duration read above: 90 days at 500 gives the single plan {90, 500}.
    product.plans.push_back(ProductPlan{product.durationDays, product.price});
  }
  product.tiers = jr::list(object, "tiers", parseProductTier);
  return product;
}

}  // namespace talvero
