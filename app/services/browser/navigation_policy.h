// Where a service tab may go, and what it may use.
//
// Everything here is free of the web engine: the tab hands in the address
// text and what it knows of the navigation (main frame, redirect, whether the
// tab is active) and carries out the decision's effect itself.
//
// Addresses are parsed with GUri. Text that GLib and the web engine could
// read differently (a backslash, white space, control characters) and hosts
// that are not plain host names are never classified by their host: such an
// address is `block`.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/async/clock.h"

namespace talvero {

// The class of an address (index 0 to 4).
enum class Nav { allow, external, leave, relogin, block };

// The hosts of one tab, from its workspace's cookie domain.
struct ServiceHosts {
  std::string baseDomain;  // cookieDomain without its leading dots, lower case
  std::string panelHost;   // "panel." + baseDomain

  static ServiceHosts fromCookieDomain(std::string_view cookieDomain);
};

Nav classifyUrl(const ServiceHosts& hosts, std::string_view address);
// Only https addresses on the panel host or a sub-domain of the service
// (never the bare domain or its "www." host).
bool isOwnHost(const ServiceHosts& hosts, std::string_view address);

enum class NavAnswer { cancel, allow };

// What the tab does besides answering.
enum class NavEffect {
  none,
  openExternal,      // the address in the system browser, not waited for
  showPanel,         // the hub's showPanel
  showBackupSection, // the hub's showPanelSection(backup)
  closeTab,          // closeTabView without a message
  sessionEnded,      // the tab's sessionEnded
};

struct NavigationInput {
  std::string_view address;
  bool mainFrame = true;
  bool redirect = false;
  bool tabActive = true;  // the tab is current and the services layer is in front
};

struct NavigationDecision {
  NavAnswer answer = NavAnswer::cancel;
  NavEffect effect = NavEffect::none;
  bool operator==(const NavigationDecision&) const = default;
};

NavigationDecision navigationPolicy(const ServiceHosts& hosts, const NavigationInput& navigation);

// Whether the main frame may request the address at all: only the `allow`
// class. Every other main-frame request is cancelled before it is sent (the
// web process applies this with the tab's cookie domain).
bool mainFrameMayRequest(const ServiceHosts& hosts, std::string_view address);

// The main frame's answer, for a navigation that was not stopped before its
// request left: the address's class first (as the navigation's own policy,
// its redirect flag included), then a 401 of an allowed address ends the
// session.
struct ResponseInput {
  std::string_view address;
  int status = 0;  // 0: no answer (the load failed)
  bool redirect = false;  // the navigation that led here was a redirect
  bool tabActive = true;
};
NavigationDecision responsePolicy(const ServiceHosts& hosts, const ResponseInput& response);

// The per-tab memory of cancelled main-frame navigations, so the load error
// that a cancel causes is never shown.
class NavigationGuard {
 public:
  static constexpr std::size_t kIgnoreOnceLimit = 16;
  static constexpr std::chrono::microseconds kCancelQuiet{1500000};

  explicit NavigationGuard(ServiceHosts hosts);

  const ServiceHosts& hosts() const { return hosts_; }

  // The web view's callback before a navigation; an empty address cancels.
  NavigationDecision guardNavigation(const NavigationInput& navigation);
  // The main frame's answer; a cancel is remembered as a navigation's.
  NavigationDecision guardResponse(const ResponseInput& response);
  // Whether the tab shows a load error of this request.
  bool shouldShowLoadError(std::string_view address, bool mainFrame, bool mounted);

  const std::set<std::string, std::less<>>& ignoreOnce() const { return ignoreOnce_; }

 private:
  void rememberCancel(std::string_view address);

  ServiceHosts hosts_;
  std::set<std::string, std::less<>> ignoreOnce_;
  std::optional<Clock::TimePoint> lastCancelAt_;  // on appClock(); none: long ago
};

// Device permissions a page asks for.
enum class PermissionResource { microphone, camera, geolocation, notifications, protectedMedia, other };

struct PermissionDecision {
  bool grant = false;
  std::vector<PermissionResource> resources;  // granted ones; empty when denied
};

// Grants a microphone-only request from an own host of a real domain;
// denies everything else.
PermissionDecision decidePermission(const ServiceHosts& hosts, std::string_view origin,
                                    const std::vector<PermissionResource>& resources);

}  // namespace talvero
