/*
 * Loads the organisation view, holds it for the page and lets one interaction run at a time.
 * Actions run in performOrgAction, which gets this model as its screen for dialogs, busy state and
 * the new view. Notifier changes cause silent reloads, except while an action is being sent.
 */
#include "app/org/panel/org_panel_view_model.h"

#include "app/core/notifiers/notifiers.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

OrgPanelViewModel::OrgPanelViewModel(OrgRepository repository, AppNotifiers& notifiers,
                                     OrgPanelEnvironment environment)
    : repository_(repository), notifiers_(notifiers), env_(std::move(environment)) {
  // The page assigns its own clock over the default, and that one may be empty.
  if (!env_.now) env_.now = nowDateTime;
  counterListener_ = notifiers_.changeCounter().listen([this] { reloadOrgQuietly(); });
  inboxListener_ = notifiers_.inboxCounts().listen([this] { reloadOrgQuietly(); });
}

OrgPanelViewModel::~OrgPanelViewModel() { dispose(); }

// Reached from the page's destructor and again from this class's own, so each step must bear
// repeating.
void OrgPanelViewModel::dispose() {
  counterListener_ = ScopedListener();
  inboxListener_ = ScopedListener();
  ScreenModel::dispose();
}

Task<bool> OrgPanelViewModel::loadOrg(bool silent) {
  // The copy and the token live in the coroutine's frame; after the wait, lastLoad_ is written
  // only while the model is alive.
  OrgRepository repository = repository_;
  const LifetimeToken alive = life();
  const bool answered = co_await runLoad(load_, silent, repository.fetchOrg(), org_texts::kLoadFailed,
                                         [this](OrgView fetched) { view_ = std::move(fetched); });
  // The resume rule counts from the last successful answer, shown or overtaken.
  if (answered && alive) lastLoad_ = env_.now();
  co_return answered;
}

void OrgPanelViewModel::reloadOrgQuietly() {
  if (!mounted() || sending_) return;
  spawn(startLoad(true));
}

void OrgPanelViewModel::onOrgResumed() {
  if (reloadsOnResume(lastLoad_, env_.now())) reloadOrgQuietly();
}

Task<void> OrgPanelViewModel::perform(OrgAction request) {
  auto action = beginAction();
  if (!action) co_return;
  co_await performHeld(std::move(request));
}

Task<void> OrgPanelViewModel::interact(std::function<Task<std::optional<OrgAction>>()> chooser) {
  auto action = beginAction();
  if (!action) co_return;
  std::optional<OrgAction> request = co_await chooser();
  if (!request || !action->alive()) co_return;
  // Not perform: the hold is already taken here, so perform would return without sending anything.
  co_await performHeld(std::move(*request));
}

Task<void> OrgPanelViewModel::performHeld(OrgAction request) {
  OrgRepository repository = repository_;
  co_await performOrgAction(repository, *this, std::move(request));
}

Task<void> OrgPanelViewModel::openWallet(std::int64_t amount) {
  if (!mounted() || walletOpen_ || !env_.openWallet) co_return;
  const LifetimeToken life = this->life();
  walletOpen_ = true;
  co_await env_.openWallet(amount);
  if (!life.alive()) co_return;
  // Cleared before the reload, so the wallet can be opened again while that runs.
  walletOpen_ = false;
  co_await loadOrg(true);
}

void OrgPanelViewModel::setOrgBusy(bool busy) {
  sending_ = busy;
  notify();
}

void OrgPanelViewModel::setOrgView(OrgView view) {
  // The action's answer is the newest view: loads started before it are dropped.
  if (!apply(beginLoad())) return;
  view_ = std::move(view);
  // Also ends a visible loader and clears an old error, since the dropped load will not.
  load_ = LoadState{false, std::nullopt};
  notify();
}

void OrgPanelViewModel::showOrgSnack(const std::string& text) {
  if (mounted() && env_.showSnack) env_.showSnack(text);
}

Task<bool> OrgPanelViewModel::confirmOrg(const OrgConfirmation& confirmation) {
  // Without a dialog the answer is no.
  if (!env_.confirm) co_return false;
  co_return co_await env_.confirm(confirmation);
}

Task<void> OrgPanelViewModel::showWalletShortfallDialog(std::int64_t required, std::int64_t wallet) {
  if (env_.showWalletShortfallDialog) co_await env_.showWalletShortfallDialog(required, wallet);
}

Task<void> OrgPanelViewModel::refreshOrgInbox() {
  if (!env_.refreshInbox) return OrgActionScreen::refreshOrgInbox();
  return env_.refreshInbox();
}

}  // namespace talvero
