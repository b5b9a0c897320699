// The gift actions without widgets: buy (wallet or gateway), the payment
// poll, cancel, claim, and the reload on return to the application.
//
// The screen (its view model and page) implements GiftsScreen: the flow
// reads and sets the screen's busy flag, form error and fields through it,
// and shows dialogs, snack bars and the system browser through it.
//
// Every action checks busy before its dialog and sets it once the user has
// confirmed or chosen, so the dialog never shows the screen busy; while a
// dialog of the flow is open, a second action does nothing. A newer payment poll stops
// an older one at its next check. Nothing touches the screen once its
// lifetime has ended; money-moving results still bump changeCounter.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/store/gifts/gifts_records.h"
#include "app/store/gifts/gifts_repository.h"

namespace talvero {

inline constexpr std::chrono::milliseconds kGiftPollInterval{5000};
inline constexpr int kGiftPollRounds = 40;
// On return to the application, a load older than this reloads silently.
inline constexpr std::chrono::milliseconds kGiftsResumeReloadAfter{20000};

struct GiftConfirm {
  std::string title;
  std::string message;
  std::string confirmLabel;
  bool destructive = false;
};

// What the flow needs from the gifts screen.
class GiftsScreen {
 public:
  virtual ~GiftsScreen() = default;

  virtual bool busy() const = 0;
  virtual void setBusy(bool busy) = 0;
  virtual void setFormError(std::optional<std::string> error) = 0;
  virtual void removeFocus() = 0;
  virtual std::string phoneText() const = 0;
  virtual void clearPhoneAndMessage() = 0;  // the sender's name stays
  // loadGifts with silent = true; ends when that load has ended, either way.
  virtual Task<void> reloadSilently() = 0;
  // The overview shown now, or null.
  virtual const GiftsOverview* overview() const = 0;

  // The purchase flow's method sheet: "wallet", "gateway", or none when dismissed.
  virtual Task<std::optional<std::string>> showPaymentMethodSheet(std::int64_t price, std::int64_t balance,
                                                                 std::string title) = 0;
  virtual Task<bool> confirmDialog(GiftConfirm confirm) = 0;
  virtual void showInfoDialog(std::string message) = 0;
  virtual void showSnack(std::string text) = 0;
  // Opens the address in the system browser; throws when it cannot.
  virtual Task<void> openExternalLink(std::string url) = 0;
};

// The gift form's texts as typed.
struct GiftForm {
  std::string phone;
  std::string fromName;
  std::string message;
};

struct GiftsFlowOptions {
  std::chrono::milliseconds pollInterval = kGiftPollInterval;
  int pollRounds = kGiftPollRounds;
  std::chrono::milliseconds resumeReloadAfter = kGiftsResumeReloadAfter;
  std::function<void()> bumpChangeCounter;   // the run's change counter bump; none: nothing bumped
  std::function<void()> refreshInboxCounts;  // the run's inbox refresh, not awaited; default: none
};

class GiftsFlow {
 public:
  // mounted: the screen's lifetime.
  GiftsFlow(GiftsScreen& screen, LifetimeToken mounted, GiftsRepository repository,
            GiftsFlowOptions options = GiftsFlowOptions());
  ~GiftsFlow();
  GiftsFlow(const GiftsFlow&) = delete;
  GiftsFlow& operator=(const GiftsFlow&) = delete;

  // The pay button: plan is the selected plan (none: nothing happens), wallet
  // the overview's balance. A phone with fewer than ten digits never reaches
  // the panel; it goes trimmed and as typed. A wallet below 1 pays through
  // the gateway without asking.
  Task<void> sendGift(std::optional<GiftPlan> plan, std::int64_t wallet, GiftForm form);
  // After a gateway purchase: reloads every interval until the gift is in
  // the sent list as paid. An empty giftId polls nothing.
  Task<void> pollGiftPayment(std::string giftId, std::string phone);
  Task<void> cancelGift(Gift gift);
  Task<void> claimGift(Gift gift, bool extend);

  // A load of the overview succeeded now.
  void markLoaded();
  // The application came back to the foreground: reloads silently when the
  // last successful load is older than resumeReloadAfter (monotonic clock).
  void onGiftsResumed();

  std::uint64_t pollGeneration() const { return pollGeneration_; }

 private:
  std::function<bool()> mountedCheck() const;
  // Runs a dialog with asking_ set; false when the flow went meanwhile.
  Task<bool> ask(std::function<Task<bool>()> dialog);
  // The wallet or the gateway: asks when the wallet holds at least 1; none
  // when the sheet closed without a choice or the screen went meanwhile.
  Task<std::optional<std::string>> choosePaymentMethod(const GiftPlan& plan, std::int64_t wallet);
  // A failed purchase: a lost answer reloads through the change counter and
  // says so; any other failure shows under the form and reloads silently.
  // The flow may be gone: mounted() says whether the screen may be touched.
  static void showBuyFailure(GiftsScreen* screen, std::exception_ptr failure, const std::function<bool()>& mounted,
                             const std::function<void()>& bump);
  // Opens the gateway's page; false when the link is not secure or did not open.
  static Task<bool> openPaymentPage(GiftsScreen* screen, std::string url);

  GiftsScreen* screen_;
  LifetimeToken mounted_;
  GiftsRepository repository_;
  GiftsFlowOptions options_;
  std::uint64_t pollGeneration_ = 0;
  bool asking_ = false;  // a sheet or confirmation of the flow is open
  std::optional<Clock::TimePoint> lastLoad_;  // on appClock()
  Lifetime lifetime_;
};

// The snack text of a claim's answer state.
std::string giftClaimedText(const std::string& state);
// The confirmations of cancel and claim.
GiftConfirm giftCancelConfirm(const Gift& gift);
GiftConfirm giftClaimConfirm(const Gift& gift, bool extend);

}  // namespace talvero
