#pragma once
// One order of the user.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"
#include "app/core/records/records_texts.h"

namespace talvero {

struct Purchase {
  std::string id;
  std::string productName = records_texts::kDefaultProductName;
  std::int64_t amount = 0;            // toman
  std::string status = "pending";     // a PurchaseStatus value
  std::optional<DateTime> createdAt;
  std::optional<std::string> delivery;  // a PurchaseDelivery value
};

// Throws TypeError when a key has a value its rule does not accept.
Purchase parsePurchase(const nlohmann::json& object);

}  // namespace talvero
