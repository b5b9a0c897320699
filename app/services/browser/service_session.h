// One service tab's session: its cookies in the web views' store, the
// heartbeat, the loading state and every reason the tab ends. Free of
// widgets; the tab view renders it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/subscription.h"
#include "app/core/records/workspace.h"
#include "app/services/browser/navigation_policy.h"
#include "app/services/browser/service_session_texts.h"
#include "engine/plugins.h"

namespace talvero {

struct ServiceSessionTiming {
  std::chrono::milliseconds heartbeat{300000};
  std::chrono::milliseconds loadingLimit{25000};
  int cookieMaxAgeSeconds = 3600;
  // The tab's downloads: the wait for a file's answer.
  std::chrono::milliseconds downloadResponse{120000};
};

// The page's deletion of every web-view cookie, shared by its tab views.
using CookieReset = std::shared_ptr<Completion<void>>;

struct ServiceSessionDeps {
  ApiClient* api = nullptr;                                     // required
  std::function<Task<std::optional<std::string>>()> readToken;  // required: the session's access token
  std::function<engine::WebViewEnvironment*()> environment;     // the web views' platform; none: no web views
  engine::UrlLauncher* urlLauncher = nullptr;                   // links leaving the program; none: they stay shut
  CookieReset cookieReset;                                      // none: already done
  ServiceSessionTiming timing;
};

class ServiceSession : public ChangeNotifier {
 public:
  using OnClose = std::function<void(std::optional<std::string> message)>;

  ServiceSession(Subscription subscription, Workspace workspace, ServiceSessionDeps deps, OnClose onClose);
  ~ServiceSession() override;

  const Subscription& subscription() const { return subscription_; }
  const Workspace& workspace() const { return workspace_; }
  const ServiceHosts& hosts() const { return hosts_; }
  // startUri's scheme + "://" + host + "/".
  std::string cookieAddress() const;

  bool ready() const { return ready_; }
  const std::optional<std::string>& setupError() const { return setupError_; }
  bool loading() const { return loading_; }
  bool loadError() const { return loadError_; }
  bool closed() const { return closed_; }

  // Token, cookie reset, cookies, then ready and the heartbeat.
  void startTabSession();
  // The setup error's retry.
  void retrySetup();
  Task<void> setSessionCookies(std::optional<std::string> token = std::nullopt);
  Task<void> heartbeatTick();
  void closeTabView(std::optional<std::string> message = std::nullopt);
  void sessionEnded();
  void setTabLoading(bool on);
  void setLoadError(bool shown);
  // Ends the session: timers stop, nothing is notified or closed afterwards.
  void dispose();

 private:
  Task<void> runStart();
  Task<void> runHeartbeat(CancelToken cancel);
  Task<void> runLoadingLimit(CancelToken cancel);
  Task<void> runSessionEnded();
  engine::WebViewEnvironment* environment() const;
  Task<bool> setServiceCookie(std::string name, std::string value);

  Subscription subscription_;
  Workspace workspace_;
  ServiceSessionDeps deps_;
  OnClose onClose_;
  ServiceHosts hosts_;
  bool ready_ = false;
  std::optional<std::string> setupError_;
  bool loading_ = true;
  bool loadError_ = false;
  bool closed_ = false;
  std::unique_ptr<CancelSource> heartbeat_;
  std::unique_ptr<CancelSource> loadingTimer_;
  Lifetime lifetime_;
};

}  // namespace talvero
