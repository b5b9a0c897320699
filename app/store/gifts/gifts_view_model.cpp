/*
 * Keeps the state behind the gifts page and links the page with GiftsFlow. Answers enter through
 * loadGifts; the user's gift actions go to flow_, which gets this object as its GiftsScreen and
 * reports busy, form errors and dialogs back through it. Those calls change the state here or go
 * on to a page hook when one is set. Changes told by the notifiers come back as silent reloads
 * until dispose drops the listeners.
 */
#include "app/store/gifts/gifts_view_model.h"

#include <utility>

#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "app/store/gifts/gifts_texts.h"

namespace talvero {

namespace {

Task<std::optional<std::string>> noMethod() { co_return std::nullopt; }
Task<bool> notConfirmed() { co_return false; }

// A bump named in options wins. The default one holds a reference, so notifiers must outlive the
// flow.
GiftsFlowOptions bumping(GiftsFlowOptions options, AppNotifiers& notifiers) {
  if (!options.bumpChangeCounter) options.bumpChangeCounter = [&notifiers] { notifiers.bumpChangeCounter(); };
  return options;
}

}  // namespace

GiftsViewModel::GiftsViewModel(GiftsRepository repository, AppNotifiers& notifiers, GiftsViewHooks hooks,
                               GiftsFlowOptions options)
    : repository_(repository),
      hooks_(std::move(hooks)),
      flow_(*this, life(), repository, bumping(std::move(options), notifiers)) {
  auto reload = [this] {
    if (mounted()) spawn(loadGifts(true));
  };
  changes_ = notifiers.changeCounter().listen(reload);
  inbox_ = notifiers.inboxCounts().listen(reload);
}

GiftsViewModel::~GiftsViewModel() { dispose(); }

void GiftsViewModel::dispose() {
  // The listeners go first, so no notifier change can start a reload while the rest is taken down.
  // The destructor calls dispose again after an explicit one, so each step must bear a second run.
  changes_.reset();
  inbox_.reset();
  ScreenModel::dispose();
  busyAction_.reset();
}

const GiftPlan* GiftsViewModel::selectedPlan() const {
  if (!overview_ || !selectedPlanId_) return nullptr;
  return overview_->planById(*selectedPlanId_);
}

Task<void> GiftsViewModel::loadGifts(bool silent) {
  // Both live in the coroutine's frame and stay usable if the model goes during the await; flow_
  // is a member, so alive is checked before touching it.
  GiftsRepository repository = repository_;
  const LifetimeToken alive = life();
  auto take = [this](GiftsOverview answer) {
    // Only the first answer may fill the name, and only an empty field, so a name the user clears
    // later stays cleared. This and the plan's choice read answer before it is moved away.
    if (!overview_ && fromName_.empty()) fromName_ = answer.myName;
    selectedPlanId_ = followSelectedPlan(answer, selectedPlanId_);
    overview_ = std::move(answer);
  };
  const bool answered = co_await runLoad(load_, silent, repository.fetchGifts(), gifts_text::kLoadError, take);
  // The resume rule counts from the last successful answer, shown or overtaken.
  if (answered && alive) flow_.markLoaded();
}

Task<void> GiftsViewModel::refresh() { return loadGifts(overview_.has_value()); }

void GiftsViewModel::onResumed() { flow_.onGiftsResumed(); }

void GiftsViewModel::selectPlan(const std::string& planId) {
  if (!mounted() || selectedPlanId_ == planId) return;
  selectedPlanId_ = planId;
  notify();
}

Task<void> GiftsViewModel::sendGift() {
  // Copied, because a reload that lands while the flow is waiting replaces the overview this
  // pointer was looked up in.
  std::optional<GiftPlan> plan;
  if (const GiftPlan* selected = selectedPlan()) plan = *selected;
  const std::int64_t wallet = overview_ ? overview_->wallet : 0;
  return flow_.sendGift(std::move(plan), wallet, GiftForm{phone_, fromName_, message_});
}

Task<void> GiftsViewModel::cancelGift(Gift gift) { return flow_.cancelGift(std::move(gift)); }

Task<void> GiftsViewModel::claimGift(Gift gift, bool extend) { return flow_.claimGift(std::move(gift), extend); }

// ---------------------------------------------------------------- GiftsScreen

void GiftsViewModel::setBusy(bool busy) {
  if (busy) {
    // A repeated true keeps the action already held instead of beginning a second.
    if (!busyAction_) {
      if (auto action = beginAction()) busyAction_.emplace(std::move(*action));
    }
  } else {
    busyAction_.reset();  // clears busy and tells the listeners
  }
}

void GiftsViewModel::setFormError(std::optional<std::string> error) {
  if (!mounted() || formError_ == error) return;
  formError_ = std::move(error);
  notify();
}

void GiftsViewModel::removeFocus() {
  if (hooks_.removeFocus) hooks_.removeFocus();
}

void GiftsViewModel::clearPhoneAndMessage() {
  phone_.clear();
  message_.clear();
  notify();
}

Task<void> GiftsViewModel::reloadSilently() { return loadGifts(true); }

Task<std::optional<std::string>> GiftsViewModel::showPaymentMethodSheet(std::int64_t price, std::int64_t balance,
                                                                       std::string title) {
  // Calling an empty std::function would throw, so a missing sheet answers with a finished task
  // that holds no method.
  if (!hooks_.paymentMethodSheet) return noMethod();
  return hooks_.paymentMethodSheet(price, balance, std::move(title));
}

Task<bool> GiftsViewModel::confirmDialog(GiftConfirm confirm) {
  if (!hooks_.confirmDialog) return notConfirmed();
  return hooks_.confirmDialog(std::move(confirm));
}

void GiftsViewModel::showInfoDialog(std::string message) {
  if (hooks_.infoDialog) hooks_.infoDialog(std::move(message));
}

void GiftsViewModel::showSnack(std::string text) {
  if (hooks_.snack) hooks_.snack(std::move(text));
}

Task<void> GiftsViewModel::openExternalLink(std::string url) {
  if (hooks_.openExternalLink) return hooks_.openExternalLink(std::move(url));
  return linkOpener(nullptr)(std::move(url));
}

}  // namespace talvero
