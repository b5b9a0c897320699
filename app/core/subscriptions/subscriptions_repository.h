// Reads the user's subscriptions from the panel.
#pragma once

#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/records/subscription.h"

namespace talvero {

// Stateless; pages make their own instance over the client they are given.
class SubscriptionsRepository {
 public:
  explicit SubscriptionsRepository(ApiClient& api) : api_(&api) {}

  // GET /subscriptions/me, in the order of the answer. ApiError passes
  // through; a body that is not a list of objects fails with TypeError.
  Task<std::vector<Subscription>> fetchMySubscriptions();

 private:
  ApiClient* api_;
};

}  // namespace talvero
