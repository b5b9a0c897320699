// Fetching a file from the service's own hosts with the tab's session
// cookies, over HTTPS that trusts only the program's roots.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/services/downloads/download_records.h"

namespace talvero {

using DownloadCookies = std::vector<std::pair<std::string, std::string>>;
using OwnHostTest = std::function<bool(std::string_view address)>;

struct FetchOptions {
  ApiClient* client = nullptr;        // its roots and its sessions; required
  std::optional<int> proxyPort;       // the local proxy port while proxy mode is connected
  DownloadLimits limits;
};

// GET without following redirects by the client; up to maxRedirects hops
// are followed here, each to an address that passes `ownHost`. Only a 200
// answer gives a file. Throws DownloadTooBig above limits.httpBytes (declared
// or read), DownloadFailed otherwise. The session is aborted at the end.
Task<DownloadedFile> fetchOwnHostFile(std::string address, DownloadCookies cookies, OwnHostTest ownHost,
                                      FetchOptions options);

}  // namespace talvero
