// One service tab: the session's cookies first, then the web view with its
// loading overlay, its load-error view and the navigation rules.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "app/ui/theme/icons.h"
#include "app/services/browser/browser_tabs.h"
#include "app/services/browser/navigation_policy.h"
#include "app/services/browser/service_session.h"
#include "app/services/downloads/download_controller.h"
#include "app/services/hub/open_service_hub.h"

namespace talvero {

struct ServiceTabViewParams {
  TabPtr tab;
  ServiceSessionDeps session;
  std::function<void(std::optional<std::string>)> onClose;
  std::function<bool()> isActive;
  OpenServiceHub* hub = nullptr;  // required
  // The tab's snack bar for download snacks (text, duration, open action).
  std::function<void(const DownloadSnack&)> showSnack;
};

class ServiceTabView : public Gtk::Stack {
 public:
  explicit ServiceTabView(ServiceTabViewParams params);
  ~ServiceTabView() override;

  ServiceSession& session() { return *session_; }
  engine::WebView* webView() const { return webView_.get(); }
  DownloadController& downloads() { return *downloads_; }
  NavigationGuard& guard() { return guard_; }

 protected:
  void on_style_updated() override;

 private:
  void render();
  void createWebView();
  void wireWebViewCallbacks(engine::WebViewCallbacks& cb);
  bool decideNavigation(const engine::WebViewCallbacks::Navigation& navigation);
  bool decideResponse(const engine::WebViewCallbacks::Response& response);
  void carryOut(NavEffect effect, const std::string& uri);
  bool tabActive() const;
  void loadFailed(const std::string& uri, bool quiet);
  Gtk::Widget* makeErrorView(IconCode icon, const Glib::ustring& title, const Glib::ustring& message,
                             std::function<void()> retry);
  void syncWebColorScheme();
  Task<void> download(DownloadRequest request);

  ServiceTabViewParams params_;
  std::unique_ptr<ServiceSession> session_;
  NavigationGuard guard_;
  std::unique_ptr<engine::WebView> webView_;
  std::unique_ptr<DownloadController> downloads_;
  Gtk::Overlay webArea_;
  Gtk::Revealer overlay_;
  Gtk::Widget* loadErrorView_ = nullptr;
  Gtk::Widget* setupErrorView_ = nullptr;
  std::optional<bool> darkAtLastSync_;
  std::string failedUri_;  // the main frame's address whose load error shows
  std::set<std::string> redirectedTo_;  // addresses last reached by a redirect
  ScopedListener sessionListener_;
  Lifetime lifetime_;
};

}  // namespace talvero
