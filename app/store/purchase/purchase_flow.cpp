/*
 * Takes an order from choice to outcome: pick a target, pick a payment method, send the request,
 * then read the answer. Purchases and renewals differ only in how the request is made and meet in
 * submitOrder, which shows the result at once or opens a gateway page and starts an order poll.
 * Any await can outlast the screen, so the coroutines take a lifetime token first and test it
 * after waiting, before they touch the flow again. Results that may have moved money also notify
 * the other screens through the shared notifiers.
 */
#include "app/store/purchase/purchase_flow.h"

#include <algorithm>
#include <utility>

#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_call.h"
#include "app/core/records/type_error.h"
#include "app/store/purchase/purchase_texts.h"

namespace talvero {

namespace t = purchase_text;

namespace {

// Closes the loading dialog once: explicitly, or when the operation's frame
// goes, whichever comes first.
class LoadingDialog {
 public:
  // Without an opener close_ stays empty, and closing then does nothing.
  explicit LoadingDialog(const std::function<CloseLoadingDialog()>& open) : close_(open ? open() : nullptr) {}
  ~LoadingDialog() { close(); }
  LoadingDialog(const LoadingDialog&) = delete;
  LoadingDialog& operator=(const LoadingDialog&) = delete;
  void close() {
    // Empties close_ before calling it, so the destructor after an explicit close() finds nothing
    // left to call.
    if (auto close = std::exchange(close_, nullptr)) close();
  }

