/*
 * Moves the app's traffic onto a local core and back. A connect fetches the server's link, starts
 * a core from it, points the API client and the web view at its port and only then kills the
 * previous core; a stop removes the route first and the core after it. busy_ admits one of these
 * at a time, and a stop that arrives during a connect is noted in flags and run at its end.
 * stopProxy also raises opGeneration_ and, on a reset, cache_.pingGeneration, by which work
 * suspended in a wait finds out that it was overtaken.
 */
#include "app/services/proxy/controller/proxy_controller.h"

#include "app/services/proxy/launcher/core_config.h"
#include "app/services/proxy/launcher/share_link.h"

#include <algorithm>
#include <stdexcept>

namespace talvero {

namespace {

// ApiError and ProxyTextError bring their own text, a ChannelError becomes the
// sealed-configuration text, and the rest, such as the runtime_error of applyLocalProxyPort,
// becomes the general connect text.
std::string messageFor(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const ApiError& e) {
    return e.message;
  } catch (const ChannelError&) {
    return std::string(kSealedConfigFailedText);
  } catch (const ProxyTextError& e) {
    return e.what();
  } catch (...) {
    return std::string(kConnectFailedText);
  }
}

}  // namespace

void ProxyController::logIgnored(const char* step, std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    g_debug("proxy: %s failed: %s", step, e.what());
  } catch (...) {
    g_debug("proxy: %s failed", step);
  }
}

namespace {
ProxyController::Options withRepositoryApi(ProxyController::Options options) {
  if (!options.repository.api) options.repository.api = options.api;
  return options;
}
}  // namespace

ProxyController::ProxyController(Options options)
    : options_(withRepositoryApi(std::move(options))), repository_(options_.repository) {}

// Ending the lifetime first makes a startPingRound caller that wakes up later see a dead token;
// the waiters are released last, when no round frame is left.
ProxyController::~ProxyController() {
  lifetime_.end();
  cancelWatchdog();
  // The round ends where it waits; its temporary cores go with it.
  for (auto frame : roundFrames_) frame.destroy();
  roundFrames_.clear();
  killTemporaryCores();
  if (pingRound_) pingRound_->resolve();
}

ApiClient& ProxyController::api() { return *options_.api; }
SettingsStore& ProxyController::settings() { return *options_.settings; }
engine::WebViewEnvironment* ProxyController::webView() { return options_.webView; }

// Both are needed: while a dead core is being replaced, connected_ is still true but session_ is
// empty.
std::optional<int> ProxyController::sessionPort() const {
  if (connected_ && session_) return session_->port();
  return std::nullopt;
}

Task<std::pair<bool, std::optional<std::string>>> ProxyController::readSavedProxy() {
  auto on = co_await settings().getSetting("proxy_on");
  auto id = co_await settings().getSetting("proxy_id");
  co_return std::make_pair(on && *on == "1", id);
}

// nullopt takes the proxy away. The API client switches at once, the web view answers by callback;
// if that reports failure, the API client is already on the new port, so connectProxy has to roll
// back.
Task<void> ProxyController::applyLocalProxyPort(std::optional<int> port) {
  api().setProxyPort(port);
  engine::WebViewEnvironment* web = webView();
  if (!web) co_return;
  Completion<bool> done;
  web->setProxyPort(port, [done](bool ok) mutable { done.resolve(ok); });
  if (!co_await done) throw std::runtime_error("the web view's proxy setting failed");
}

// After a failed switch: the new core goes, the previous one carries the
// traffic again. Best-effort.
Task<void> ProxyController::rollBackSwitch(std::shared_ptr<CoreSession> fresh, std::shared_ptr<CoreSession> old) {
  session_ = old;
  try {
    std::optional<int> port;
    // A previous core that has died meanwhile is no route: the port stays empty and traffic goes
    // direct.
    if (old && !old->exited()) port = old->port();
    co_await applyLocalProxyPort(port);
  } catch (...) {
    logIgnored("restoring the previous route", std::current_exception());
  }
  co_await CoreLauncher::killProcess(fresh, options_.launcher.timings);
}

Task<std::string> ProxyController::fetchServerLink(const ProxyServer& server) {
  std::optional<std::string> link;
  // Kept for after the handler, because co_await is not allowed inside a catch block.
  std::exception_ptr fetchFailure;
  bool unanswered = false;  // no HTTP status: the route itself may be dead
  try {
    link = co_await cache_.getSealedConfig(repository_, server.id, true);
  } catch (const ApiError& e) {
    auto cached = cache_.entries.find(server.id);
    // Rate limited: the last link held for this server will do. Without one the 429 is passed on,
    // and since it has a status there is no direct retry.
    if (e.status == 429 && cached != cache_.entries.end()) {
      link = cached->second.link;
    } else {
      fetchFailure = std::current_exception();
      unanswered = !e.status.has_value();
    }
  }
  // Through a core that does not answer, the configuration of any other
  // server is out of reach: ask once directly, then switch.
  if (fetchFailure && unanswered && api().proxyPort()) {
    link = co_await cache_.getSealedConfig(repository_, server.id, true, ApiRoute::direct);
    fetchFailure = nullptr;
  }
  if (fetchFailure) std::rethrow_exception(fetchFailure);
  co_return *link;
}

