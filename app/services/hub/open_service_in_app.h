// Opens a subscription's service in the in-app browser from a page that only
// knows its id (the organisation panel's pages).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/records/subscription.h"
#include "app/services/hub/open_service_hub.h"
#include "app/services/hub/hub_texts.h"

namespace talvero {

using SubscriptionsFetch = std::function<Task<std::vector<Subscription>>()>;

class ApiClient;
// The user's subscriptions from the panel through this client.
SubscriptionsFetch panelSubscriptions(ApiClient& api);

// What the interface lends the call: its snack bar, its return to the first
// route, and whether it is still there (checked after every wait).
struct InAppNavigator {
  LifetimeToken mounted;
  std::function<void(const std::string&)> showSnack;
  std::function<void()> popToFirstRoute;
};

// One call at a time in the process: a call made while another runs returns
// at once. The fetch and hub default to the panel's subscriptions and the
// process hub.
Task<void> openServiceInApp(InAppNavigator navigator, std::string subscriptionId, std::string path = "/",
                            SubscriptionsFetch fetch = {}, OpenServiceHub* hub = nullptr);

}  // namespace talvero
