#include "app/core/subscriptions/subscriptions_repository.h"

namespace talvero {

Task<std::vector<Subscription>> SubscriptionsRepository::fetchMySubscriptions() {
  Json body = co_await api_->apiGet("/subscriptions/me");
  co_return parseMySubscriptions(body);
}

}  // namespace talvero
