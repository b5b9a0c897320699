#pragma once
// The user's subscriptions (GET /subscriptions/me) and their helpers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"
#include "app/core/records/product.h"
#include "app/core/records/workspace.h"

namespace talvero {

struct Subscription {
  std::string id;
  Product product;
  std::optional<DateTime> expiresAt;
  std::string status;  // "waiting" and "paused" are the values the screens test
  bool isActive = false;
  std::int64_t daysRemaining = 0;
  bool preorder = false;
  std::int64_t renewPrice = 0;  // toman
  std::optional<Workspace> workspace;
  std::optional<std::string> planName;  // trimmed, absent when blank
  std::optional<std::string> planId;
  std::optional<std::string> title;
  std::optional<std::string> orgName;  // the organisation that holds it for the user
  bool canRenew = true;
};

// Throws TypeError when a key has a value its rule does not accept.
Subscription parseSubscription(const nlohmann::json& object);

// The answer of GET /subscriptions/me: a JSON list whose elements are each
// parsed by parseSubscription, in order. Throws TypeError for a body that
// is not a list or an element that is not an object.
std::vector<Subscription> parseMySubscriptions(const nlohmann::json& body);

// The title when it has non-blank content (untrimmed), else the product's name.
std::string subscriptionDisplayName(const Subscription& subscription);

// Paid and queued: not active and status "waiting".
bool isWaiting(const Subscription& subscription);

}  // namespace talvero
