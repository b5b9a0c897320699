// Share links (vless:// and vmess://) turned into the proxy core's outbound.
#pragma once

#include <nlohmann/json.hpp>

#include "app/services/proxy/launcher/launcher_texts.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace talvero {

// A failure whose text is meant for the user as it is; the proxy controller
// shows it unchanged. Every other exception of the proxy code is mapped to a
// generic text there.
class ProxyTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A share link that is malformed (not a URI, a vmess body that is not
// Base64, UTF-8 or a JSON object). Deliberately not a ProxyTextError.
class ShareLinkError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

namespace CoreLauncher {

// Inputs of the core's stream settings; an empty optional is "absent".
struct StreamParams {
  std::optional<std::string> network;
  std::optional<std::string> security;
  std::optional<std::string> sni;
  std::optional<std::string> host;
  std::optional<std::string> path;
  std::optional<std::string> fp;
  std::optional<std::string> alpn;
  std::optional<std::string> serviceName;
  std::optional<std::string> pbk;
  std::optional<std::string> sid;
  std::optional<std::string> spx;
};

nlohmann::ordered_json streamSettings(const StreamParams& p);

// The outbound (tag "proxy") for a trimmed "vless://" or "vmess://" link.
// Throws ProxyTextError for any other scheme, ShareLinkError for a malformed link.
nlohmann::ordered_json linkToOutbound(std::string_view link);
nlohmann::ordered_json vlessOutbound(std::string_view link);
nlohmann::ordered_json vmessOutbound(std::string_view link);

}  // namespace CoreLauncher
}  // namespace talvero
