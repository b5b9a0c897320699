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
#include "app/ui/nav/in_app_navigator.h"

namespace talvero {

using SubscriptionsFetch = std::function<Task<std::vector<Subscription>>()>;

class ApiClient;
// The user's subscriptions from the panel through this client.
SubscriptionsFetch panelSubscriptions(ApiClient& api);

// One call at a time in the process: a call made while another runs returns
// at once. fetch gives the user's subscriptions; hub opens the match.
Task<void> openServiceInApp(InAppNavigator navigator, std::string subscriptionId, std::string path,
                            SubscriptionsFetch fetch, OpenServiceHub& hub);

}  // namespace talvero
