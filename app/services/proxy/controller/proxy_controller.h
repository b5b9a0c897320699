// The one owner of the proxy mode: connects to a server through a local core,
// routes the API client and the web view through it, remembers the choice,
// watches the core and reconnects once when it dies, and tears down.
//
// connectProxy never throws (its failure ends in error()); stopProxy never
// throws either: each teardown step is best-effort, so the logout that
// follows a stop always runs. A failed switch leaves the previous connection
// running and routed, with no new child left.
//
// The latency probes (proxy_probes.cpp) measure the panel through each server:
// a temporary core per server, three side by side, plus the direct route; a
// plain TCP connect per server when there is no core. One round runs at a
// time and later callers join it. A full reset voids the running round: its
// later results are dropped and its workers stop. Every temporary core is
// killed whatever ends the round, the controller's destruction included.
#pragma once

#include "app/core/api/api_client.h"
#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/settings/settings_store.h"
#include "app/services/proxy/controller/ping_results.h"
#include "app/services/proxy/controller/proxy_controller_texts.h"
#include "app/services/proxy/launcher/core_launcher.h"
#include "app/services/proxy/sealed/proxy_repository.h"
#include "engine/plugins.h"

#include <glib.h>

#include <chrono>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace talvero {

// Limits of the latency probes; tests shorten them.
struct ProbeTimings {
  std::chrono::milliseconds pingBudget{10000};   // one pingPanel call in all, connection included
  std::chrono::milliseconds tcpConnect{3000};    // one tcpPing
  std::chrono::milliseconds freshFor{60000};     // arePingsFresh
  std::chrono::milliseconds configMaxAge{600000};  // a cached link older than this is fetched again after a silent probe
};
inline constexpr int kPingSamples = 4;  // requests of one pingPanel call
inline constexpr int kPingWorkers = 3;  // temporary cores side by side

class ProxyController : public ChangeNotifier {
 public:
  struct Options {
    ApiClient* api = nullptr;                         // required
    SettingsStore* settings = nullptr;                // required
    engine::WebViewEnvironment* webView = nullptr;    // the web views' proxy; none: the API client's only
    ProxyRepository::Options repository;
    CoreLauncher::Options launcher;
    std::chrono::milliseconds watchdogPeriod{15000};
    ProbeTimings probeTimings;
  };

  // State of the latency probes; it outlives the proxy page.
  struct ProbeState {
    PingResults pingResults;  // kDirectKey: the direct route
    int pingGenerationAtStart = 0;
    std::optional<Clock::TimePoint> lastPingAt;  // on appClock()
    bool pingedViaCore = true;
    std::set<std::shared_ptr<CoreSession>> tempSessions;
    std::optional<std::string> pingError;
  };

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

  // Latency probes.
  // The panel's round trip in ms (the median of up to four requests to
  // "/ping", the first dropped), through the local proxy at port when given;
  // nullopt without any answer. Never throws.
  Task<std::optional<int>> pingPanel(std::optional<int> port = std::nullopt);
  // The time of a TCP connect to host:port in ms; nullopt on any failure.
  Task<std::optional<int>> tcpPing(std::string host, int port);
  // Starts a round over the servers (in their order), or joins the running
  // one, once the task is started (awaited or spawned); completes when that
  // round is over. A round from before a full reset is waited for, then a new
  // one starts. Results arrive in resultsView() with a notification each.
  Task<void> startPingRound(std::vector<ProxyServer> servers);
  // A round ended less than 60 s ago and left results.
  bool arePingsFresh() const;
  bool pingRunning() const { return pingRound_.has_value(); }
  const PingResults& resultsView() const { return probes_.pingResults; }
  const std::optional<std::string>& pingError() const { return probes_.pingError; }
  bool pingedViaCore() const { return probes_.pingedViaCore; }
  const std::optional<Clock::TimePoint>& lastPingAt() const { return probes_.lastPingAt; }
  int pingGeneration() const { return cache_.pingGeneration; }

  bool connected() const { return connected_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& connectedId() const { return connectedId_; }
  const std::optional<std::string>& connectedLabel() const { return connectedLabel_; }
  const std::optional<std::string>& error() const { return error_; }
  const std::shared_ptr<CoreSession>& session() const { return session_; }
  // The core's port while connected (downloads use it as their proxy).
  std::optional<int> sessionPort() const;
  bool watchdogRunning() const { return watchdog_.active(); }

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
  // The server's share link: sealed cache, then directly when the route is dead.
  Task<std::string> fetchServerLink(const ProxyServer& server);
  bool coreAvailable() const;
  // Logs a failure that is not passed on (debug level).
  static void logIgnored(const char* step, std::exception_ptr failure);

  using ServerQueue = std::shared_ptr<std::deque<ProxyServer>>;
  void runPingRound(std::vector<ProxyServer> servers, Completion<void> done);
  Task<void> pingRound(std::vector<ProxyServer> servers, Completion<void> done);
  Task<void> pingAllServers(std::vector<ProxyServer> servers);
  Task<void> pingDirect(int generation);
  Task<void> pingThroughCores(ServerQueue queue, int generation);
  Task<void> pingWorker(ServerQueue queue, int generation, bool coresIntact);
  Task<void> tcpPingInto(ProxyServer server, int generation);
  Task<std::optional<int>> pingServerViaCore(ProxyServer server, int generation, bool coresIntact);
  Task<std::optional<int>> pingViaTemporaryCore(ProxyServer server, bool force, int generation, bool coresIntact);
  void setPingResult(int generation, const std::string& key, std::optional<int> ms);
  void killTemporaryCores();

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
  Timer watchdog_;
  // The running round (pingFuture); its frames are owned here, so that
  // destroying the controller ends them where they wait.
  std::optional<Completion<void>> pingRound_;
  std::vector<std::coroutine_handle<>> roundFrames_;
  Lifetime lifetime_;
};

}  // namespace talvero
