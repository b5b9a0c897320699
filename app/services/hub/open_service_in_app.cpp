#include "app/services/hub/open_service_in_app.h"

#include <memory>

#include "app/core/api/api_client.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/frame/nav/modal_host.h"

namespace talvero {

namespace {

bool gOpening = false;

// Clears the process-wide flag on every way out.
struct OpeningFlag {
  OpeningFlag() { gOpening = true; }
  ~OpeningFlag() { gOpening = false; }
};

// Reports whether a widget is still alive after waits.
std::shared_ptr<bool> watchAlive(Gtk::Widget& widget) {
  auto alive = std::make_shared<bool>(true);
  auto* box = new std::shared_ptr<bool>(alive);
  widget.add_destroy_notify_callback(box, [](void* data) -> void* {
    auto* flag = static_cast<std::shared_ptr<bool>*>(data);
    **flag = false;
    delete flag;
    return nullptr;
  });
  return alive;
}

Task<std::vector<Subscription>> fetchFromPanel() {
  SubscriptionsRepository repository(ApiClient::instance());
  co_return co_await repository.fetchMySubscriptions();
}

}  // namespace

Task<void> openServiceInApp(Gtk::Widget& context, std::string subscriptionId, std::string path,
                            SubscriptionsFetch fetch, OpenServiceHub* hub) {
  if (gOpening) co_return;
  OpeningFlag flag;
  ModalHost* navigator = ModalHost::of(context);
  if (!navigator) co_return;
  auto mounted = watchAlive(*navigator);
  if (!fetch) fetch = fetchFromPanel;
  if (!hub) hub = &OpenServiceHub::instance();

  std::string failure;
  try {
    auto subscriptions = co_await fetch();
    if (!*mounted) co_return;
    const Subscription* match = nullptr;
    for (const auto& s : subscriptions) {
      if (s.id == subscriptionId) {
        match = &s;
        break;
      }
    }
    if (!match || !match->workspace) {
      navigator->showSnack(kOpenInAppUnavailableText);
      co_return;
    }
    while (navigator->routeCount() > 1 && navigator->popRoute()) {
    }
    hub->openService(*match, *match->workspace, path);
    co_return;
  } catch (...) {
    failure = failureText(std::current_exception(), kOpenInAppFailedText);
  }
  if (*mounted) navigator->showSnack(failure);
}

}  // namespace talvero
