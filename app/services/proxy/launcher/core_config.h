// The proxy core's JSON configuration and where the core lives.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace talvero::CoreLauncher {

// The configuration written to the core's standard input, in its fixed key
// order: an HTTP inbound on 127.0.0.1:port, the server's outbound (tag
// "proxy") and a direct one, and routing that sends only the panel's domain
// and its subdomains to the server.
nlohmann::ordered_json coreConfig(int port, const nlohmann::ordered_json& outbound, std::string_view panelDomain);
// The same with the panel domain of the build.
nlohmann::ordered_json coreConfig(int port, const nlohmann::ordered_json& outbound);

// The directory of the running executable + "/lib/TalveroCore".
std::string corePath();
// Whether corePath() names an existing file; any error gives false.
bool isCoreAvailable();
// Whether path names an existing file (following links); any error gives false.
bool isExistingFile(const std::string& path);

}  // namespace talvero::CoreLauncher