Task<void> ProxyController::connectProxy(ProxyServer server) {
  // A call while another operation runs is dropped without an error.
  if (busy_) co_return;
  busy_ = true;
  connecting_ = true;
  error_.reset();
  notifyListeners();

  std::shared_ptr<CoreSession> old = session_;
  std::shared_ptr<CoreSession> fresh;
  bool switched = false;  // the new core carries the traffic
  std::exception_ptr failure;
  try {
    if (!coreAvailable()) throw ProxyTextError(std::string(kProxyUnavailableText));

    const std::string link = co_await fetchServerLink(server);
    fresh = co_await CoreLauncher::startCore(link, false, options_.launcher);
    session_ = fresh;
    co_await applyLocalProxyPort(fresh->port());
    // From here on a failure, for example in saving the state, shows in error() but the new core
    // stays; before this point rollBackSwitch undoes the change.
    switched = true;
    if (old) co_await CoreLauncher::killProcess(old, options_.launcher.timings);
    connected_ = true;
    connectedId_ = server.id;
    connectedLabel_ = server.label;
    startCoreWatchdog();
    co_await settings().saveProxyState(true, server.id);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    error_ = messageFor(failure);
    if (fresh && !switched) co_await rollBackSwitch(fresh, old);
  }

  busy_ = false;
  connecting_ = false;
  notifyListeners();

  // busy_ must already be false here, else stopProxy would skip the teardown. This runs after a
  // failed connect too.
  if (stopRequested_) {
    stopRequested_ = false;
    const bool reset = std::exchange(resetRequested_, false);
    co_await stopProxy(reset);
  }
}

Task<void> ProxyController::stopProxy(bool reset) {
  opGeneration_ += 1;
  if (reset) {
    // Done even while busy: a running round compares this counter after its waits and drops what
    // it measured for the old state.
    cache_.pingGeneration += 1;
    cache_.entries.clear();
    probes_.pingResults.clear();
    probes_.pingError.reset();
    probes_.lastPingAt.reset();
    for (const auto& temp : probes_.tempSessions) spawn(CoreLauncher::killProcess(temp, options_.launcher.timings));
    probes_.tempSessions.clear();
  }
  if (!busy_) {
    cancelWatchdog();
    busy_ = true;
    notifyListeners();
    try {
      co_await applyLocalProxyPort(std::nullopt);
    } catch (...) {
      logIgnored("removing the route", std::current_exception());
    }
    // session_ is emptied before the wait, so nothing picks up a core that is being killed.
    // connectedId_ survives a stop and alone does not mean connected.
    if (auto s = std::exchange(session_, nullptr)) co_await CoreLauncher::killProcess(s, options_.launcher.timings);
    connected_ = false;
    connectedLabel_.reset();
    error_.reset();
    try {
      co_await settings().saveProxyState(false);
    } catch (...) {
      logIgnored("saving the proxy state", std::current_exception());
    }
    busy_ = false;
    notifyListeners();
  } else if (connecting_) {
    stopRequested_ = true;
    if (reset) resetRequested_ = true;
  }
}

Task<void> ProxyController::restoreProxy() {
  try {
    auto [on, id] = co_await readSavedProxy();
    connectedId_ = id;
    if (!on || !id) co_return;
    auto servers = co_await repository_.fetchProxies();
    auto found = std::find_if(servers.begin(), servers.end(), [&](const ProxyServer& s) { return s.id == *id; });
    if (found == servers.end()) {
      error_ = std::string(kSavedServerGoneText);
      // Saved as off, so that the next restore does not look for the missing server again.
      co_await settings().saveProxyState(false);
      notifyListeners();
      co_return;
    }
    co_await connectProxy(*found);
  } catch (...) {
    logIgnored("restoring the proxy", std::current_exception());
  }
}

Task<void> ProxyController::reconnectAfterCoreExit() {
  if (!connected_ || !session_ || !session_->exited() || busy_) co_return;
  const auto id = connectedId_;
  const auto label = connectedLabel_;
  session_.reset();
  const int generation = opGeneration_;
  try {
    // The dead core's port must go first, or the request for the new link would be sent to it.
    co_await applyLocalProxyPort(std::nullopt);
  } catch (...) {
    logIgnored("removing the route", std::current_exception());
  }
  // A stopProxy during the wait has raised the counter; reconnecting now would undo it.
  if (opGeneration_ != generation) co_return;
  if (id) {
    ProxyServer server;
    server.id = *id;
    server.label = label.value_or("");
    co_await connectProxy(server);
  }
  // The one attempt left no core: connected_ goes false and the watchdog stops, so no second try
  // follows.
  if (!session_) {
    connected_ = false;
    cancelWatchdog();
    notifyListeners();
  }
}

void ProxyController::cancelWatchdog() {
  watchdog_.stop();
}

void ProxyController::startCoreWatchdog() {
  cancelWatchdog();
  watchdog_.every(options_.watchdogPeriod, [this] {
    spawn(reconnectAfterCoreExit());
    return true;
  });
}

}  // namespace talvero
