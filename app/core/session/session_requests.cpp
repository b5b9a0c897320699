/*
 * Gathers what the session check needs to know: whether a VPN interface is present, what the
 * heartbeat, profile and product requests answer, and whether the web cookies could be cleared.
 * The interface list feeds a name match that gives the VPN answer. Each repository passes the API
 * client a parser which first checks the outer JSON shape, so a malformed answer becomes a
 * TypeError instead of a half-filled record.
 */
#include "app/core/session/session_requests.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "app/core/records/type_error.h"
#include "engine/plugins.h"

namespace talvero {

namespace {
bool isLinkLocal(const sockaddr* addr) {
  if (addr->sa_family == AF_INET) {
    auto ip = ntohl(reinterpret_cast<const sockaddr_in*>(addr)->sin_addr.s_addr);
    return (ip & 0xFFFF0000u) == 0xA9FE0000u;  // 169.254.0.0/16
  }
  if (addr->sa_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6*>(addr)->sin6_addr;
    return IN6_IS_ADDR_LINKLOCAL(&a);
  }
  // Families other than IPv4 and IPv6 count as link-local, so an address of an unknown kind never
  // qualifies an interface.
  return true;
}
}  // namespace

std::vector<std::string> listNetworkInterfaceNames() {
  std::vector<std::string> names;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return names;
  // The list has one entry per address, not per interface. An interface with a link-local and a
  // routable address is therefore still kept through the second one, and the search before
  // push_back stops it from being listed twice.
  for (ifaddrs* it = list; it; it = it->ifa_next) {
    // An interface without an address has a null ifa_addr, which must be ruled out before its
    // family is read.
    if (!it->ifa_addr || !it->ifa_name) continue;
    if (it->ifa_addr->sa_family != AF_INET && it->ifa_addr->sa_family != AF_INET6) continue;
    if (it->ifa_flags & IFF_LOOPBACK) continue;
    if (isLinkLocal(it->ifa_addr)) continue;
    std::string name = it->ifa_name;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
  freeifaddrs(list);
  return names;
}

bool hasVpnInterface(const std::vector<std::string>& names) {
  static const char* const kMarkers[] = {"tun", "tap", "ppp", "ipsec", "utun", "wg", "nordlynx", "vpn", "pptp", "l2tp"};
  // Taken by value because the name is lowercased in place. A marker may stand anywhere in it, so
  // both "wg0" and "NordLynx" match.
  for (std::string name : names) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* marker : kMarkers) {
      if (name.find(marker) != std::string::npos) return true;
    }
  }
  return false;
}

bool isVpnActive() {
  try {
    return hasVpnInterface(listNetworkInterfaceNames());
  } catch (...) {
    return false;
  }
}

HeartbeatResult parseHeartbeat(const nlohmann::json& object) {
  if (!object.is_object()) throw TypeError("heartbeat: not an object");
  HeartbeatResult result;
  auto sub = object.find("subscription");
  // An answer without a subscription keeps the default, active. A subscription that is present but
  // lacks isActive, or has it null, counts as inactive instead.
  if (sub == object.end()) return result;
  if (!sub->is_object()) throw TypeError("heartbeat: subscription is not an object");
  auto active = sub->find("isActive");
  if (active == sub->end() || active->is_null()) {
    result.isActive = false;
  } else if (active->is_boolean()) {
    result.isActive = active->get<bool>();
  } else {
    throw TypeError("heartbeat: isActive is not a boolean");
  }
  // Only the type is checked here: a text value rejects the whole heartbeat, while a missing or
  // null one is accepted. The number itself is not kept in the result.
  auto days = sub->find("daysRemaining");
  if (days != sub->end() && !days->is_null() && !days->is_number()) {
    throw TypeError("heartbeat: daysRemaining is not a number");
  }
  return result;
}

namespace {

// The answers, parsed on the client's worker.
HeartbeatResult heartbeatAnswer(const Json& body) {
  if (!body.is_object()) throw TypeError("heartbeat: answer is not an object");
  return parseHeartbeat(body);
}

UserProfile profileAnswer(const Json& body) {
  if (!body.is_object()) throw TypeError("profile: answer is not an object");
  return parseUserProfile(body);
}

std::vector<Product> productsAnswer(const Json& body) {
  if (!body.is_array()) throw TypeError("products: answer is not a list");
  std::vector<Product> products;
  products.reserve(body.size());
  // One element of the wrong shape fails the whole list, so callers never get a partial set of
  // products.
  for (const auto& item : body) {
    if (!item.is_object()) throw TypeError("products: element is not an object");
    products.push_back(parseProduct(item));
  }
  return products;
}

}  // namespace

Task<HeartbeatResult> HeartbeatRepository::fetchHeartbeat(std::optional<std::string> subscriptionId) {
  Query query;
  // An empty id is treated like none, so the parameter is left out rather than sent without a
  // value.
  if (subscriptionId && !subscriptionId->empty()) query.emplace_back("subscriptionId", *subscriptionId);
  ApiClient::Parser<HeartbeatResult> parse = heartbeatAnswer;
  co_return co_await api_.apiGetParsed("/me/heartbeat", std::move(query), std::move(parse));
}

Task<UserProfile> ProfileRepository::fetchProfile() {
  ApiClient::Parser<UserProfile> parse = profileAnswer;
  co_return co_await api_.apiGetParsed("/profile", {}, std::move(parse));
}

Task<std::vector<Product>> ProductsRepository::fetchProducts() {
  ApiClient::Parser<std::vector<Product>> parse = productsAnswer;
  co_return co_await api_.apiGetParsed("/products", {}, std::move(parse));
}

Task<void> clearWebCookies(engine::WebViewEnvironment* environment) {
  if (!environment) co_return;
  // Turns the callback into something to wait for; a false answer becomes an exception below, so
  // returning normally means the cookies were cleared or there was no environment.
  bool ok = co_await callback<bool>([environment](Resolver<bool> done) { environment->clearCookies(done); });
  if (!ok) throw std::runtime_error("cookies were not cleared");
}

}  // namespace talvero
