/*
 * Sorts addresses into kinds by scheme, host and path, and turns the kind into an answer for the
 * web view and an effect for the page. classifyUrl is the base: navigationPolicy adds the frame,
 * redirect and active-tab rules, and responsePolicy checks the address again once a response
 * arrives. NavigationGuard wraps both and remembers what it cancelled, so that shouldShowLoadError
 * can keep quiet about the resulting load errors. Permission requests are decided separately, by
 * isOwnHost.
 */
#include "app/services/browser/navigation_policy.h"

#include <algorithm>

#include "app/services/browser/web_address.h"

namespace talvero {

namespace {

bool startsWith(std::string_view text, std::string_view head) {
  return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

bool endsWith(std::string_view text, std::string_view tail) {
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool isBareOrWww(const ServiceHosts& hosts, const std::string& host) {
  return host == hosts.baseDomain || host == "www." + hosts.baseDomain;
}

// The leading dot keeps "notexample.com" out of "example.com". The panel and www hosts match too,
// so callers test for those first.
bool isSubdomain(const ServiceHosts& hosts, const std::string& host) {
  return endsWith(host, "." + hosts.baseDomain);
}

}  // namespace

// Lower-cases ASCII letters because hosts are later compared byte by byte: ".Example.com" gives
// "example.com" and "panel.example.com".
ServiceHosts ServiceHosts::fromCookieDomain(std::string_view cookieDomain) {
  const std::size_t firstNonDot = cookieDomain.find_first_not_of('.');
  std::string base = firstNonDot == std::string_view::npos ? std::string() : std::string(cookieDomain.substr(firstNonDot));
  std::transform(base.begin(), base.end(), base.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return ServiceHosts{base, "panel." + base};
}

Nav classifyUrl(const ServiceHosts& hosts, std::string_view address) {
  const auto scheme = addressScheme(address);
  if (scheme && (*scheme == "about" || *scheme == "blob" || *scheme == "data")) return Nav::allow;
  if (!scheme || (*scheme != "https" && *scheme != "http")) return Nav::block;
  const auto parsed = parseWebAddress(address);
  if (!parsed) return Nav::block;
  // Must come before the subdomain test, which would allow every panel page. It also precedes the
  // http test, so the panel's paths are judged alike under both schemes.
  if (parsed->host == hosts.panelHost) {
    if (startsWith(parsed->path, "/api/workspace/")) return Nav::allow;
    if (startsWith(parsed->path, "/login")) return Nav::relogin;
    return Nav::leave;
  }
  if (parsed->scheme == "http") return Nav::external;
  if (isBareOrWww(hosts, parsed->host)) return Nav::external;
  if (isSubdomain(hosts, parsed->host)) return Nav::allow;
  return Nav::external;
}

bool isOwnHost(const ServiceHosts& hosts, std::string_view address) {
  const auto parsed = parseWebAddress(address);
  if (!parsed || parsed->scheme != "https") return false;
  if (parsed->host == hosts.panelHost) return true;
  if (isBareOrWww(hosts, parsed->host)) return false;
  return isSubdomain(hosts, parsed->host);
}

NavigationDecision navigationPolicy(const ServiceHosts& hosts, const NavigationInput& navigation) {
  const Nav nav = classifyUrl(hosts, navigation.address);
  if (nav == Nav::block) return {NavAnswer::cancel, NavEffect::none};
  // Inside a subframe only blocked addresses are cancelled; external or panel pages load there
  // without any effect on the tab.
  if (!navigation.mainFrame || nav == Nav::allow) return {NavAnswer::allow, NavEffect::none};
  switch (nav) {
    case Nav::external:
      return {NavAnswer::cancel, NavEffect::openExternal};
    case Nav::relogin:
      return {NavAnswer::cancel, NavEffect::sessionEnded};
    case Nav::leave: {
      // A redirect to the panel closes the tab whatever the path; only a direct navigation can
      // show the panel or its backup section, and only from the active tab.
      if (navigation.redirect) return {NavAnswer::cancel, NavEffect::closeTab};
      // Nav::leave is returned only after a successful parse of this address, so the result can be
      // dereferenced.
      const std::string path = parseWebAddress(navigation.address)->path;
      if (path == "/panel" || path == "/panel/") {
        return {NavAnswer::cancel, navigation.tabActive ? NavEffect::showPanel : NavEffect::none};
      }
      if (path == "/panel/backup" || path == "/panel/backup/") {
        return {NavAnswer::cancel, navigation.tabActive ? NavEffect::showBackupSection : NavEffect::none};
      }
      return {NavAnswer::cancel, NavEffect::closeTab};
    }
    default:
      return {NavAnswer::cancel, NavEffect::none};
  }
}

bool mainFrameMayRequest(const ServiceHosts& hosts, std::string_view address) {
  return classifyUrl(hosts, address) == Nav::allow;
}

NavigationDecision responsePolicy(const ServiceHosts& hosts, const ResponseInput& response) {
  if (!mainFrameMayRequest(hosts, response.address)) {
    // Passed as a main-frame navigation, an address that is not allowed always ends in a cancel
    // here, with the same effect as if it had been navigated to.
    return navigationPolicy(hosts, {response.address, true, response.redirect, response.tabActive});
  }
  if (response.status == 401) return {NavAnswer::cancel, NavEffect::sessionEnded};
  return {NavAnswer::allow, NavEffect::none};
}

// ---------------------------------------------------------------- guard

NavigationGuard::NavigationGuard(ServiceHosts hosts) : hosts_(std::move(hosts)) {}

NavigationDecision NavigationGuard::guardNavigation(const NavigationInput& navigation) {
  if (navigation.address.empty()) return {NavAnswer::cancel, NavEffect::none};
  const NavigationDecision decision = navigationPolicy(hosts_, navigation);
  // Subframe cancels are not remembered, so they neither start the quiet period nor use up an
  // entry.
  if (decision.answer == NavAnswer::cancel && navigation.mainFrame) rememberCancel(navigation.address);
  return decision;
}

NavigationDecision NavigationGuard::guardResponse(const ResponseInput& response) {
  if (response.address.empty()) return {NavAnswer::cancel, NavEffect::none};
  const NavigationDecision decision = responsePolicy(hosts_, response);
  if (decision.answer == NavAnswer::cancel) rememberCancel(response.address);
  return decision;
}

void NavigationGuard::rememberCancel(std::string_view address) {
  // Past the limit the whole set is dropped, which bounds entries whose load error never comes;
  // the newest cancel is added afterwards and so survives.
  if (ignoreOnce_.size() > kIgnoreOnceLimit) ignoreOnce_.clear();
  ignoreOnce_.insert(std::string(address));
  lastCancelAt_ = appClock().now();
}

bool NavigationGuard::shouldShowLoadError(std::string_view address, bool mainFrame, bool mounted) {
  // Each remembered address silences one error, and a later failure of the same address can show
  // again. The entry is used up even when the frame or mounted test would have hidden the error
  // anyway.
  if (auto it = ignoreOnce_.find(address); it != ignoreOnce_.end()) {
    ignoreOnce_.erase(it);
    return false;
  }
  // Covers errors reported under another address than the cancelled one, for as long as
  // kCancelQuiet lasts.
  if (lastCancelAt_ && appClock().now() - *lastCancelAt_ < kCancelQuiet) return false;
  return mainFrame && mounted;
}

// ---------------------------------------------------------------- permissions

PermissionDecision decidePermission(const ServiceHosts& hosts, std::string_view origin,
                                    const std::vector<PermissionResource>& resources) {
  // all_of is true for an empty list, so emptiness is tested separately.
  const bool microphoneOnly =
      !resources.empty() && std::all_of(resources.begin(), resources.end(), [](PermissionResource r) {
        return r == PermissionResource::microphone;
      });
  // A base domain without a dot, such as "localhost" or an empty one, is refused outright. The
  // request is granted whole or not at all: a microphone asked for together with another resource
  // is refused too.
  if (hosts.baseDomain.find('.') == std::string::npos || !isOwnHost(hosts, origin) || !microphoneOnly) {
    return {};
  }
  return {true, resources};
}

}  // namespace talvero
