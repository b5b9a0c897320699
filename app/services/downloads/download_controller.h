// The downloads of one service tab: what the web view reports as a download
// request is either handed to the system browser, refused, or fetched,
// named, saved and offered to open. One download per tab at a time.
//
// The tab wires the web view onto the hooks (its loading state, its snack
// bar, its page script) and awaits handleDownloadRequest under its own
// lifetime. The job limit ends the whole job: a download that has not saved
// its file by then never writes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/services/browser/navigation_policy.h"
#include "app/services/downloads/download_records.h"

namespace talvero {

struct DownloadRequest {
  std::string url;
  std::optional<std::string> suggestedName = std::nullopt;
  std::optional<std::string> mediaType = std::nullopt;
  std::optional<std::string> contentDisposition = std::nullopt;
  // The web view gave the download up without an answer (none in time, or
  // its own failure): the download fails.
  bool unanswered = false;
};

// A snack of the tab's snack bar; it replaces the one showing.
struct DownloadSnack {
  std::string text;
  std::chrono::seconds duration{4};
  std::string openPath = {};  // not empty: carries the action kOpenAction (openSavedDownload)
  bool operator==(const DownloadSnack&) const = default;
};

enum class DownloadOutcome { openedExternally, refused, busy, saved, tooBig, notSupported, failed };

struct DownloadResult {
  DownloadOutcome outcome = DownloadOutcome::failed;
  std::optional<SavedDownload> saved;
};

inline constexpr std::chrono::seconds kDownloadingSnackDuration{30};
inline constexpr std::chrono::seconds kSavedSnackDuration{6};

class DownloadController {
 public:
  struct Hooks {
    std::function<void(bool on)> setTabLoading;
    std::function<bool()> mounted;
    std::function<void(const DownloadSnack&)> showSnack;
    // Opens an address outside the program, failures ignored; none: not opened.
    std::function<void(const std::string& url)> openExternal;
    // Runs blobFetchScript in the page (arguments url and max) and gives its
    // value; throws for an error of the page. Throw DownloadNotSupported when
    // the page cannot run scripts.
    std::function<Task<nlohmann::json>(std::string url, std::size_t max)> runBlobScript;
    // Required: the session's access token.
    std::function<Task<std::optional<std::string>>()> readAccessToken;
    // The local proxy port while proxy mode is connected; default the API
    // client's current route (the proxy controller sets both).
    std::function<std::optional<int>()> proxyPort;
    // Default: downloadFolder().
    std::function<std::string()> folder;
    // Default: the system clock, in milliseconds since the epoch.
    std::function<std::int64_t()> nowMs;
  };

  struct Options {
    ServiceHosts hosts;
    std::string subscriptionId;
    // The workspace's choiceCookie, or none for a workspace link.
    std::optional<std::string> choiceCookie;
    ApiClient* client = nullptr;  // required
    DownloadLimits limits;
  };

  DownloadController(Options options, Hooks hooks);

  // The tab's download callback.
  Task<DownloadResult> handleDownloadRequest(DownloadRequest request);
  bool downloading() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvero
