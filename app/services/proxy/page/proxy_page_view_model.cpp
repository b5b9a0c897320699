/*
 * Joins the panel's server list with the ping results and connection state held by
 * ProxyController, and derives from them what the page shows. loadProxyPage fills servers_ and
 * then starts refreshPings, which measures if needed and sorts the list. The status line, badges
 * and advice are worked out anew on each call instead of being stored. Connecting and stopping go
 * through the controller, whose notifications come back here and on to the page.
 */
#include "app/services/proxy/page/proxy_page_view_model.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/services/proxy/page/proxy_page_texts.h"

namespace talvero {

namespace {

// Connect and stop end in the controller's own state; a failure that still
// comes through is logged, never shown twice.
Task<void> quietly(Task<void> step) {
  try {
    co_await std::move(step);
  } catch (const Cancelled&) {
    // Cancellation has to pass through; swallowed here, the awaiting coroutine would go on as if
    // the step had ended.
    throw;
  } catch (const std::exception& e) {
    g_debug("proxy page: %s", e.what());
  } catch (...) {
    g_debug("proxy page: a step failed");
  }
}

}  // namespace

ProxyPageViewModel::ProxyPageViewModel(ProxyRepository repository, ProxyController& controller)
    : repository_(repository), controller_(controller) {
  controllerListening_ = controller_.listen([this] {
    if (mounted()) notify();
  });
}

// ProxyPage has already called dispose before this runs, so dispose must bear being run twice.
ProxyPageViewModel::~ProxyPageViewModel() { dispose(); }

void ProxyPageViewModel::dispose() {
  controllerListening_.reset();
  ScreenModel::dispose();
}

Task<void> ProxyPageViewModel::loadProxyPage() {
  // Any failure ends the loader: the panel's message, else a generic text.
  ProxyRepository repository = repository_;
  // Set only in the success callback, so a failed load starts no round. The reference to it holds
  // because this frame stays alive across the co_await.
  bool taken = false;
  co_await runLoad(load_, false, repository.fetchProxies(), kApiUnknownErrorText,
                   [this, &taken](std::vector<ProxyServer> servers) {
                     servers_ = std::move(servers);
                     taken = true;
                   });
  if (taken) spawn(refreshPings(true));
}

Task<void> ProxyPageViewModel::refreshPings(bool onlyIfStale) {
  if (!mounted()) co_return;
  // The model can be gone when the round ends, so the token is asked before a member is touched
  // again.
  const LifetimeToken life = this->life();
  ProxyController& controller = controller_;
  if (!onlyIfStale || controller.pingRunning() || !controller.arePingsFresh()) {
    co_await controller.startPingRound(servers_);
    if (!life.alive()) co_return;
  }
  // Also reached when the round was skipped, since a newly loaded list comes in the panel's order.
  sortByPing(servers_, controller.resultsView());
  notify();
}

Task<void> ProxyPageViewModel::setProxyEnabled(bool on) {
  if (!on) {
    co_await quietly(controller_.stopProxy());
    co_return;
  }
  std::optional<ProxyServer> server;
  if (const auto& id = controller_.connectedId()) {
    auto it = std::find_if(servers_.begin(), servers_.end(), [&](const ProxyServer& s) { return s.id == *id; });
    if (it != servers_.end()) server = *it;
  }
  // Reached without a server when the last one has left the list. If bestServer finds none either,
  // the first listed one is taken, and with an empty list nothing is connected.
  if (!server) server = bestServer();
  if (!server && !servers_.empty()) server = servers_.front();
  if (server) co_await quietly(controller_.connectProxy(*server));
}

std::optional<ProxyServer> ProxyPageViewModel::bestServer() const {
  // The qualified name is needed: unqualified, the member of the same name would be found and hide
  // the free function.
  return talvero::bestServer(servers_, controller_.resultsView());
}

std::optional<ProxyServer> ProxyPageViewModel::recommendedServer() const {
  return talvero::recommendedServer(servers_, controller_.resultsView());
}

ProxyStatusLine ProxyPageViewModel::statusLine() const {
  using namespace proxy_page_text;
  if (controller_.busy()) return {ProxyStatusLine::Look::busy, kConnecting};
  if (!controller_.connected()) return {ProxyStatusLine::Look::off, kOff};
  return {ProxyStatusLine::Look::connected, std::string(kConnectedVia) + controller_.connectedLabel().value_or(kChosenServer)};
}

bool ProxyPageViewModel::switchEnabled() const { return !controller_.busy() && !servers_.empty(); }

std::optional<std::string> ProxyPageViewModel::shownPingError() const {
  if (controller_.pingRunning()) return std::nullopt;
  return controller_.pingError();
}

std::optional<ProxyAdvice> ProxyPageViewModel::advice() const {
  using namespace proxy_page_text;
  if (controller_.pingRunning() || controller_.pingError() || !controller_.pingedViaCore() ||
      controller_.resultsView().empty()) {
    return std::nullopt;
  }
  const PingResults& results = controller_.resultsView();
  const std::optional<int> direct = measuredTime(results, kDirectKey);
  const std::optional<ProxyServer> pick = recommendedServer();
  ProxyAdvice advice;
  // Say direct took 120 ms: with no pick the advice is to stay direct, with a pick it is to
  // connect to that server. Without a direct time a pick is still recommended, and with neither
  // there is no route.
  if (!pick && !direct) {
    advice.kind = ProxyAdvice::Kind::noRoute;
    advice.text = kNoRoute;
  } else if (!pick) {
    advice.kind = ProxyAdvice::Kind::directFaster;
    advice.title = std::string(kDirectFasterTitle) + toPersianDigits(*direct) + " ms)";
    advice.text = kDirectFasterText;
    if (controller_.connected() && !controller_.busy()) advice.action = kTurnOff;
  } else {
    advice.kind = ProxyAdvice::Kind::recommend;
    // Read without a check, so recommendedServer must only return a server with a measured time in
    // these results.
    const int ms = *measuredTime(results, pick->id);
    advice.title = std::string(kBestRouteTitle) + pick->label + " (" + toPersianDigits(ms) + " ms)";
    advice.text = direct ? std::string(kFasterThanDirect) + toPersianDigits(*direct) + kFasterThanDirectTail
                         : std::string(kDirectSilentText);
    if (!controller_.busy() && !isConnectedServer(*pick)) {
      advice.action = std::string(kConnectVia) + pick->label + kConnectViaTail;
    }
    advice.server = pick;
  }
  return advice;
}

void ProxyPageViewModel::runAdviceAction() {
  // Worked out again, so a press on a card drawn before a change acts on the present state, or not
  // at all once the action is gone.
  const std::optional<ProxyAdvice> shown = advice();
  if (!shown || !shown->action) return;
  if (shown->server) {
    spawn(quietly(controller_.connectProxy(*shown->server)));
  } else {
    spawn(quietly(controller_.stopProxy()));
  }
}

PingBadge ProxyPageViewModel::badge(const std::string& key) const {
  return pingBadge(controller_.resultsView(), key, controller_.pingRunning());
}

bool ProxyPageViewModel::isConnectedServer(const ProxyServer& server) const {
  // The id alone is not enough, as setProxyEnabled also reads it when the proxy is being turned
  // on.
  return controller_.connected() && controller_.connectedId() == server.id;
}

void ProxyPageViewModel::tapServer(const ProxyServer& server) {
  if (controller_.busy() || isConnectedServer(server)) return;
  spawn(quietly(controller_.connectProxy(server)));
}

void ProxyPageViewModel::tapDirect() {
  if (!controller_.connected() || controller_.busy()) return;
  spawn(quietly(controller_.stopProxy()));
}

}  // namespace talvero
