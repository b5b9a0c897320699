// Reads the user's subscriptions from the panel.
#pragma once

#include <functional>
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
  // The same, with the list turned into the caller's result by shape on the
  // worker that parses the answer (a long list never crosses the main loop
  // as it came).
  template <class T>
  Task<T> fetchMySubscriptionsAs(std::function<T(std::vector<Subscription>)> shape);

 private:
  ApiClient* api_;
};

template <class T>
Task<T> SubscriptionsRepository::fetchMySubscriptionsAs(std::function<T(std::vector<Subscription>)> shape) {
  ApiClient::Parser<T> parse = [shape = std::move(shape)](const Json& body) { return shape(parseMySubscriptions(body)); };
  co_return co_await api_->apiGetParsed("/subscriptions/me", {}, std::move(parse));
}

}  // namespace talvero
