#include "app/store/gifts/gifts_flow.h"

#include <stdexcept>
#include <utility>

#include "app/core/api/api_client.h"
#include "app/core/format/persian_format.h"
#include "app/core/notifiers/external_link.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/records/json_read.h"
#include "app/store/gifts/gifts_texts.h"

namespace talvero {

namespace t = gifts_text;
using json_read::trim;

namespace {

// Sets the screen's busy flag back when an action ends, while it is mounted.
struct BusyRelease {
  GiftsScreen* screen;
  std::function<bool()> mounted;
  ~BusyRelease() {
    if (mounted()) screen->setBusy(false);
  }
};

bool isLostAnswer(const ApiError& error) { return !error.status || *error.status > 499; }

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

bool isGiftPaymentUrlAllowed(const std::string& url) {
  auto target = externalLinkTarget(url);
  if (!target || target->size() < 6) return false;
  return g_ascii_strncasecmp(target->c_str(), "https:", 6) == 0;
}

GiftsFlow::GiftsFlow(GiftsScreen& screen, LifetimeToken mounted, GiftsRepository repository, GiftsFlowOptions options)
    : screen_(&screen), mounted_(std::move(mounted)), repository_(repository), options_(std::move(options)) {
  if (!options_.bumpChangeCounter) options_.bumpChangeCounter = [] { talvero::bumpChangeCounter(); };
  if (!options_.refreshInboxCounts) options_.refreshInboxCounts = [] { spawn(talvero::refreshInboxCounts()); };
}

GiftsFlow::~GiftsFlow() { lifetime_.end(); }

std::function<bool()> GiftsFlow::mountedCheck() const {
  return [own = lifetime_.token(), screen = mounted_] { return own.alive() && screen.alive(); };
}

Task<void> GiftsFlow::sendGift(std::optional<GiftPlan> plan, std::int64_t wallet, GiftForm form) {
  GiftsScreen* screen = screen_;
  if (!plan || screen->busy()) co_return;
  if (countPhoneDigits(form.phone) < kGiftPhoneMinDigits) {
    screen->setFormError(std::string(t::kPhoneIncomplete));
    co_return;
  }
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  GiftsRepository repository = repository_;
  screen->removeFocus();
  screen->setFormError(std::nullopt);
  screen->setBusy(true);
  BusyRelease release{screen, mounted};

  std::string method = GiftPaymentMethod::gateway;
  if (wallet >= 1) {
    auto chosen = co_await screen->showPaymentMethodSheet(plan->price, wallet, t::kMethodSheetTitlePrefix + plan->productName);
    if (!chosen || !mounted()) co_return;
    method = *chosen;
  }

  const std::string phone = trim(form.phone);
  std::exception_ptr failure;
  try {
    GiftPurchase purchase =
        co_await repository.buyGift(plan->id, phone, trim(form.fromName), trim(form.message), method, plan->price);
    if (!purchase.paymentUrl) {
      if (mounted()) {
        screen->clearPhoneAndMessage();
        screen->showSnack(t::kSent);
      }
      bump();
      co_return;
    }
    if (!isGiftPaymentUrlAllowed(*purchase.paymentUrl)) throw std::invalid_argument("unsupported url");
    co_await screen->openExternalLink(*purchase.paymentUrl);
    if (!mounted()) co_return;
    screen->showSnack(t::kBackAfterPaying);
    if (!purchase.giftId.empty()) spawn(pollGiftPayment(purchase.giftId, phone));
    co_return;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }

  std::optional<std::string> panelMessage;
  try {
    std::rethrow_exception(failure);
  } catch (const ApiError& error) {
    if (method == GiftPaymentMethod::wallet && isLostAnswer(error)) {
      bump();
      if (mounted()) screen->showInfoDialog(t::kLostAnswer);
      co_return;
    }
    panelMessage = error.message;
  } catch (...) {
  }
  if (!mounted()) co_return;
  screen->setFormError(panelMessage.value_or(t::kBuyFailed));
  if (panelMessage) spawn(screen->reloadSilently());
}

Task<void> GiftsFlow::pollGiftPayment(std::string giftId, std::string phone) {
  if (giftId.empty()) co_return;
  const std::uint64_t generation = ++pollGeneration_;
  auto mounted = mountedCheck();
  GiftsScreen* screen = screen_;
  const auto interval = options_.pollInterval;
  const int rounds = options_.pollRounds;
  // mounted() first: it says whether this flow still exists.
  auto current = [&] { return mounted() && pollGeneration_ == generation; };
  for (int round = 0; round < rounds; ++round) {
    co_await delay(interval);
    if (!current()) co_return;
    co_await screen->reloadSilently();
    if (!current()) co_return;
    const GiftsOverview* overview = screen->overview();
    const Gift* gift = overview != nullptr ? overview->sentGiftById(giftId) : nullptr;
    if (gift == nullptr || !gift->isPaid()) continue;
    if (trim(screen->phoneText()) == phone) screen->clearPhoneAndMessage();
    screen->showSnack(t::kPaidAndSent);
    co_return;
  }
}

Task<void> GiftsFlow::cancelGift(Gift gift) {
  GiftsScreen* screen = screen_;
  if (screen->busy()) co_return;
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  GiftsRepository repository = repository_;
  screen->setBusy(true);
  BusyRelease release{screen, mounted};
  const bool confirmed = co_await screen->confirmDialog(giftCancelConfirm(gift));
  if (!confirmed || !mounted()) co_return;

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
    std::rethrow_exception(failure);
  } catch (const ApiError&) {
    spawn(screen->reloadSilently());
  } catch (...) {
  }
}

Task<void> GiftsFlow::claimGift(Gift gift, bool extend) {
  GiftsScreen* screen = screen_;
  if (screen->busy()) co_return;
  auto mounted = mountedCheck();
  auto bump = options_.bumpChangeCounter;
  auto refreshInbox = options_.refreshInboxCounts;
  GiftsRepository repository = repository_;
  screen->setBusy(true);
  BusyRelease release{screen, mounted};
  const bool confirmed = co_await screen->confirmDialog(giftClaimConfirm(gift, extend));
  if (!confirmed || !mounted()) co_return;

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

void GiftsFlow::markLoaded() { lastLoad_ = options_.now(); }

void GiftsFlow::onGiftsResumed() {
  if (!mounted_.alive()) return;
  if (lastLoad_ && options_.now() - *lastLoad_ <= options_.resumeReloadAfter) return;
  spawn(screen_->reloadSilently());
}

}  // namespace talvero
