// The latest version of the desktop program, as the panel publishes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "talvero/build_config.h"

namespace talvero {

// The program's own version (also sent in the User-Agent).
inline constexpr const char* kAppVersion = build::kVersion;

// Two or three dot-separated groups of 1 to 4 ASCII digits, nothing else
// (no sign, no suffix, no Persian digits, no trailing newline).
bool isWellFormedVersion(std::string_view text);

// Whether v is newer than `current`: both are cut at the first "+", split at
// "." and read part by part as decimal integers (a part that does not read
// counts as 0); the first three positions are compared, a missing one as 0.
bool isNewerVersion(std::string_view v, std::string_view current = kAppVersion);

// The "latest" of a /version answer when it is well formed and newer than
// `current`, else nullopt. A JSON number counts as its shortest text (1.3
// gives "1.3").
std::optional<std::string> newerVersionOf(const Json& body, std::string_view current = kAppVersion);

// The download page: the origin (scheme, host, port) of the API base
// address followed by "/app"; nullopt when the address does not parse.
std::optional<std::string> updateDownloadUrl(const std::string& apiBaseUrl);

// Stateless, over the client it is given.
class UpdateRepository {
 public:
  explicit UpdateRepository(ApiClient& api) : api_(&api) {}

  // GET /version?platform=linux: the newer version, or nullopt. Never fails
  // (a cancellation still ends the wait).
  Task<std::optional<std::string>> fetchLatestVersion();

 private:
  ApiClient* api_;
};

}  // namespace talvero
