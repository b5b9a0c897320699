// The state and actions of the proxy page, without widgets: the panel's
// servers, their latency results from the controller, the recommendation and
// the proxy switch. Every controller notification is passed on to the page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/services/proxy/controller/proxy_controller.h"

namespace talvero {

// The line under the status card's title.
struct ProxyStatusLine {
  enum class Look { busy, off, connected };
  Look look = Look::off;
  std::string text;
};

// The card that recommends a route after a round through the cores.
struct ProxyAdvice {
  enum class Kind { noRoute, directFaster, recommend };
  Kind kind = Kind::noRoute;
  std::optional<std::string> title;
  std::string text;
  // The button under the card (turn off, or connect to `server`); none
  // when there is nothing to do.
  std::optional<std::string> action;
  std::optional<ProxyServer> server;
};

class ProxyPageViewModel : public ScreenModel {
 public:
  ProxyPageViewModel(ProxyRepository repository, ProxyController& controller);
  ~ProxyPageViewModel() override;
  void dispose() override;

  ProxyController& controller() { return controller_; }
  const ProxyController& controller() const { return controller_; }
  // The panel's order until a refreshPings ends, then sorted by time.
  const std::vector<ProxyServer>& servers() const { return servers_; }
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }

  // The start of the page and pull to refresh: the server list, then a
  // round unless fresh results exist (not waited for). A failure shows in
  // the list area: the panel's message, or a generic text.
  Task<void> loadProxyPage();
  // Measures (or joins the running round); with onlyIfStale only when
  // no round is running and the results are older than a minute. Then the
  // list is sorted by time.
  Task<void> refreshPings(bool onlyIfStale = false);
  // The switch: on connects to the last server (when listed), else the
  // best, else the first; off stops without reset.
  Task<void> setProxyEnabled(bool on);

  std::optional<ProxyServer> bestServer() const;
  std::optional<ProxyServer> recommendedServer() const;

  ProxyStatusLine statusLine() const;
  // The switch shows connected; it is enabled only while the controller is
  // not busy and the list is not empty.
  bool switchEnabled() const;
  bool roundRunning() const { return controller_.pingRunning(); }
  // The measure button is enabled with a list.
  bool canMeasure() const { return !servers_.empty(); }
  // The round's error (warning notice), shown when no round runs.
  std::optional<std::string> shownPingError() const;
  // The advice card: after a round through the cores that left results.
  std::optional<ProxyAdvice> advice() const;
  // Runs the advice's button.
  void runAdviceAction();
  // The direct row is listed after a round through the cores.
  bool showsDirectRow() const { return controller_.pingedViaCore(); }
  PingBadge badge(const std::string& key) const;
  // The active route: the direct row while not connected, else the
  // connected server's row.
  bool directActive() const { return !controller_.connected(); }
  bool isConnectedServer(const ProxyServer& server) const;
  // Row taps: a server connects unless busy or already connected to it;
  // the direct row stops the proxy when connected and not busy.
  void tapServer(const ProxyServer& server);
  void tapDirect();

 private:
  ProxyRepository repository_;
  ProxyController& controller_;
  ScopedListener controllerListening_;
  std::vector<ProxyServer> servers_;
  LoadState load_;
};

}  // namespace talvero
