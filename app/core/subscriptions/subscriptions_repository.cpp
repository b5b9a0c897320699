#include "app/core/subscriptions/subscriptions_repository.h"

namespace talvero {

Task<std::vector<Subscription>> SubscriptionsRepository::fetchMySubscriptions() {
  // A long list is decoded and parsed off the main loop.
  std::function<std::vector<Subscription>(const Json&)> parse = parseMySubscriptions;
  co_return co_await api_->apiGetParsed("/subscriptions/me", {}, std::move(parse));
}

}  // namespace talvero
