/*
 * Builds the JSON configuration for the core and locates the core binary relative to the running
 * executable. The ordered JSON type keeps insertion order, so the order of assignments here is the
 * order of the dumped text. Routing names outbounds by tag, so the outbound passed in must already
 * be tagged "proxy".
 */
#include "app/services/proxy/launcher/core_config.h"

#include "talvero/build_config.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>

namespace talvero::CoreLauncher {

using Json = nlohmann::ordered_json;

Json coreConfig(int port, const Json& outbound, std::string_view panelDomain) {
  Json config;
  config["log"] = {{"loglevel", "warning"}};

  Json inbound;
  inbound["listen"] = "127.0.0.1";
  inbound["port"] = port;
  inbound["protocol"] = "http";
  inbound["settings"] = Json::object();
  config["inbounds"] = Json::array({std::move(inbound)});

  Json direct;
  direct["protocol"] = "freedom";
  direct["tag"] = "direct";
  config["outbounds"] = Json::array({outbound, std::move(direct)});

  Json viaServer;
  viaServer["type"] = "field";
  viaServer["domain"] = Json::array({"domain:" + std::string(panelDomain)});
  viaServer["outboundTag"] = "proxy";
  Json rest;
  rest["type"] = "field";
  rest["network"] = "tcp,udp";
  rest["outboundTag"] = "direct";
  Json routing;
  routing["domainStrategy"] = "AsIs";
  // The first matching rule wins, so the catch-all must stay last; in front, it would send the
  // panel's traffic direct too.
  routing["rules"] = Json::array({std::move(viaServer), std::move(rest)});
  config["routing"] = std::move(routing);
  return config;
}

Json coreConfig(int port, const Json& outbound) { return coreConfig(port, outbound, build::kPanelDomain); }

std::string corePath() {
  char buf[PATH_MAX];
  // readlink adds no terminating zero, so the string is built from the returned length. On failure
  // exe stays empty and corePath gives "/lib/TalveroCore".
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  std::string exe = n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
  size_t slash = exe.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : exe.substr(0, slash);
  return dir + "/lib/TalveroCore";
}

bool isExistingFile(const std::string& path) {
  struct stat st {};
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isCoreAvailable() {
  try {
    return isExistingFile(corePath());
  } catch (...) {
    return false;
  }
}

}  // namespace talvero::CoreLauncher
