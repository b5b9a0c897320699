/*
 * Runs a wallet top-up from the button press to the news that the balance rose. startWalletTopUp
 * checks the amount, asks the panel for a payment address, notes the current balance and opens the
 * page. The next resume then starts a timed poll, which reloads silently and compares the screen's
 * balance with the noted one. Lifetime tokens guard the steps after a wait, and timerId_ tells the
 * current poll from ended ones.
 */
#include "app/store/wallet/wallet_top_up.h"

#include "app/core/paid/paid_call.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

WalletTopUp::WalletTopUp(ScreenModel& screen, WalletRepository repository, WalletTopUpHost host,
                         AppNotifiers& notifiers, WalletPollTimings timings)
    : repository_(repository),
      host_(std::move(host)),
      notifiers_(notifiers),
      timings_(timings),
      screen_(&screen) {}

// Members are set up in the order the class declares them, so ownScreen_ must stay declared before
// screen_, which takes its pointer.
WalletTopUp::WalletTopUp(WalletRepository repository, WalletTopUpHost host, AppNotifiers& notifiers,
                         WalletPollTimings timings)
    : repository_(repository),
      host_(std::move(host)),
      notifiers_(notifiers),
      timings_(timings),
      ownScreen_(std::make_unique<ScreenModel>()),
      screen_(ownScreen_.get()) {
  // busy of its own model reaches the host as a change.
  ownChanges_ = ownScreen_->listen([this] { notify(); });
}

WalletTopUp::~WalletTopUp() { dispose(); }

// A borrowed model is left alone, since its screen disposes of it. The destructor runs this again
// after an explicit call.
void WalletTopUp::dispose() {
  cancelPoll();
  if (ownScreen_) ownScreen_->dispose();
}

bool WalletTopUp::mounted() const {
  return screen_->mounted() && (!host_.screen || host_.screen->alive());
}

void WalletTopUp::notify() {
  if (mounted() && host_.changed) host_.changed();
}

void WalletTopUp::clearError() {
  if (!topUpError_) return;
  topUpError_.reset();
  notify();
}

Task<void> WalletTopUp::startWalletTopUp(std::string amountText) {
  const auto amount = parsedTopUpAmount(amountText);
  const auto view = host_.view ? host_.view() : std::nullopt;
  if (auto refusal = topUpAmountError(amount, view)) {
    topUpError_ = std::move(refusal);
    notify();
    co_return;
  }
  if (busy() || !screen_->mounted()) co_return;
  // Cleared without a notify, because the busy change that follows reaches the listeners.
  topUpError_.reset();
  // Busy before the request, until every way out (listeners hear both).
  auto action = screen_->beginFlowAction();
  if (!action) co_return;

  auto life = screen_->life();
  // Copied before the first wait: this object may be gone when the request returns, so members are
  // touched again only after life.alive().
  LinkOpener opener = host_.openLink;
  WalletRepository repository = repository_;
  AppNotifiers& notifiers = notifiers_;  // the run's: outlives this object
  std::optional<std::string> error;
  std::string url;
  bool sent = false;
  try {
    url = co_await repository.postWalletTopUp(*amount);
    sent = true;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    const PaidCallFailure outcome = classifyPaidCallFailure(std::current_exception());
    // The charge may have gone through although its answer was lost, so the reload is asked for
    // even when the screen has left.
    if (outcome.lostAnswer) reloadAfterPaidCall(notifiers);
    error = outcome.lostAnswer ? std::string(wallet_text::kLostAnswer) : outcome.message;
  }
  if (sent) {
    try {
      if (life.alive()) {
        auto now = host_.view ? host_.view() : std::nullopt;
        // Taken before the page opens, so money arriving while the user pays counts as a rise.
        // Without a view there is no baseline and the poll announces nothing.
        balanceAtTopUp_ = now ? std::optional(now->balance) : std::nullopt;
      }
      co_await openPaymentPage(std::move(url), opener);
      if (life.alive()) {
        awaitingGateway_ = true;
        if (mounted() && host_.showSnack) host_.showSnack(wallet_text::kReturnAfterPaying, kReturnSnackDuration);
      }
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      error = wallet_text::kOpenFailed;
    }
  }
  if (!life.alive()) co_return;
  // Set while the action still holds busy, so listeners woken by its release already find the
  // error.
  if (error && mounted()) topUpError_ = std::move(error);
}

void WalletTopUp::onWalletResumed() {
  if (!awaitingGateway_) return;
  awaitingGateway_ = false;
  startWalletPoll();
}

// Ticks are spawned without the cancel token, so clearing timerId_ is what stops those still
// waiting for a load.
void WalletTopUp::cancelPoll() {
  timerId_ = 0;
  if (timerCancel_) timerCancel_->cancel();
  timerCancel_.reset();
}

void WalletTopUp::startWalletPoll() {
  cancelPoll();
  pollCounter_ = timings_.ticks;
  if (host_.loadSilently) spawn(host_.loadSilently());
  // Numbers are not reused, so a late tick of an earlier timer cannot match. With 40 ticks of 5
  // seconds, this start and ticks 1 to 39 load, and tick 40 ends the poll after about 200 seconds.
  timerId_ = ++lastTimer_;
  timerCancel_.emplace();
  spawn(runTimer(timerId_, screen_->life()), timerCancel_->token());
}

Task<void> WalletTopUp::runTimer(std::uint64_t id, LifetimeToken life) {
  try {
    for (;;) {
      co_await delay(timings_.interval);
      if (!life.alive() || timerId_ != id) co_return;
      // Ticks do not wait for one another.
      spawn(walletPollTick(id));
    }
  } catch (const Cancelled&) {
  }
}

Task<void> WalletTopUp::walletPollTick(std::uint64_t id) {
  auto life = screen_->life();
  if (!mounted()) {
    if (timerId_ == id) cancelPoll();
    co_return;
  }
  if (--pollCounter_ <= 0) {
    if (timerId_ == id) cancelPoll();
    co_return;
  }
  if (host_.loadSilently) co_await host_.loadSilently();
  // Ticks can overlap, so another one may have ended the poll during this load.
  if (!life.alive() || timerId_ != id) co_return;
  const auto view = host_.view ? host_.view() : std::nullopt;
  if (!view || !balanceAtTopUp_) co_return;
  // With 500 noted and a purchase of 200, the baseline drops to 300; a top-up of 100 then gives
  // 400 and is announced, though 400 is below 500.
  if (view->balance < *balanceAtTopUp_) {
    // Money went out meanwhile; the top-up shows as a rise from here.
    balanceAtTopUp_ = view->balance;
    co_return;
  }
  if (view->balance == *balanceAtTopUp_) co_return;
  // Stopped before the counter is bumped, so an overlapping tick cannot announce the same charge
  // twice.
  cancelPoll();
  notifiers_.bumpChangeCounter();
  if (mounted() && host_.showSnack) host_.showSnack(wallet_text::kCharged, kChargedSnackDuration);
}

}  // namespace talvero
