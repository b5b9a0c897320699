/*
 * Runs the shell's logic and reaches the page only through the functions in ShellView. Changes of
 * the inbox counts, the unread count, the proxy and the hub arrive at listeners that end in
 * rebuildShell, which renders and then gives the update dialog its chance. start attaches these
 * listeners and takes the hub's onPanelSection; dispose undoes both. On a phone sections open as
 * pushed routes, in the wider layouts they are selected in place. Callbacks and tasks that can
 * outlast the shell check mounted() or a lifetime token first.
 */
#include "app/shell/panel/shell_view_model.h"

#include <utility>

#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/update/update_repository.h"

namespace talvero {

// The hub's onPanelSection while this shell owns it (recognised at dispose).
struct PanelShellState::SectionOpener {
  // Compared in dispose to recognise this shell's opener, and followed only while life is alive.
  PanelShellState* shell;
  LifetimeToken life;
  void operator()(PanelSection s) const {
    if (life.alive()) shell->openPanelSection(s);
  }
};

// Fills in the proxy and inbox actions left empty, so later code calls them without a check. env_
// is declared before unread_, whose initialiser reads it.
PanelShellState::PanelShellState(ShellEnvironment environment, ShellView view)
    : env_(std::move(environment)),
      view_(std::move(view)),
      unread_(env_.announcements ? *env_.announcements : AnnouncementsRepository(*env_.api)) {
  ProxyController* proxy = env_.proxy;
  if (!env_.restoreProxy) env_.restoreProxy = [proxy] { return proxy->restoreProxy(); };
  if (!env_.reconnectAfterCoreExit) env_.reconnectAfterCoreExit = [proxy] { return proxy->reconnectAfterCoreExit(); };
  if (!env_.stopProxy) env_.stopProxy = [proxy](bool reset) { return proxy->stopProxy(reset); };
  if (!env_.refreshInbox) env_.refreshInbox = []() -> Task<void> { co_return; };
  UpdateDialogPresenter::Host host;
  host.mounted = [life = life()] { return life.alive(); };
  host.browserInFront = [hub = env_.hub] { return hub->servicesInFront(); };
  // A view without this function counts as having the shell's route in front.
  host.shellRouteCurrent = [this] { return !view_.shellRouteCurrent || view_.shellRouteCurrent(); };
  host.afterFrame = [this](std::function<void()> fn) { view_.afterFrame(std::move(fn)); };
  host.confirm = [this](const UpdateDialogTexts& texts) { return view_.confirm(texts); };
  host.openLink = linkOpener(env_.urlLauncher);
  host.downloadUrl = [api = env_.api] { return updateDownloadUrl(api->config().baseUrl); };
  presenter_ = std::make_unique<UpdateDialogPresenter>(std::move(host), *env_.update);
}

PanelShellState::~PanelShellState() {
  // A shell that was never started has attached no listeners, so there is nothing to undo.
  if (started_ && !disposed_) dispose();
}

BadgeInputs PanelShellState::badgeInputs() const {
  return BadgeInputs{env_.notifiers->inboxCounts().value(), unreadAnnouncements(), proxyConnected()};
}

void PanelShellState::start() {
  if (started_) return;
  started_ = true;
  // Reset before the inbox listener is attached, so old counts are gone and the reset itself does
  // not reach that listener.
  env_.notifiers->inboxCounts().setValue(InboxCounts{0, 0});
  env_.hub->clearRequest();
  spawn(refreshShellBadges());
  inboxListening_ = env_.notifiers->inboxCounts().listen([this] { rebuildShell(); });
  // Only asks for fresh counts; the rebuild follows from the inbox listener when they change.
  changeListening_ = env_.notifiers->changeCounter().listen([this] { spawn(env_.refreshInbox()); });
  if (view_.observeLifecycle) stopLifecycle_ = view_.observeLifecycle([this] { onShellResumed(); });
  proxyListening_ = env_.proxy->listen([this] { rebuildShell(); });
  hubListening_ = env_.hub->listen([this] { rebuildShell(); });
  unreadListening_ = unread_.count().listen([this] { rebuildShell(); });
  // A named type instead of a lambda, so that dispose can find it again with target().
  env_.hub->onPanelSection = SectionOpener{this, life()};
  spawn(env_.restoreProxy());
  authListening_ = env_.auth->listen([this] {
    // Returns at once while signed in, so each notification leads either to the pop or to the
    // rebuild below.
    popToFirstOnSignOut();
    // The rail and the menu show the profile's name.
    if (mounted() && env_.auth->status() == AuthStatus::authenticated) rebuildShell();
  });
  spawn(presenter_->runUpdateCheck());
}

void PanelShellState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  // Empties the member before the call, so observing is stopped only once.
  if (stopLifecycle_) std::exchange(stopLifecycle_, nullptr)();
  proxyListening_.reset();
  inboxListening_.reset();
  unreadListening_.reset();
  changeListening_.reset();
  authListening_.reset();
  hubListening_.reset();
  if (started_) {
    // Another shell may have set its own opener by now; that one must stay.
    if (auto* opener = env_.hub->onPanelSection.target<SectionOpener>(); opener && opener->shell == this) {
      env_.hub->onPanelSection = nullptr;
    }
    // The listeners are already released, so this change of the hub no longer rebuilds the shell.
    env_.hub->clearRequest();
    env_.titleBarHooks->publish(std::nullopt);
  }
  ScreenModel::dispose();
}

