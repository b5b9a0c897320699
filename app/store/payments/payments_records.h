// One payment transaction of the account (GET /payments).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

struct Payment {
  std::string productName;
  std::int64_t amount = 0;        // toman
  std::string method = "gateway";  // "wallet", "gateway", "manual" or as sent
  std::string status = "success";  // "success", "failed" or as sent
  std::optional<std::string> ref;  // trimmed; none when missing or blank
  std::optional<DateTime> createdAt;
};

// Throws TypeError when the element is not an object, "amount" is not a
// number or "ref" is not a string.
Payment parsePayment(const nlohmann::json& json);

}  // namespace talvero
