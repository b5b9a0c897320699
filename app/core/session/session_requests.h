// Requests of the start-up session check, shared with other screens.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/records/product.h"
#include "app/core/records/user_profile.h"

namespace talvero::engine {
class WebViewEnvironment;
}  // namespace talvero::engine

namespace talvero {

// Interface names of the machine, without loopback and link-local-only ones.
std::vector<std::string> listNetworkInterfaceNames();
// True when a name contains a VPN marker (case-insensitive).
bool hasVpnInterface(const std::vector<std::string>& names);
// Any error gives false.
bool isVpnActive();

struct HeartbeatResult {
  bool isActive = true;
};

// Throws TypeError for a shape its rules do not accept.
HeartbeatResult parseHeartbeat(const nlohmann::json& object);

class HeartbeatRepository {
 public:
  explicit HeartbeatRepository(ApiClient& api) : api_(api) {}
  Task<HeartbeatResult> fetchHeartbeat(std::optional<std::string> subscriptionId = std::nullopt);

 private:
  ApiClient& api_;
};

class ProfileRepository {
 public:
  explicit ProfileRepository(ApiClient& api) : api_(api) {}
  Task<UserProfile> fetchProfile();

 private:
  ApiClient& api_;
};

class ProductsRepository {
 public:
  explicit ProductsRepository(ApiClient& api) : api_(api) {}
  Task<std::vector<Product>> fetchProducts();

 private:
  ApiClient& api_;
};

// Deletes every cookie of the in-app web views (none: nothing to delete);
// throws on failure.
Task<void> clearWebCookies(engine::WebViewEnvironment* environment);

}  // namespace talvero
