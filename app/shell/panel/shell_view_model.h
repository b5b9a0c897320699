// The panel shell's state and its algorithms, without widgets: the selected
// section and the sections built so far, the badge counts, navigation, the
// title-bar hooks, the start and dispose sequences, logout, resume and the
// update dialog's timing. The page (PanelShell) lends it a ShellView.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>

#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/screen/screen_model.h"
#include "app/core/session/auth_controller.h"
#include "app/core/update/update_check.h"
#include "app/shell/panel/shell_sections.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/services/hub/open_service_hub.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "app/store/announcements/announcements_repository.h"

namespace talvero {

// A resume refreshes the inbox only when the last resume-triggered refresh
// is older than this.
inline constexpr std::chrono::seconds kResumeInboxMinInterval{20};

// What the shell reaches beyond its own state; tests inject each.
struct ShellEnvironment {
  AuthController* auth = nullptr;    // required
  ApiClient* api = nullptr;          // required: the session's panel client
  SettingsStore* settings = nullptr; // required
  ProxyController* proxy = nullptr;  // required
  // The proxy actions the shell starts; default: the controller's own.
  std::function<Task<void>()> restoreProxy;
  std::function<Task<void>()> reconnectAfterCoreExit;
  std::function<Task<void>(bool reset)> stopProxy;
  OpenServiceHub* hub = nullptr;     // required
  UpdateCheck* update = nullptr;     // required
  engine::WebViewEnvironment* webViews = nullptr;  // the browser's platform; none: no web views
  engine::UrlLauncher* urlLauncher = nullptr;      // links leaving the program; none: they stay shut
  AppNotifiers* notifiers = nullptr; // required: the run's notifiers
  TitleBarHooksSlot* titleBarHooks = nullptr;  // required: the window's title bar reads them
  std::function<Task<void>()> refreshInbox;  // the run's inbox refresh; none: no refresh
  std::optional<AnnouncementsRepository> announcements;  // default over api
};

// What the page lends its state.
struct ShellView {
  // The layout of the window's width now.
  std::function<ScreenKind()> kind;
  // Renders what changed (selection, badges, layers, the title-bar hooks).
  std::function<void()> rebuild;
  // The navigator above the shell.
  std::function<bool()> canGoBack;
  std::function<void()> popToFirstRoute;
  // Phone: pushes the section's page over the shell.
  std::function<void(Section section)> pushSection;
  // Phone: pushes the announcements page with its onRead; completes when
  // the route ends.
  std::function<Task<void>(std::function<void()> onRead)> pushAnnouncements;
  // Phone: pushes the proxy page.
  std::function<void()> pushProxy;
  // Observes the window's return to the foreground; the returned function
  // stops observing.
  std::function<std::function<void()>(std::function<void()> onResumed)> observeLifecycle;
  // The update dialog (see UpdateDialogPresenter::Host).
  std::function<bool()> shellRouteCurrent;
  std::function<void(std::function<void()>)> afterFrame;
  std::function<Task<bool>(const UpdateDialogTexts&)> confirm;
};

class PanelShellState : public ScreenModel {
 public:
  PanelShellState(ShellEnvironment environment, ShellView view);
  ~PanelShellState() override;

  // The start sequence (once, when the page is created).
  void start();
  // The dispose sequence; nothing of the shell changes after it.
  void dispose() override;

  // ---- State.
  Section section() const { return section_; }
  int unreadAnnouncements() const { return static_cast<int>(const_cast<UnreadAnnouncements&>(unread_).count().value()); }
  bool updateDialogScheduled() const { return presenter_->updateDialogScheduled(); }
  AuthController& authController() { return *env_.auth; }
  const ShellEnvironment& environment() const { return env_; }
  const std::optional<Clock::TimePoint>& lastInboxRefresh() const { return lastInboxRefresh_; }
  const std::set<Section>& visited() const { return visited_; }
  bool proxyConnected() const { return proxy().connected(); }
  BadgeInputs badgeInputs() const;
  OpenServiceHub& hub() const { return *env_.hub; }
  ProxyController& proxy() const { return *env_.proxy; }
  AppNotifiers& notifiers() const { return *env_.notifiers; }
  // The services layer is in front.
  bool servicesInFront() const { return env_.hub->servicesInFront(); }

  // ---- Navigation.
  void openSection(Section section);
  void selectSection(Section section);
  void openPanelSection(PanelSection section);
  // The announcements page or section reports its items read.
  void announcementsRead();

  // ---- Actions.
  Task<void> refreshShellBadges();
  Task<void> openAnnouncementsPage();
  Task<void> logoutAndStopProxy();
  void onShellResumed();
  void rebuildShell();
  void popToFirstOnSignOut();

  // The hooks of a build for its layout, published to the title bar.
  TitleBarHooks makeTitleBarHooks(ScreenKind kind);
  void publishHooks(ScreenKind kind) { env_.titleBarHooks->publish(makeTitleBarHooks(kind)); }

 private:
  struct SectionOpener;

  ShellEnvironment env_;
  ShellView view_;
  UnreadAnnouncements unread_;
  std::unique_ptr<UpdateDialogPresenter> presenter_;
  Section section_ = Section::subscriptions;
  std::set<Section> visited_{Section::subscriptions};
  std::optional<Clock::TimePoint> lastInboxRefresh_;
  bool started_ = false;
  bool disposed_ = false;
  std::function<void()> stopLifecycle_;
  ScopedListener inboxListening_, changeListening_, proxyListening_, hubListening_, authListening_,
      unreadListening_;
};

}  // namespace talvero
