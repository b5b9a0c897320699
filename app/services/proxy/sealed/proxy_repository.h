// API calls of the proxy mode: the server list, the device key's
// registration and the sealed configuration of one server, opened by the
// runner over the seal channel ("open"); plus the configuration cache of the
// proxy controller.
#pragma once

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/services/proxy/sealed/sealed_texts.h"
#include "engine/messenger.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero {

inline constexpr const char* kSealAlgorithm = "RSA-OAEP-SHA1+A256GCM";

// One server of GET /proxies.
struct ProxyServer {
  std::string id;
  std::string label;
  std::string host;
  int port = 0;
  std::optional<std::string> country;

  // Throws TypeError for an element that is not an object, a port that is
  // not a number or lies outside 1..65535 (an absent port is 0).
  static ProxyServer fromJson(const Json& json);
};

// An error answer of a method channel (the seal channel).
struct ChannelError : std::exception {
  std::string code;
  std::string message;
  ChannelError(std::string code, std::string message) : code(std::move(code)), message(std::move(message)) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// Has the runner open a sealed payload with the given aad. Throws
// ProxyTextError for an unknown format or when nothing could be opened, and
// ChannelError for an error answer of the channel.
Task<std::string> openSealed(Json sealed, std::string aad, engine::BinaryMessenger& messenger);

// Whether the device key is registered with the panel (POST /me/device-key
// went through). The session code clears it at every end of a session
// (logout, device access ended), so the next login registers the key again.
struct DeviceKeyRegistration {
  bool registered = false;
};

class ProxyRepository {
 public:
  struct Options {
    ApiClient* api = nullptr;                      // required
    engine::BinaryMessenger* messenger = nullptr;  // seal channel; required for the key and the links
    // The run's registration flag (it must outlive the repository's calls);
    // none: one of this repository's own, shared by its copies.
    DeviceKeyRegistration* registration = nullptr;
  };

  explicit ProxyRepository(Options options);

  Task<std::vector<ProxyServer>> fetchProxies();
  // POST /me/device-key once, until the registration flag is cleared.
  Task<void> ensureDeviceKeyRegistered(ApiRoute route = ApiRoute::current);
  // The opened share link of one server; both requests take the route.
  Task<std::string> fetchSealedConfig(std::string proxyId, ApiRoute route = ApiRoute::current);

 private:
  ApiClient& api();
  engine::BinaryMessenger& messenger();
  DeviceKeyRegistration& registration() const {
    return options_.registration ? *options_.registration : *ownRegistration_;
  }
  Options options_;
  std::shared_ptr<DeviceKeyRegistration> ownRegistration_;
};

struct ConfigCacheEntry {
  std::chrono::system_clock::time_point fetchedAt;
  std::string link;
};

// The proxy controller's opened links per server id, and the probe
// generation that a full reset bumps.
class SealedConfigCache {
 public:
  std::map<std::string, ConfigCacheEntry> entries;
  int pingGeneration = 0;

  // From the cache unless forced or absent; a fresh link is stored only when
  // no full reset happened meanwhile. The cache must outlive the call.
  Task<std::string> getSealedConfig(ProxyRepository& repository, std::string proxyId, bool force = false,
                                    ApiRoute route = ApiRoute::current);
};

}  // namespace talvero