 private:
  CloseLoadingDialog close_;
};

}  // namespace

PurchaseFlow::PurchaseFlow(ScreenModel& screen, PurchaseFlowUi ui, PurchasesRepository purchases,
                           WalletRepository wallet, AppNotifiers& notifiers, OrderPollTimings timings)
    : ui_(std::move(ui)),
      purchases_(purchases),
      wallet_(wallet),
      notifiers_(notifiers),
      timings_(timings),
      screen_(&screen) {}

PurchaseFlow::PurchaseFlow(PurchaseFlowUi ui, PurchasesRepository purchases, WalletRepository wallet,
                           AppNotifiers& notifiers, OrderPollTimings timings)
    : ui_(std::move(ui)),
      purchases_(purchases),
      wallet_(wallet),
      notifiers_(notifiers),
      timings_(timings),
      ownScreen_(std::make_unique<ScreenModel>()),
      screen_(ownScreen_.get()) {}

PurchaseFlow::~PurchaseFlow() { dispose(); }

void PurchaseFlow::dispose() {
  // Only a screen model created by this flow is ended here; a borrowed one belongs to its page.
  if (ownScreen_) ownScreen_->dispose();
}

std::unique_ptr<PurchaseFlow> initPurchaseFlow(ScreenModel& screen, PurchaseFlowUi ui, ApiClient& api,
                                               AppNotifiers& notifiers) {
  return std::make_unique<PurchaseFlow>(screen, std::move(ui), PurchasesRepository(api), WalletRepository(api),
                                        notifiers);
}

bool PurchaseFlow::mounted(const LifetimeToken& life) const {
  // The order matters: ui_ belongs to the flow and is read only once the token says the screen
  // model is alive.
  return life.alive() && (!ui_.screen || ui_.screen->alive());
}

void PurchaseFlow::showInfo(const LifetimeToken& life, const std::string& message) const {
  if (mounted(life) && ui_.showInfoDialog) ui_.showInfoDialog(message);
}

void PurchaseFlow::showPurchaseSuccess(const LifetimeToken& life, const std::optional<std::string>& delivery) {
  // Comes before the dialog and does not depend on it, so other screens reload even if showInfo
  // finds the screen gone.
  notifiers_.bumpChangeCounter();
  showInfo(life, purchaseSuccessText(delivery));
}

Task<void> PurchaseFlow::buyProduct(Product product, std::set<std::string> waitingTierIds) {
  // Busy from here to every way out, while the screen lives.
  auto action = screen_->beginFlowAction();
  if (!action) co_return;
  auto life = screen_->life();

  std::optional<PurchaseTarget> target;
  switch (purchasePath(product, waitingTierIds)) {
    case PurchasePath::notForSale:
      co_return;
    case PurchasePath::direct:
      target = productTarget(product);
      break;
    case PurchasePath::pickPlan: {
      if (!ui_.pickDurationPlan) co_return;
      auto index = co_await ui_.pickDurationPlan(product);
      // Tests whether a plan was chosen, not its value: index 0 is the first plan and goes on.
      if (!index || !mounted(life)) co_return;
      target = planTarget(product, *index);
      break;
    }
    case PurchasePath::pickTier: {
      if (!ui_.pickTier) co_return;
      auto tier = co_await ui_.pickTier(product, waitingTierIds);
      if (!tier || !mounted(life)) co_return;
      // May yield no target for the tier; that case ends at the shared check after the switch.
      target = tierTarget(product, *tier, waitingTierIds);
      if (target && target->preorder) {
        if (!ui_.confirmPreorder) co_return;
        bool confirmed = co_await ui_.confirmPreorder(*tier);
        // Whether the screen still lives after this wait is checked right after the switch.
        if (!confirmed) co_return;
      }
      break;
    }
  }
  if (!target || !mounted(life)) co_return;

  auto method = co_await choosePaymentMethod(target->price, purchaseTitle(target->preorder, target->name));
  if (!method || !mounted(life)) co_return;

  // Copies held by this frame, so the request does not depend on the flow's own members while it
  // is awaited.
  WalletRepository wallet = wallet_;
  PurchasesRepository purchases = purchases_;
  Task<Json> request = *method == PaymentMethod::wallet
                           ? wallet.checkoutWithWallet(target->productId, target->planIndex)
                           : purchases.checkoutWithGateway(target->productId, target->planIndex);
  co_await submitOrder(std::move(request), *method, target->price, life);
}

Task<void> PurchaseFlow::renewSubscription(Subscription subscription) {
  auto action = screen_->beginFlowAction();
  if (!action) co_return;
  auto life = screen_->life();

  const std::int64_t price = subscription.renewPrice;
  auto method = co_await choosePaymentMethod(price, renewalTitle(subscription));
  if (!method || !mounted(life)) co_return;

  PurchasesRepository purchases = purchases_;
  co_await submitOrder(purchases.requestRenewal(subscription.id, paymentMethodText(*method)), *method, price, life);
}

Task<std::optional<PaymentMethod>> PurchaseFlow::choosePaymentMethod(std::int64_t price, std::string title) {
  // Nothing to pay means no wallet lookup and no sheet.
  if (price <= 0) co_return PaymentMethod::gateway;
  auto life = screen_->life();
  WalletRepository wallet = wallet_;
  std::int64_t balance = 0;
  {
    // The inner block ends the loader before the payment sheet is shown, so the two do not
    // overlap.
    LoadingDialog loading(ui_.showLoadingDialog);
    try {
      balance = (co_await wallet.fetchWallet()).balance;
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      // An unreadable wallet counts as empty, which leads to the gateway below instead of stopping
      // the purchase.
      balance = 0;
    }
  }
  if (!mounted(life)) co_return std::nullopt;
  if (balance <= 0) co_return PaymentMethod::gateway;
  if (!ui_.showPaymentMethodSheet) co_return std::nullopt;
  co_return co_await ui_.showPaymentMethodSheet(price, balance, std::move(title));
}

Task<void> PurchaseFlow::submitOrder(Task<Json> request, PaymentMethod method, std::int64_t price,
                                     LifetimeToken life) {
  const bool wallet = method == PaymentMethod::wallet;
  // The run's notifiers outlive this flow, which may be gone after the answer.
  AppNotifiers& notifiers = notifiers_;
  // Keeps a failed request and an unreadable answer alike, so both are classified in one place
  // after the loader's block.
  std::exception_ptr failure;
  {
    LoadingDialog loading(ui_.showLoadingDialog);
    Json answer;
    try {
      answer = co_await std::move(request);
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      failure = std::current_exception();
    }
    // The dialog lives in the window, not the screen: it closes even when
    // the screen is gone.
    loading.close();
    if (!failure) {
      if (!mounted(life)) {
        // Nothing is shown, but other screens learn that money may have moved.
        try {
          // A wallet payment may have been taken whatever the answer says; a gateway order counts
          // only if already activated. An answer that cannot be read is treated as if money had
          // moved.
          if (wallet || readCheckoutAnswer(answer).activated) reloadAfterPaidCall(notifiers);
        } catch (const TypeError&) {
          reloadAfterPaidCall(notifiers);
        }
        co_return;
      }
      try {
        co_await handlePurchaseResult(std::move(answer), price, life);
        co_return;
      } catch (const Cancelled&) {
        throw;
      } catch (...) {
        // The answer came but does not read.
        failure = std::current_exception();
      }
    }
  }
  const PaidCallFailure outcome = classifyPaidCallFailure(failure);
  if (outcome.lostAnswer) reloadAfterPaidCall(notifiers);
  // Must precede showInfo, which is a member call and reads the flow's own fields.
  if (!life.alive()) co_return;
  showInfo(life, outcome.lostAnswer ? std::string(t::kLostAnswer) : outcome.message);
}

Task<void> PurchaseFlow::handlePurchaseResult(Json answer, std::int64_t price, LifetimeToken life) {
  const CheckoutAnswer read = readCheckoutAnswer(answer);
  // Activation wins over a payment link; with neither, the order is reported as merely recorded.
  if (read.activated) {
    showPurchaseSuccess(life, std::nullopt);
    co_return;
  }
  if (!read.paymentUrl.empty()) {
    bool opened = true;
    try {
      co_await openPaymentPage(read.paymentUrl, ui_.openLink);
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      opened = false;
    }
    if (!life.alive()) co_return;
    if (!opened) {
      showInfo(life, t::kGatewayOpenFailed);
      co_return;
    }
    // Spawned, not awaited: the purchase ends here and frees the busy flag while the poll goes on
    // for minutes.
    spawn(pollOrderStatus(read.orderId));
    co_return;
  }
  showInfo(life, orderRecordedText(recordedOrderAmount(answer, price)));
}

Task<void> PurchaseFlow::pollOrderStatus(std::string orderId) {
  if (orderId.empty()) co_return;
  auto life = screen_->life();
  // Each new poll raises the counter, so an older one sees a mismatch in current() at its next
  // check and stops.
  const std::uint64_t generation = ++pollGeneration_;
  const OrderPollTimings timings = timings_;
  PurchasesRepository purchases = purchases_;
  auto current = [&] { return life.alive() && mounted(life) && pollGeneration_ == generation; };

  for (int attempt = 0; attempt < timings.rounds; ++attempt) {
    // With the default timings attempts 0 to 59 wait 3 s each (3 minutes) and attempts 60 to 127
    // wait 15 s each (17 minutes), 20 minutes in all. When the rounds run out the poll ends
    // without a message.
    co_await delay(attempt < timings.fastRounds ? timings.fastInterval : timings.slowInterval);
    if (!current()) co_return;
    std::vector<Purchase> list;
    try {
      list = co_await purchases.fetchPurchases(orderId);
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      if (!current()) co_return;
      // A failed fetch uses up its round and the next wait follows; one network error does not end
      // the poll.
      continue;
    }
    if (!current()) co_return;
    auto order = std::find_if(list.begin(), list.end(), [&](const Purchase& p) { return p.id == orderId; });
    // An order not in the list yet is simply looked for again next round, as is one with a status
    // not handled below.
    if (order == list.end()) continue;
    if (order->status == "paid") {
      showPurchaseSuccess(life, order->delivery);
      co_return;
    }
    if (order->status == "refunded") {
      // A refund changes what other screens show, so they are told; the failed and canceled cases
      // below only inform the user.
      notifiers_.bumpChangeCounter();
      showInfo(life, t::kRefunded);
      co_return;
    }
    if (order->status == "failed" || order->status == "canceled") {
      showInfo(life, t::kNotCompleted);
      co_return;
    }
  }
}

}  // namespace talvero
