// The in-app browser: a strip of tabs over one stack of tab views, and the
// host that lays it over the panel while the hub has a request.
#pragma once

#include <gtkmm.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/core/session/auth_controller.h"
#include "app/services/browser/browser_tabs.h"
#include "app/services/browser/service_session.h"
#include "app/services/browser/service_tab_view.h"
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
  OpenServiceHub* hub = nullptr;          // default OpenServiceHub::instance()
  ProxyController* proxy = nullptr;       // default ProxyController::instance()
  AuthController* auth = nullptr;         // none: the login is not watched
  ApiClient* api = nullptr;               // default ApiClient::instance()
  ServiceSessionDeps session;             // the tab views' (cookieReset is the page's own)
};

inline constexpr int kWideBrowserWidth = 720;

class BrowserPage : public Gtk::Box, public OpenServiceBrowser {
 public:
  BrowserPage(const Subscription& subscription, const Workspace& workspace, BrowserDeps deps = {});
  ~BrowserPage() override;

  const TabModel& model() const { return model_; }
  ServiceTabView* tabView(const TabPtr& tab) const;
  bool leaving() const { return leaving_; }

  void openInBrowser(const Subscription& subscription, const Workspace& workspace,
                     const std::optional<std::string>& path) override;
  Task<void> openServiceTab(TabPtr requesting, Subscription subscription, Workspace workspace);
  void selectTab(const TabPtr& tab);
  void newTab();
  void closeTab(const TabPtr& tab, std::optional<std::string> message = std::nullopt);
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
  TabPtr draggedTab() const;
  Gtk::Window* dragProxy() const { return dragProxy_.get(); }
  // Gives the keyboard focus to a tab's chip (the current tab's).
  void focusTab(const TabPtr& tab);
  void focusCurrentTab();

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void rebuild();
  void rebuildBars();
  void revealCurrentChip();
  void addView(const TabPtr& tab);
  void disposeTab(const TabPtr& tab);
  void publishTabs();
  void onProxyChanged();
  bool routeCovered() const;
  // Leaves when mounted and the login is no longer authenticated.
  void leaveWhenLoggedOut();
  bool shortcutsActive() const;
  void snack(const std::string& text);
  void downloadSnack(const DownloadSnack& snack);
  bool onKey(GdkEventKey* event, bool press);
  Task<bool> confirmReplaceTab(TabPtr tab, Subscription subscription);
  // Drag-to-reorder in the strip: the gestures live on the strip, which
  // outlives its chips.
  void setUpChipDrag();
  void chipPressed(double x, double y);
  void chipLongPressed();
  void chipMoved(double dx, double dy);
  void chipReleased(bool drop);
  void startChipDrag();
  void moveDragProxy(double x);
  Gtk::Widget* chipOf(const TabPtr& tab);
  void moveChipFocus(const TabPtr& from, int step);
  bool tapAllowed() const { return !tapSuppressed_; }

  BrowserDeps deps_;
  TabModel model_;
  CookieReset cookieReset_;
  bool leaving_ = false;
  bool proxyOnAtOpen_ = false;
  int servedRequestId_ = 0;
  bool wide_ = true;
  int barWidth_ = 0;  // the page's width as last allocated
  bool revealPending_ = false;
  std::set<unsigned> heldKeys_;
  struct ChipDrag {
    std::weak_ptr<BrowserTab> tab;
    double startX = 0, startY = 0;  // in the strip
    double x = 0;                   // the pointer now, in the strip
    double grabX = 0;               // the pointer within the chip
    int top = 0;                    // the chip's top, in the strip
    bool armed = false;             // may start (wide, or after a long press)
    bool active = false;
  };
  std::optional<ChipDrag> chipDrag_;
  bool barsDeferred_ = false;  // the strip is not rebuilt under a drag
  bool tapSuppressed_ = false;
  Cairo::RefPtr<Cairo::ImageSurface> dragImage_;
  std::unique_ptr<Gtk::Window> dragProxy_;
  Glib::RefPtr<Gtk::GestureDrag> stripDrag_;
  Glib::RefPtr<Gtk::GestureLongPress> stripLongPress_;
  Gtk::Box tabBar_{Gtk::ORIENTATION_HORIZONTAL, 0};
  Gtk::ScrolledWindow stripScroll_;
  Gtk::Box strip_{Gtk::ORIENTATION_HORIZONTAL, 0};
  // The tabs, the current one and the width the chips were made for.
  std::vector<TabPtr> chipTabs_;
  TabPtr chipCurrent_;
  int chipWidth_ = 0;
  Gtk::MenuButton menuButton_;
  Gtk::Box topBar_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Widget* reloadButton_ = nullptr;
  Gtk::Box addressField_{Gtk::ORIENTATION_HORIZONTAL, 8};
  Gtk::Box progressLine_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Stack views_;
  std::map<std::int64_t, Gtk::Widget*> viewWidgets_;  // by view key
  std::map<std::int64_t, TabPtr> viewTabs_;
  std::map<std::int64_t, ServiceTabView*> serviceViews_;
  std::map<std::int64_t, ScopedListener> statusListeners_;
  ScopedListener hubListener_;
  ScopedListener proxyListener_;
  ScopedListener authListener_;
  sigc::connection keyPress_, keyRelease_, focusOut_;
  Lifetime lifetime_;
};

}  // namespace talvero
