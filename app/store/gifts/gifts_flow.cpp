/*
 * Runs the gift actions as coroutines that reach the page through GiftsScreen: check busy and
 * asking_, ask the user, set busy, call the repository, then report. Buy, cancel and claim copy
 * the repository and callbacks before they first suspend, because the flow or the screen may go
 * while they wait; mountedCheck() tells them afterwards. A gateway purchase continues in
 * pollGiftPayment, which reloads until the gift counts as paid. A finished cancel, claim or
 * purchase without a payment page bumps the change counter even when the screen has gone.
 */
#include "app/store/gifts/gifts_flow.h"

#include <stdexcept>
#include <utility>

#include "app/core/api/api_client.h"
#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_call.h"
#include "app/core/records/json_read.h"
#include "app/store/gifts/gifts_texts.h"
#include "app/store/wallet/payment_link.h"

namespace talvero {

namespace t = gifts_text;
using json_read::trim;

namespace {

// Sets the screen's busy flag back when an action ends, while it is mounted.
struct BusyRelease {
  GiftsScreen* screen;
  std::function<bool()> mounted;
  ~BusyRelease() {
    // mounted() is called first because screen may dangle by now. Being a destructor, this covers
    // every exit, a thrown Cancelled included.
    if (mounted()) screen->setBusy(false);
  }
};

}  // namespace

std::string giftClaimedText(const std::string& state) {
  if (state == GiftClaimState::extended) return t::kClaimedExtended;
  if (state == GiftClaimState::queued) return t::kClaimedQueued;
  if (state == GiftClaimState::preorder) return t::kClaimedPreorder;
  return t::kClaimedActive;
}

GiftConfirm giftCancelConfirm(const Gift& gift) {
  return {t::kCancelTitle, formatToman(gift.amount) + t::kCancelMessageSuffix, t::kCancelConfirm, true};
}

GiftConfirm giftClaimConfirm(const Gift& gift, bool extend) {
  if (extend) {
    return {t::kExtendTitle, formatDays(gift.durationDays) + t::kExtendTo + gift.productName + t::kExtendMessageSuffix,
            t::kConfirm, false};
  }
  return {t::kClaimTitle, gift.productName + t::kClaimFor + formatDays(gift.durationDays) + t::kClaimMessageSuffix,
          t::kConfirm, false};
}

GiftsFlow::GiftsFlow(GiftsScreen& screen, LifetimeToken mounted, GiftsRepository repository, GiftsFlowOptions options)
    : screen_(&screen), mounted_(std::move(mounted)), repository_(repository), options_(std::move(options)) {
  // An empty std::function throws when called, so no-ops let the actions call both without a
  // check.
  if (!options_.bumpChangeCounter) options_.bumpChangeCounter = [] {};
  if (!options_.refreshInboxCounts) options_.refreshInboxCounts = [] {};
}

GiftsFlow::~GiftsFlow() { lifetime_.end(); }

std::function<bool()> GiftsFlow::mountedCheck() const {
  // Holds copies of both tokens and not this, so the check can still be called after the flow is
  // destroyed.
  return [own = lifetime_.token(), screen = mounted_] { return own.alive() && screen.alive(); };
}

Task<bool> GiftsFlow::ask(std::function<Task<bool>()> dialog) {
  auto own = lifetime_.token();
  asking_ = true;
  bool answer = false;
  try {
    answer = co_await dialog();
  } catch (...) {
    // A destroyed flow has no asking_ to write; a live one must clear it on failure too, or buy,
    // cancel and claim would stay blocked.
    if (own.alive()) asking_ = false;
    throw;
  }
  if (!own.alive()) co_return false;
  asking_ = false;
  co_return answer;
}

Task<void> GiftsFlow::sendGift(std::optional<GiftPlan> plan, std::int64_t wallet, GiftForm form) {
  GiftsScreen* screen = screen_;
  if (!plan || screen->busy() || asking_) co_return;
  // The digits are counted before trimming, and a short phone stops here with a form error, before
  // any sheet or request.
  if (countPhoneDigits(form.phone) < kGiftPhoneMinDigits) {
    screen->setFormError(std::string(t::kPhoneIncomplete));
    co_return;
  }
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  GiftsRepository repository = repository_;
  screen->removeFocus();
  screen->setFormError(std::nullopt);

  const std::optional<std::string> method = co_await choosePaymentMethod(*plan, wallet);
  if (!method) co_return;
  // Busy from the choice on: the sheet itself never shows the pay button busy.
  screen->setBusy(true);
  BusyRelease release{screen, mounted};

  const std::string phone = trim(form.phone);
  std::optional<GiftPurchase> purchase;
  std::exception_ptr failure;
  try {
    purchase = co_await repository.buyGift(plan->id, phone, trim(form.fromName), trim(form.message), *method, plan->price);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    showBuyFailure(screen, failure, mounted, bump);
    co_return;
  }
  // Without a payment URL there is no page to open and nothing to poll: the gift is reported sent
  // at once.
  if (!purchase->paymentUrl) {
    if (mounted()) {
      screen->clearPhoneAndMessage();
      screen->showSnack(t::kSent);
    }
    bump();
    co_return;
  }
  const bool opened = co_await openPaymentPage(screen, *purchase->paymentUrl);
  if (!mounted()) co_return;
  if (!opened) {
    screen->setFormError(std::string(t::kBuyFailed));
    co_return;
  }
  screen->showSnack(t::kBackAfterPaying);
  // Spawned and not awaited: with the default 40 rounds of 5 s the poll can wait 200 s, and busy
  // must not stay set that long.
  if (!purchase->giftId.empty()) spawn(pollGiftPayment(purchase->giftId, phone));
}

Task<std::optional<std::string>> GiftsFlow::choosePaymentMethod(const GiftPlan& plan, std::int64_t wallet) {
  if (wallet < 1) co_return std::string(GiftPaymentMethod::gateway);
  GiftsScreen* screen = screen_;
  auto mounted = mountedCheck();
  std::optional<std::string> chosen;
  // The inner task answers true whenever the sheet closes, so false here means the flow went while
  // it was open. The choice itself comes back through chosen, where none means dismissed.
  const bool alive = co_await ask([&]() -> Task<bool> {
    chosen = co_await screen->showPaymentMethodSheet(plan.price, wallet, t::kMethodSheetTitlePrefix + plan.productName);
    co_return true;
  });
  // busy() is read again because it may have changed while the sheet was open.
  if (!alive || !chosen || !mounted() || screen->busy()) co_return std::nullopt;
  co_return chosen;
}

void GiftsFlow::showBuyFailure(GiftsScreen* screen, std::exception_ptr failure, const std::function<bool()>& mounted,
                               const std::function<void()>& bump) {
  const PaidCallFailure outcome = classifyPaidCallFailure(failure);
  if (outcome.lostAnswer) {
    // The increase reloads the page: the history shows whether it went through.
    bump();
    if (mounted()) screen->showInfoDialog(t::kLostAnswer);
  } else if (mounted()) {
    screen->setFormError(outcome.message);
    spawn(screen->reloadSilently());
  }
}

Task<bool> GiftsFlow::openPaymentPage(GiftsScreen* screen, std::string url) {
  // A refused link and a browser that did not open give the same false, which sendGift shows as
  // one form error.
  if (!isSecurePaymentUrl(url)) co_return false;
  try {
    co_await screen->openExternalLink(url);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    co_return false;
  }
  co_return true;
}

Task<void> GiftsFlow::pollGiftPayment(std::string giftId, std::string phone) {
  if (giftId.empty()) co_return;
  // Taking a new number retires the older poll: a poll with generation 1 stops at its next check
  // once this becomes 2.
  const std::uint64_t generation = ++pollGeneration_;
  auto mounted = mountedCheck();
  GiftsScreen* screen = screen_;
  const auto interval = options_.pollInterval;
  const int rounds = options_.pollRounds;
  // mounted() first: it says whether this flow still exists.
  auto current = [&] { return mounted() && pollGeneration_ == generation; };
  for (int round = 0; round < rounds; ++round) {
    co_await delay(interval);
    // Checked after the delay and again after the reload, as either wait can end with the screen
    // gone or a newer poll running.
    if (!current()) co_return;
    co_await screen->reloadSilently();
    if (!current()) co_return;
    const GiftsOverview* overview = screen->overview();
    const Gift* gift = overview != nullptr ? overview->sentGiftById(giftId) : nullptr;
    // A missing overview, a gift not listed yet and an unpaid one all wait for the next round;
    // after the last round the poll ends silently.
    if (gift == nullptr || !gift->isPaid()) continue;
    // Clears the form only if it still holds the phone of this purchase, so a number typed since
    // for another gift stays.
    if (trim(screen->phoneText()) == phone) screen->clearPhoneAndMessage();
    screen->showSnack(t::kPaidAndSent);
    co_return;
  }
}

Task<void> GiftsFlow::cancelGift(Gift gift) {
  GiftsScreen* screen = screen_;
  if (screen->busy() || asking_) co_return;
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  GiftsRepository repository = repository_;
  const bool confirmed = co_await ask([screen, confirm = giftCancelConfirm(gift)] { return screen->confirmDialog(confirm); });
  if (!confirmed || !mounted() || screen->busy()) co_return;
  screen->setBusy(true);
  BusyRelease release{screen, mounted};

  std::exception_ptr failure;
  try {
    co_await repository.postGiftCancel(gift.id);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    if (mounted()) screen->showSnack(t::kCancelled);
    bump();
    co_return;
  }
  if (!mounted()) co_return;
  const std::string text = failureText(failure, t::kCancelFailed);
  screen->showSnack(text);
  try {
    // An exception_ptr can only be inspected by throwing it again. An ApiError reloads the lists;
    // other failures end with the snack.
    std::rethrow_exception(failure);
  } catch (const ApiError&) {
    spawn(screen->reloadSilently());
  } catch (...) {
  }
}

Task<void> GiftsFlow::claimGift(Gift gift, bool extend) {
  GiftsScreen* screen = screen_;
  if (screen->busy() || asking_) co_return;
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  auto refreshInbox = options_.refreshInboxCounts;
  GiftsRepository repository = repository_;
  const bool confirmed = co_await ask([screen, confirm = giftClaimConfirm(gift, extend)] { return screen->confirmDialog(confirm); });
  if (!confirmed || !mounted() || screen->busy()) co_return;
  screen->setBusy(true);
  BusyRelease release{screen, mounted};

  std::exception_ptr failure;
  try {
    const std::string state = co_await repository.postGiftClaim(gift.id, extend);
    if (mounted()) screen->showSnack(giftClaimedText(state));
    bump();
    refreshInbox();
    co_return;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (!mounted()) co_return;
  screen->showSnack(failureText(failure, t::kClaimFailed));
  try {
    std::rethrow_exception(failure);
  } catch (const ApiError&) {
    spawn(screen->reloadSilently());
  } catch (...) {
  }
}

void GiftsFlow::markLoaded() { lastLoad_ = appClock().now(); }

void GiftsFlow::onGiftsResumed() {
  if (!mounted_.alive()) return;
  // An age of exactly 20 000 ms, the default, still counts as fresh; with no successful load yet
  // the page reloads.
  if (lastLoad_ && appClock().now() - *lastLoad_ <= options_.resumeReloadAfter) return;
  spawn(screen_->reloadSilently());
}

}  // namespace talvero
