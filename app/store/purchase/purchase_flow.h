// The purchase and renewal flow that the products page and my
// subscriptions each carry (one instance per screen). Its actions run as the
// screen's own guarded action: the screen model's busy flag and lifetime.
// Headless: what it shows goes through PurchaseFlowUi, which the page wires
// to its sheets and dialogs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/records/product.h"
#include "app/core/records/subscription.h"
#include "app/core/screen/screen_model.h"
#include "app/store/products/product_rules.h"
#include "app/store/purchase/purchase_sheets.h"
#include "app/store/purchase/purchases_repository.h"
#include "app/store/wallet/payment_link.h"
#include "app/store/wallet/wallet_repository.h"

namespace talvero {

// The order poll after a gateway page was opened: fastRounds waits of
// fastInterval, then slowInterval, rounds in all (twenty minutes).
struct OrderPollTimings {
  std::chrono::milliseconds fastInterval{3000};
  int fastRounds = 60;
  std::chrono::milliseconds slowInterval{15000};
  int rounds = 128;
};
inline constexpr OrderPollTimings kOrderPollTimings{};

// Closes the loading dialog it came from (and nothing else).
using CloseLoadingDialog = std::function<void()>;

// What the flow shows. Pickers and sheets give none when dismissed; a
// missing picker counts as dismissed.
struct PurchaseFlowUi {
  // Opens the modal loader; the flow calls the result exactly once.
  std::function<CloseLoadingDialog()> showLoadingDialog;
  // The duration picker: the chosen plan's index.
  std::function<Task<std::optional<std::int64_t>>(Product product)> pickDurationPlan;
  // The tier picker (only purchasable tiers can be chosen).
  std::function<Task<std::optional<ProductTier>>(Product product, std::set<std::string> waitingTierIds)> pickTier;
  // The pre-order confirmation: true only for "ادامه پیش‌خرید".
  std::function<Task<bool>(ProductTier tier)> confirmPreorder;
  // The payment-method sheet (see paymentMethodSheet).
  std::function<Task<std::optional<PaymentMethod>>(std::int64_t price, std::int64_t balance, std::string title)>
      showPaymentMethodSheet;
  // A one-line result dialog with "باشه".
  std::function<void(const std::string& message)> showInfoDialog;
  // Opens the gateway page in the system browser (none: it stays shut, "could not open").
  LinkOpener openLink;
  // The host screen's lifetime, when it has one beside this object's.
  std::optional<LifetimeToken> screen;
};

class PurchaseFlow {
 public:
  // The flow of the screen whose model is `screen` (which outlives it): a
  // purchase holds the model's busy flag and ends with the model. Money-moving
  // results bump the change counter of notifiers.
  PurchaseFlow(ScreenModel& screen, PurchaseFlowUi ui, PurchasesRepository purchases, WalletRepository wallet,
               AppNotifiers& notifiers, OrderPollTimings timings = kOrderPollTimings);
  // A flow with a screen model of its own.
  PurchaseFlow(PurchaseFlowUi ui, PurchasesRepository purchases, WalletRepository wallet, AppNotifiers& notifiers,
               OrderPollTimings timings = kOrderPollTimings);
  ~PurchaseFlow();
  PurchaseFlow(const PurchaseFlow&) = delete;
  PurchaseFlow& operator=(const PurchaseFlow&) = delete;

  // A purchase or renewal of this screen is under way; further calls do
  // nothing until it ends. The order poll runs after busy is back to false.
  bool busy() const { return screen_->busy(); }
  // The newest order poll of this screen.
  std::uint64_t pollGeneration() const { return pollGeneration_; }

  // Products page: choose (plan, tier, pre-order), choose how to pay, send
  // the order, act on the answer.
  Task<void> buyProduct(Product product, std::set<std::string> waitingTierIds);
  // My subscriptions: choose how to pay, send the renewal, act on the answer.
  Task<void> renewSubscription(Subscription subscription);

  // "gateway" for a free price or an empty (or unreadable) wallet, else the
  // sheet's choice; none when dismissed or the screen is gone.
  Task<std::optional<PaymentMethod>> choosePaymentMethod(std::int64_t price, std::string title);

  // Polls the order until it is paid, refunded, failed or canceled; a newer
  // poll of this screen stops it at its next check. An empty id polls nothing.
  Task<void> pollOrderStatus(std::string orderId);

  // The screen leaves: nothing more is shown; a running poll stops. A flow
  // of a screen's model ends with that model.
  void dispose();

 private:
  bool mounted(const LifetimeToken& life) const;
  void showInfo(const LifetimeToken& life, const std::string& message) const;
  void showPurchaseSuccess(const LifetimeToken& life, const std::optional<std::string>& delivery);
  // Sends the order under the loading dialog and acts on its outcome; a
  // lost answer says so and reloads (the paid-call rule).
  Task<void> submitOrder(Task<Json> request, PaymentMethod method, std::int64_t price,
                         LifetimeToken life);
  Task<void> handlePurchaseResult(Json answer, std::int64_t price, LifetimeToken life);

  PurchaseFlowUi ui_;
  PurchasesRepository purchases_;
  WalletRepository wallet_;
  AppNotifiers& notifiers_;
  OrderPollTimings timings_;
  std::uint64_t pollGeneration_ = 0;
  std::unique_ptr<ScreenModel> ownScreen_;  // none on a screen's model
  ScreenModel* screen_;
};

// The products page's flow: one per screen, on the screen's model, with the
// panel's repositories.
std::unique_ptr<PurchaseFlow> initPurchaseFlow(ScreenModel& screen, PurchaseFlowUi ui, ApiClient& api,
                                               AppNotifiers& notifiers);

}  // namespace talvero
