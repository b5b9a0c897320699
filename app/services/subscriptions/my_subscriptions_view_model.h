// The state and actions of the my-subscriptions page, without widgets.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/services/hub/open_service_in_app.h"
#include "app/store/purchase/purchase_flow.h"

namespace talvero {

class MySubscriptionsViewModel : public ScreenModel {
 public:
  // purchaseUi: what the renewal flow shows (its info dialog also tells
  // that a subscription cannot be opened); hub opens a subscription;
  // notifiers: the run's (its change counter reloads the list).
  MySubscriptionsViewModel(PurchaseFlowUi purchaseUi, ApiClient& api, OpenServiceHub& hub, AppNotifiers& notifiers);
  ~MySubscriptionsViewModel() override;

  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  // The listed subscriptions in display order.
  const std::vector<Subscription>& subscriptions() const { return subscriptions_; }
  // The number of a subscription that shares its product and plan, or none.
  std::optional<int> ordinalOf(const std::string& subscriptionId) const;
  PurchaseFlow& purchaseFlow() { return *purchase_; }
  // What the page shows: the loader, the error and a count of the answers
  // applied. It does not change with busy.
  struct Shown {
    bool loading = true;
    std::optional<std::string> error;
    std::uint64_t content = 0;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const { return {load_.loading, load_.error, content_}; }

  // The first load, and a quiet reload at every changeCounter change.
  void start();
  // A visible load sets loading and clears the error; a silent one changes
  // nothing until it succeeds and swallows its failure. An answer older
  // than the last one applied is dropped.
  Task<void> loadMySubscriptions(bool silent = false);
  // The card's "ورود": the info dialog without a workspace, else the
  // service in the in-app browser.
  Task<void> openSubscriptionService(Subscription subscription, InAppNavigator navigator);
  // The card's "تمدید".
  Task<void> renewSubscription(Subscription subscription);

  void dispose() override;

 private:
  SubscriptionsRepository repository_;
  PurchaseFlowUi ui_;
  AppNotifiers& notifiers_;
  std::unique_ptr<PurchaseFlow> purchase_;
  OpenServiceHub* hub_;
  LoadState load_;
  std::vector<Subscription> subscriptions_;
  std::map<std::string, int> ordinals_;
  std::uint64_t content_ = 0;
  ScopedListener changes_;
};

}  // namespace talvero
