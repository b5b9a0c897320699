// The in-app browser: a strip of tabs over one stack of tab views, the
// tabs' decisions kept by its view model.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/session/auth_controller.h"
#include "app/services/browser/browser_shortcuts.h"
#include "app/services/browser/browser_tabs.h"
#include "app/services/browser/browser_view_model.h"
#include "app/services/browser/service_session.h"
#include "app/services/browser/service_tab_view.h"
#include "app/services/browser/tab_strip.h"
#include "app/services/browser/tab_views.h"
#include "app/services/hub/open_service_hub.h"
#include "app/services/hub/open_service_in_app.h"
#include "app/services/proxy/controller/proxy_controller.h"

namespace talvero {

// What the interface lends the page: its snack bar and return to the first
// route (app/shell/root's inAppNavigator), a confirmation dialog and whether
// a dialog or another route covers the page.
struct BrowserNavigator {
  std::function<InAppNavigator(const Gtk::Widget&)> navigatorFor;  // default inAppNavigator
  // (context, confirm label, message, title) -> confirmed; none answers false.
  std::function<Task<bool>(const Gtk::Widget&, std::string, std::string, std::string)> confirm;
  std::function<bool(const Gtk::Widget&)> covered;  // none: never covered
  // A snack with its own duration and an optional action button (the kit's
  // SnackOptions); none: the navigator's plain snack.
  std::function<void(const Gtk::Widget&, const std::string& text, unsigned durationMs,
                     std::optional<std::pair<std::string, std::function<void()>>> action)>
      snack;
};

struct BrowserDeps {
  BrowserNavigator navigator;
  OpenServiceHub* hub = nullptr;          // required
  ProxyController* proxy = nullptr;       // required
  AuthController* auth = nullptr;         // none: the login is not watched
  ApiClient* api = nullptr;               // required
  ServiceSessionDeps session;             // the tab views' (api: this api; cookieReset is the page's own)
};

inline constexpr int kWideBrowserWidth = 720;

class BrowserPage : public Gtk::Box, public OpenServiceBrowser {
 public:
  BrowserPage(const Subscription& subscription, const Workspace& workspace, BrowserDeps deps);
  ~BrowserPage() override;

  const TabModel& model() const { return viewModel_.tabs(); }
  ServiceTabView* tabView(const TabPtr& tab) const { return views_.tabView(tab); }
  bool leaving() const { return viewModel_.leaving(); }

  void openInBrowser(const Subscription& subscription, const Workspace& workspace,
                     const std::optional<std::string>& path) override;
  Task<void> openServiceTab(TabPtr requesting, Subscription subscription, Workspace workspace);
  void selectTab(const TabPtr& tab);
  void newTab();
  void closeTab(TabPtr tab, std::optional<std::string> message = std::nullopt);
  void cycleTab(int delta);
  void reloadCurrentTab();
  void reorderTabs(int oldIndex, int newIndex);
  void leaveBrowser(std::optional<std::string> message = std::nullopt);
  // Back pressed while the services layer is in front.
  void handleBrowserBack();
  // The page's shortcuts; true when handled.
  bool browserKeyHandler(const KeyPress& key);
  // The chip being dragged in the strip, and the surface that carries it
  // under the pointer (both none outside a drag).
  TabPtr draggedTab() const { return tabStrip_.draggedTab(); }
  Gtk::Window* dragProxy() const { return tabStrip_.dragProxy(); }
  // Gives the keyboard focus to a tab's chip (the current tab's).
  void focusTab(const TabPtr& tab) { tabStrip_.focusTab(tab); }
  void focusCurrentTab();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void buildBars();
  void clearCookies();
  Gtk::Widget* makeView(const TabPtr& tab);
  void rebuild();
  void rebuildBars();
  void renderAddress(const TabPtr& current);
  void renderProgress(const TabPtr& current, bool ready);
  void publishTabs();
  void onProxyChanged();
  bool routeCovered() const;
  // Leaves when mounted and the login is no longer authenticated.
  void leaveWhenLoggedOut();
  bool shortcutsActive() const;
  void snack(const std::string& text);
  void downloadSnack(const DownloadSnack& snack);
  Task<bool> confirmReplaceTab(TabPtr tab, Subscription subscription);
  // Whether the window's focus is in an empty tab's service picker.
  bool focusInPicker(const Gtk::Window* window) const;

  BrowserDeps deps_;
  BrowserViewModel viewModel_;
  CookieReset cookieReset_;
  bool proxyOnAtOpen_ = false;
  int servedRequestId_ = 0;
  bool wide_ = true;
  int barWidth_ = 0;  // the page's width as last allocated
  BrowserShortcuts shortcuts_;
  TabStrip tabStrip_;
  Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Widget* reloadButton_ = nullptr;
  Gtk::Box addressField_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box progressLine_{Gtk::ORIENTATION_VERTICAL, 0};
  TabViews views_;
  ScopedListener hubListener_;
  ScopedListener proxyListener_;
  ScopedListener authListener_;
  Lifetime lifetime_;
};

}  // namespace talvero
