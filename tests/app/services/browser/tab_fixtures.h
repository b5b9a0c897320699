// Workspaces, subscriptions and tab lists for the browser's tab tests.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/services/browser/browser_tabs.h"

namespace talvero::tab_fixtures {

// Builds the workspaces, subscriptions and id lists that tab tests compare, all in memory. Both
// kinds of workspace share one cookie domain and differ in address and choice cookie.
inline Workspace serviceWorkspace(const std::string& cookie, std::optional<std::string> pinned = std::nullopt) {
  Workspace w;
  w.url = "https://chat.talvero.localhost/";
  w.cookieDomain = ".talvero.localhost";
  w.choiceCookie = cookie;
  w.pinnedUrl = std::move(pinned);
  return w;
}

inline Workspace linkWorkspace(const std::string& id) {
  Workspace w;
  w.url = "https://panel.talvero.localhost/api/workspace/" + id + "/proxy";
  w.cookieDomain = ".talvero.localhost";
  w.choiceCookie = "zr_ws_link";
  return w;
}

inline Subscription sub(const std::string& id) {
  Subscription s;
  s.id = id;
  s.product.name = "سرویس " + id;
  s.isActive = true;
  return s;
}

// A tab without a subscription reads as "-", so tabs of A, none and B give {"A", "-", "B"} in list
// order.
inline std::vector<std::string> ids(const std::vector<TabPtr>& tabs) {
  std::vector<std::string> out;
  for (const auto& t : tabs) out.push_back(t->subscription ? t->subscription->id : "-");
  return out;
}

}  // namespace talvero::tab_fixtures
