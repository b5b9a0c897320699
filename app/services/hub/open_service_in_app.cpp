/*
 * Finds a subscription by id in a freshly fetched list and hands it to the hub, or shows a snack
 * when there is no usable match or something throws. The page may go away during the fetch, so
 * navigator.mounted is tested again afterwards.
 */
#include "app/services/hub/open_service_in_app.h"

#include "app/core/api/api_client.h"
#include "app/core/subscriptions/subscriptions_repository.h"

namespace talvero {

namespace {

// A plain bool without a lock: calls and resumptions have to stay on one thread.
bool gOpening = false;

// Clears the process-wide flag on every way out.
struct OpeningFlag {
  OpeningFlag() { gOpening = true; }
  ~OpeningFlag() { gOpening = false; }
};

Task<std::vector<Subscription>> fetchThrough(ApiClient* api) {
  SubscriptionsRepository repository(*api);
  co_return co_await repository.fetchMySubscriptions();
}

}  // namespace

SubscriptionsFetch panelSubscriptions(ApiClient& api) {
  // Holds the client's address only, so the client must outlive this function and its running
  // tasks.
  return [client = &api] { return fetchThrough(client); };
}

Task<void> openServiceInApp(InAppNavigator navigator, std::string subscriptionId, std::string path,
                            SubscriptionsFetch fetch, OpenServiceHub& hub) {
  if (gOpening || !navigator.mounted) co_return;
  // Lives in the coroutine's frame, so the flag stays set while the fetch is awaited.
  OpeningFlag flag;

  std::string failure;
  try {
    auto subscriptions = co_await fetch();
    if (!navigator.mounted) co_return;
    const Subscription* match = nullptr;
    for (const auto& s : subscriptions) {
      if (s.id == subscriptionId) {
        match = &s;
        break;
      }
    }
    if (!match || !match->workspace) {
      if (navigator.showSnack) navigator.showSnack(kOpenInAppUnavailableText);
      co_return;
    }
    if (navigator.popToFirstRoute) navigator.popToFirstRoute();
    hub.openService(*match, *match->workspace, path);
    co_return;
  } catch (...) {
    failure = failureText(std::current_exception(), kOpenInAppFailedText);
  }
  if (navigator.mounted && navigator.showSnack) navigator.showSnack(failure);
}

}  // namespace talvero
