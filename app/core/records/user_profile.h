#pragma once
// The user's profile (GET /profile).

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

struct UserProfile {
  std::optional<std::string> firstName;
  std::optional<std::string> lastName;
  std::optional<std::string> phone;        // the mobile number
  std::optional<std::string> contactType;  // "telegram" or "bale"
  std::optional<std::string> contactId;    // the messenger user name
  DateTime createdAt{};                    // the moment of parsing when not given
  bool profileComplete = false;
  std::int64_t purchaseCount = 0;
  std::int64_t totalSpent = 0;  // toman
};

// Throws TypeError when a key has a value its rule does not accept.
// A missing or unreadable "createdAt" gives the current time.
UserProfile parseUserProfile(const nlohmann::json& object);

// firstName and lastName, those present and not empty, joined by one blank;
// the empty text when there are none (callers show their own fallback).
std::string userDisplayName(const UserProfile& profile);

}  // namespace talvero
