#pragma once
// The product catalogue: products, their tiers and their duration plans.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

// A duration package of a product; its position in Product::plans is what
// gateway checkout sends.
struct ProductPlan {
  std::int64_t days = 30;
  std::int64_t price = 0;
};

// A selectable tier of a product; its id is what checkout sends as the product.
struct ProductTier {
  std::string id;
  std::string title;
  std::optional<std::string> tagline;  // trimmed, absent when blank
  std::int64_t price = 0;
  std::optional<std::int64_t> listPrice;
  std::int64_t durationDays = 30;
  bool preorder = false;
  bool comingSoon = false;
  bool isDefault = false;
};

struct Product {
  std::string id;
  std::string slug;
  std::string name;
  std::string description;
  std::optional<std::string> iconSvg;  // untrimmed, absent when blank
  std::string typeLabel;               // "typeLabel", else "slug"; trimmed
  std::int64_t price = 0;              // toman
  std::optional<std::int64_t> listPrice;  // the price before a discount
  std::optional<DateTime> presaleUntil;
  bool preorder = false;
  std::int64_t durationDays = 30;
  bool comingSoon = false;
  bool isFeature = false;
  std::vector<ProductPlan> plans;  // never empty after parsing
  std::vector<ProductTier> tiers;
};

// Each parser takes a JSON object and throws TypeError when a key has a
// value its rule does not accept.
ProductPlan parseProductPlan(const nlohmann::json& object);
ProductTier parseProductTier(const nlohmann::json& object);
Product parseProduct(const nlohmann::json& object);

}  // namespace talvero
