#include "app/services/subscriptions/my_subscriptions_view_model.h"

#include <utility>

#include "app/core/async/awaiters.h"
#include "app/core/notifiers/notifiers.h"
#include "app/services/subscriptions/my_subscriptions_texts.h"
#include "app/services/subscriptions/subscription_rules.h"

namespace talvero {

namespace t = my_subscriptions_text;

namespace {

Task<std::vector<Subscription>> justThis(Subscription subscription) {
  co_return std::vector<Subscription>{std::move(subscription)};
}

}  // namespace

MySubscriptionsViewModel::MySubscriptionsViewModel(PurchaseFlowUi purchaseUi, ApiClient& api, OpenServiceHub& hub,
                                                   AppNotifiers& notifiers)
    : repository_(api), ui_(std::move(purchaseUi)), notifiers_(notifiers), hub_(&hub) {
  PurchaseFlowUi flowUi = ui_;
  if (!flowUi.screen) flowUi.screen = life();
  // The renewal runs on this model: one busy flag for the screen.
  purchase_ = initPurchaseFlow(*this, std::move(flowUi), api, notifiers_);
}

MySubscriptionsViewModel::~MySubscriptionsViewModel() { dispose(); }

void MySubscriptionsViewModel::dispose() {
  changes_.reset();
  purchase_->dispose();
  ScreenModel::dispose();
}

std::optional<int> MySubscriptionsViewModel::ordinalOf(const std::string& subscriptionId) const {
  auto it = ordinals_.find(subscriptionId);
  if (it == ordinals_.end()) return std::nullopt;
  return it->second;
}

void MySubscriptionsViewModel::start() {
  if (!mounted()) return;
  changes_ = notifiers_.changeCounter().listen([this] {
    if (mounted()) spawn(loadMySubscriptions(true));
  });
  spawn(loadMySubscriptions());
}

Task<void> MySubscriptionsViewModel::loadMySubscriptions(bool silent) {
  // On a failure the old list stays, hidden while the error shows.
  SubscriptionsRepository repository = repository_;
  // The answer is listed, numbered and sorted on the worker that parses it;
  // the main loop only swaps the lists in, and the old one goes back to a
  // worker to be freed.
  std::function<SubscriptionList(std::vector<Subscription>)> list = listSubscriptions;
  co_await runLoad(load_, silent, repository.fetchMySubscriptionsAs(std::move(list)), t::kLoadFailed,
                   [this](SubscriptionList list) {
                     auto old = std::make_shared<SubscriptionList>();
                     old->subscriptions = std::exchange(subscriptions_, std::move(list.subscriptions));
                     old->ordinals = std::exchange(ordinals_, std::move(list.ordinals));
                     ++content_;
                     if (!old->subscriptions.empty()) releaseOnWorker(std::move(old));
                   });
}

Task<void> MySubscriptionsViewModel::openSubscriptionService(Subscription subscription, InAppNavigator navigator) {
  if (!mounted()) co_return;
  if (!subscription.workspace) {
    if (ui_.showInfoDialog) ui_.showInfoDialog(t::kCannotOpen);
    co_return;
  }
  // The card's own subscription goes to the hub, without a conversation path.
  SubscriptionsFetch fetch = [subscription] { return justThis(subscription); };
  co_await openServiceInApp(std::move(navigator), subscription.id, "/", std::move(fetch), *hub_);
}

Task<void> MySubscriptionsViewModel::renewSubscription(Subscription subscription) {
  if (!mounted()) co_return;
  co_await purchase_->renewSubscription(std::move(subscription));
}

}  // namespace talvero
