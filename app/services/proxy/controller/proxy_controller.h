// The one owner of the proxy mode: connects to a server through a local core,
// routes the API client and the web view through it, remembers the choice,
// watches the core and reconnects once when it dies, and tears down.
//
// connectProxy never throws (its failure ends in error()); stopProxy never
// throws either: each teardown step is best-effort, so the logout that
// follows a stop always runs. A failed switch leaves the previous connection
// running and routed, with no new child left.
#pragma once

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/settings/settings_store.h"
#include "app/services/proxy/launcher/core_launcher.h"
#include "app/services/proxy/sealed/proxy_repository.h"
#include "engine/plugins.h"

#include <glib.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace talvero {

inline constexpr std::string_view kProxyUnavailableText = "اتصال با پروکسی روی این دستگاه در دسترس نیست";
inline constexpr std::string_view kSealedConfigFailedText = "دریافتِ امنِ تنظیمات ممکن نشد؛ یک بار از حساب خارج و دوباره وارد شوید.";
inline constexpr std::string_view kConnectFailedText = "اتصال برقرار نشد؛ سرورِ دیگری را امتحان کنید.";
inline constexpr std::string_view kSavedServerGoneText = "سرورِ قبلی دیگر در فهرست نیست؛ یکی دیگر انتخاب کنید";

class ProxyController : public ChangeNotifier {
 public:
  struct Options {
    ApiClient* api = nullptr;                         // default ApiClient::instance()
    SettingsStore* settings = nullptr;                // default SettingsStore::instance()
    engine::WebViewEnvironment* webView = nullptr;    // default engine::plugins().webViewEnvironment()
    ProxyRepository::Options repository;
    CoreLauncher::Options launcher;
    std::chrono::milliseconds watchdogPeriod{15000};
  };

  // State of the latency probes; their rounds live with the proxy page.
  struct ProbeState {
    std::map<std::string, std::optional<int>> pingResults;  // "__direct": the direct route
    int pingGenerationAtStart = 0;
    std::optional<std::chrono::system_clock::time_point> lastPingAt;
    bool pingedViaCore = true;
    std::set<std::shared_ptr<CoreSession>> tempSessions;
    std::optional<std::string> pingError;
  };

  static ProxyController& instance();
  explicit ProxyController(Options options);
  ~ProxyController() override;
  ProxyController(const ProxyController&) = delete;
  ProxyController& operator=(const ProxyController&) = delete;

  Task<void> connectProxy(ProxyServer server);
  Task<void> stopProxy(bool reset = false);
  Task<void> restoreProxy();
  Task<void> reconnectAfterCoreExit();
  Task<void> applyLocalProxyPort(std::optional<int> port);
  void startCoreWatchdog();
  Task<std::pair<bool, std::optional<std::string>>> readSavedProxy();

  bool connected() const { return connected_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& connectedId() const { return connectedId_; }
  const std::optional<std::string>& connectedLabel() const { return connectedLabel_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::shared_ptr<CoreSession>& session() const { return session_; }
  // The core's port while connected (downloads use it as their proxy).
  std::optional<int> sessionPort() const;
  bool watchdogRunning() const { return watchdog_ != 0; }

  ProxyRepository& repository() { return repository_; }
  // configCache and pingGeneration.
  SealedConfigCache& configCache() { return cache_; }
  ProbeState& probes() { return probes_; }
  const CoreLauncher::Options& launcherOptions() const { return options_.launcher; }

 private:
  ApiClient& api();
  SettingsStore& settings();
  engine::WebViewEnvironment* webView();
  void cancelWatchdog();
  Task<void> rollBackSwitch(std::shared_ptr<CoreSession> fresh, std::shared_ptr<CoreSession> old);

  Options options_;
  ProxyRepository repository_;
  SealedConfigCache cache_;
  ProbeState probes_;
  std::shared_ptr<CoreSession> session_;
  bool connected_ = false;
  std::optional<std::string> connectedId_;
  std::optional<std::string> connectedLabel_;
  bool busy_ = false;
  std::optional<std::string> error_;
  bool stopRequested_ = false;
  int opGeneration_ = 0;
  bool resetRequested_ = false;
  bool connecting_ = false;
  guint watchdog_ = 0;
};

}  // namespace talvero
