// The top-up action of the wallet screen and the balance poll after a
// gateway top-up, without widgets. The screen's view model owns one and
// forwards the button, the amount edits and the "resumed" lifecycle event;
// the top-up runs as the model's guarded action (its busy flag, lifetime).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/screen/screen_model.h"
#include "app/store/wallet/payment_link.h"
#include "app/store/wallet/wallet_records.h"
#include "app/store/wallet/wallet_repository.h"

namespace talvero {

struct WalletPollTimings {
  std::chrono::milliseconds interval{5000};
  int ticks = 40;  // tick 40 ends the poll: at most 40 loads with the first
};
inline constexpr WalletPollTimings kWalletPollTimings{};

// What the top-up reaches of its screen.
struct WalletTopUpHost {
  // The view the screen holds now (none before the first load).
  std::function<std::optional<WalletView>()> view;
  // The screen's silent load; it swallows its own failures.
  std::function<Task<void>()> loadSilently;
  // A snack bar for the given time.
  std::function<void(const std::string& text, std::chrono::seconds duration)> showSnack;
  // busy or topUpError changed (busy of a screen's model tells the model's
  // listeners itself).
  std::function<void()> changed;
  LinkOpener openLink;  // none: the gateway page stays shut ("could not open")
  // The screen's own lifetime, when it has one beside this object's.
  std::optional<LifetimeToken> screen;
};

class WalletTopUp {
 public:
  static constexpr std::chrono::seconds kReturnSnackDuration{6};
  static constexpr std::chrono::seconds kChargedSnackDuration{4};

  // The top-up of the screen whose model is `screen` (which outlives it).
  // A charge it sees (or a lost answer) bumps the change counter of notifiers.
  WalletTopUp(ScreenModel& screen, WalletRepository repository, WalletTopUpHost host, AppNotifiers& notifiers,
              WalletPollTimings timings = kWalletPollTimings);
  // A top-up with a screen model of its own.
  WalletTopUp(WalletRepository repository, WalletTopUpHost host, AppNotifiers& notifiers,
              WalletPollTimings timings = kWalletPollTimings);
  ~WalletTopUp();
  WalletTopUp(const WalletTopUp&) = delete;
  WalletTopUp& operator=(const WalletTopUp&) = delete;

  bool busy() const { return screen_->busy(); }
  const std::optional<std::string>& topUpError() const { return topUpError_; }
  bool awaitingGateway() const { return awaitingGateway_; }
  std::optional<std::int64_t> balanceAtTopUp() const { return balanceAtTopUp_; }
  bool polling() const { return timerId_ != 0; }
  int pollCounter() const { return pollCounter_; }

  // A chip or an edit of the amount.
  void clearError();

  // The "پرداخت و شارژ" button with the amount field's text. busy is set
  // before the request, so a second press while it runs sends nothing.
  Task<void> startWalletTopUp(std::string amountText);

  // The application came back to the foreground: starts the poll once after
  // the gateway page was opened.
  void onWalletResumed();

  // Starts (or restarts) the poll: a silent load now, then a tick every
  // interval. The poll tells "کیف پول شما شارژ شد." once the balance rose
  // above the balance at the top-up; a lower balance (a purchase meanwhile)
  // becomes the new baseline. Only the current timer's ticks act.
  void startWalletPoll();
  void cancelPoll();

  // The screen leaves: nothing more is shown or changed; the poll stops. A
  // top-up of a screen's model ends with that model.
  void dispose();

 private:
  bool mounted() const;
  void notify();
  Task<void> runTimer(std::uint64_t id, LifetimeToken life);
  Task<void> walletPollTick(std::uint64_t id);

  WalletRepository repository_;
  WalletTopUpHost host_;
  AppNotifiers& notifiers_;
  WalletPollTimings timings_;
  std::optional<std::string> topUpError_;
  bool awaitingGateway_ = false;
  std::optional<std::int64_t> balanceAtTopUp_;
  int pollCounter_ = 0;
  std::uint64_t timerId_ = 0;   // the current timer, 0: none
  std::uint64_t lastTimer_ = 0;
  std::optional<CancelSource> timerCancel_;
  std::unique_ptr<ScreenModel> ownScreen_;  // none on a screen's model
  ScreenModel* screen_;
  ScopedListener ownChanges_;
};

}  // namespace talvero