void PanelShellState::openSection(Section section) {
  if (!mounted()) return;
  if (view_.kind() == ScreenKind::phone) {
    view_.pushSection(section);
  } else {
    selectSection(section);
  }
}

void PanelShellState::selectSection(Section section) {
  if (!mounted()) return;
  // Stands before the comparison below, so choosing the account section again still reloads the
  // profile.
  if (section == Section::account) spawn(env_.auth->loadProfile());
  if (section == section_) return;
  section_ = section;
  // Sections are only added here, so visited_ keeps every one selected so far.
  visited_.insert(section);
  rebuildShell();
}

void PanelShellState::openPanelSection(PanelSection) {
  if (!mounted()) return;
  // The only member is backup, the chat-backup section.
  if (view_.kind() == ScreenKind::phone && view_.canGoBack()) view_.popToFirstRoute();
  // On a phone the routes were popped first, so the section's page lies directly over the shell.
  openSection(Section::chatBackup);
}

void PanelShellState::announcementsRead() {
  if (!mounted()) return;
  unread_.markRead();  // listeners rebuild on the change
}

Task<void> PanelShellState::refreshShellBadges() {
  // Not awaited: the task finishes with the unread count, whether or not the inbox has answered.
  spawn(env_.refreshInbox());
  // Never fails; a failure keeps the count, and a change rebuilds.
  co_await unread_.refresh();
}

Task<void> PanelShellState::openAnnouncementsPage() {
  auto token = life();
  co_await view_.pushAnnouncements([this, token] {
    if (token.alive()) announcementsRead();
  });
  // The page may stay open for long, and the shell can be gone when it closes.
  if (!token.alive()) co_return;
  co_await refreshShellBadges();
}

Task<void> PanelShellState::logoutAndStopProxy() {
  auto action = beginAction();
  // Without an action nothing runs, neither the stop nor the logout.
  if (!action) co_return;
  AuthController* auth = env_.auth;
  // The proxy is stopped while the session still exists; the logout follows only if the action is
  // still alive.
  co_await env_.stopProxy(true);
  if (!action->alive()) co_return;
  co_await auth->logout();
}

void PanelShellState::onShellResumed() {
  if (!mounted()) return;
  spawn(env_.reconnectAfterCoreExit());
  // The app clock is monotonic: setting the system clock back never blocks
  // a refresh.
  const auto now = appClock().now();
  // With resumes at 0, 15 and 25 seconds, the first and last refresh. The one at 15 leaves the
  // stored time alone, so 25 is measured from 0. Exactly 20 is not enough.
  if (!lastInboxRefresh_ || now - *lastInboxRefresh_ > kResumeInboxMinInterval) {
    lastInboxRefresh_ = now;
    spawn(env_.refreshInbox());
  }
}

void PanelShellState::rebuildShell() {
  if (!mounted()) return;
  view_.rebuild();
  presenter_->maybeShowUpdateDialog();
}

void PanelShellState::popToFirstOnSignOut() {
  if (!mounted() || env_.auth->status() == AuthStatus::authenticated) return;
  if (view_.canGoBack()) view_.popToFirstRoute();
}

// The counts and the layout are fixed when the hooks are made, so a change of either needs them
// published again.
TitleBarHooks PanelShellState::makeTitleBarHooks(ScreenKind kind) {
  TitleBarHooks hooks;
  hooks.unreadAnnouncements = unreadAnnouncements();
  hooks.proxyConnected = proxyConnected();
  const auto token = life();
  // Each first closes whatever is pushed or open over the shell.
  auto guarded = [this, token](auto then) {
    // The title bar can still hold a hook after the shell has ended, so the token is checked
    // before the view is touched.
    return [this, token, then] {
      if (!token.alive()) return;
      view_.popToFirstRoute();
      then();
    };
  };
  hooks.showPanel = guarded([this] { env_.hub->showPanel(); });
  hooks.showServices = guarded([this] { env_.hub->showServices(); });
  hooks.openAnnouncements = guarded([this, kind] {
    // Brings the panel to the front first, since the services layer may be covering it.
    env_.hub->showPanel();
    if (kind == ScreenKind::phone) {
      spawn(openAnnouncementsPage());
    } else {
      selectSection(Section::announcements);
    }
  });
  hooks.openProxy = guarded([this, kind] {
    env_.hub->showPanel();
    if (kind == ScreenKind::phone) {
      view_.pushProxy();
    } else {
      selectSection(Section::proxy);
    }
  });
  return hooks;
}

}  // namespace talvero
