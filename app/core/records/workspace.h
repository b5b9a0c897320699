#pragma once
// The in-program open link of a subscription.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace talvero {

struct Workspace {
  std::string url;           // the service address to open, unchanged
  std::string cookieDomain;  // "." followed by the bare domain
  std::string choiceCookie;  // name of the panel's workspace-choice cookie
  std::optional<std::string> pinnedUrl;  // the panel's workspace proxy, normalised
  bool viaPinnedUrl = false;             // true only in variants opened through pinnedUrl
};

// A Workspace, or nullopt when the object fails any of its checks: an https
// url whose host is the cookie domain or one of its subdomains, a cookie
// domain of at least 3 characters, a choice cookie named zr_ws_[a-z0-9_-]+.
// A pinnedUrl that is not https://panel.<domain>/api/workspace/<id>/proxy is
// dropped without rejecting the workspace. Throws TypeError only for a
// value that is not an object.
std::optional<Workspace> parseWorkspace(const nlohmann::json& object);

}  // namespace talvero
