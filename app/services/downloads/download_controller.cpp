/*
 * Decides what happens to a download request and runs the job. runDownloadRequest sends external
 * addresses to the opener, refuses other foreign hosts and admits one job at a time;
 * limitedDownload races the job against its time limit; performDownload gets the bytes by scheme
 * (data, blob or HTTP), names them and saves them. Errors thrown on the way down are turned into
 * an outcome and a snack in runDownloadRequest. All steps share one State, held by shared_ptr.
 */
#include "app/services/downloads/download_controller.h"

#include <glib.h>

#include <variant>

#include "app/core/notifiers/external_link.h"
#include "app/services/browser/web_address.h"
#include "app/services/downloads/download_fetch.h"
#include "app/services/downloads/download_names.h"
#include "app/services/downloads/download_save.h"
#include "app/services/downloads/download_sources.h"
#include "app/services/downloads/downloads_texts.h"
#include "app/services/service_cookies.h"
#include "engine/plugins.h"

namespace talvero {

// Coroutines hold their own shared_ptr to this, so a running job does not depend on the controller
// object's lifetime.
struct DownloadController::State {
  Options options;
  Hooks hooks;
  bool downloading = false;

  // Without the hook the tab counts as mounted.
  bool mounted() const { return !hooks.mounted || hooks.mounted(); }
  void snack(std::string text, std::chrono::seconds duration = std::chrono::seconds(4),
             std::string openPath = {}) const {
    if (mounted() && hooks.showSnack) hooks.showSnack(DownloadSnack{std::move(text), duration, std::move(openPath)});
  }
};

namespace {

using State = DownloadController::State;

Task<void> waitFor(std::chrono::milliseconds limit) { co_await delay(limit); }

// Takes the request by reference: performDownload owns it in its frame and waits for this call, so
// it outlives the fetch.
Task<DownloadedFile> fetchHttp(std::shared_ptr<State> state, const DownloadRequest& request) {
  auto token = co_await state->hooks.readAccessToken();
  if (!token || token->empty()) throw DownloadFailed("no access token");
  DownloadCookies cookies{{kUserCookie, *token}};
  if (state->options.choiceCookie) cookies.emplace_back(*state->options.choiceCookie, state->options.subscriptionId);
  ApiClient& client = *state->options.client;
  // When the proxyPort hook is set its answer is final, even if it is empty; the client's port is
  // used only without the hook.
  const std::optional<int> port = state->hooks.proxyPort ? state->hooks.proxyPort() : client.proxyPort();
  FetchOptions fetch{&client, port, state->options.limits};
  const ServiceHosts hosts = state->options.hosts;
  DownloadedFile file = co_await fetchOwnHostFile(
      request.url, std::move(cookies), [hosts](std::string_view address) { return isOwnHost(hosts, address); },
      std::move(fetch));
  // The server's own headers win; what the web view reported only fills the gaps.
  if (!file.contentType) file.contentType = request.mediaType;
  if (!file.contentDisposition) file.contentDisposition = request.contentDisposition;
  co_return file;
}

Task<SavedDownload> performDownload(std::shared_ptr<State> state, DownloadRequest request) {
  if (request.unanswered) throw DownloadFailed("no answer");
  const std::string scheme = addressScheme(request.url).value_or("");
  DownloadedFile file;
  std::string name;
  const std::int64_t now = state->hooks.nowMs();
  if (scheme == "data") {
    auto decoded = decodeDataUrl(request.url);
    if (!decoded) throw DownloadFailed("bad data address");
    file = std::move(*decoded);
    // These addresses carry no file name, so the name comes from the clock and the type: image/png
    // at 1700000000000 gives "talvero-1700000000000.png".
    name = downloadFileName(file.contentType, std::nullopt, "", std::nullopt, now);
  } else if (scheme == "blob") {
    if (!state->hooks.runBlobScript) throw DownloadNotSupported();
    // One limit goes both to the page script and to readBlobAnswer, so the two must stay in step.
    const std::size_t max = state->options.limits.objectUrlBytes;
    const nlohmann::json answer = co_await state->hooks.runBlobScript(request.url, max);
    file = readBlobAnswer(answer, request.mediaType, max);
    name = downloadFileName(file.contentType, std::nullopt, "", std::nullopt, now);
  } else {
    file = co_await fetchHttp(state, request);
    name = downloadFileName(file.contentType, request.suggestedName, request.url, file.contentDisposition, now);
  }
  // No co_await stands between having the bytes and saving them, so a job destroyed at a wait is
  // not cut off in the middle of this call.
  co_return saveDownload(state->hooks.folder(), name, file.bytes);
}

// The download under the job limit: the loser of the race is destroyed
// where it waits, so a job past its limit never reaches its save.
Task<SavedDownload> limitedDownload(std::shared_ptr<State> state, DownloadRequest request) {
  auto outcome = co_await firstOf(performDownload(state, std::move(request)),
                                  waitFor(state->options.limits.jobTimeout));
  if (outcome.index() == 1) throw DownloadFailed("time limit");
  co_return std::get<0>(std::move(outcome));
}

void openNowhere(const std::string&) {}

// GLib counts microseconds; dividing by 1000 gives milliseconds.
std::int64_t systemNowMs() { return g_get_real_time() / 1000; }

// Resets the flag on every way out, cancellation included.
struct DownloadingFlag {
  std::shared_ptr<State> state;
  ~DownloadingFlag() { state->downloading = false; }
};

Task<DownloadResult> runDownloadRequest(std::shared_ptr<State> state, DownloadRequest request) {
  // Done before any decision, so the tab stops loading for refused and busy requests too.
  if (state->hooks.setTabLoading) state->hooks.setTabLoading(false);
  const std::string scheme = addressScheme(request.url).value_or("");
  // blob and data addresses name no host to judge, so they skip both host tests.
  if (scheme != "blob" && scheme != "data") {
    // Tested before the busy flag: an external link still opens while a download is running.
    if (classifyUrl(state->options.hosts, request.url) == Nav::external) {
      state->hooks.openExternal(request.url);
      co_return DownloadResult{DownloadOutcome::openedExternally, std::nullopt};
    }
    if (!isOwnHost(state->options.hosts, request.url)) {
      state->snack(downloads_text::kNotDownloadable);
      co_return DownloadResult{DownloadOutcome::refused, std::nullopt};
    }
  }
  // Returns before DownloadingFlag exists; otherwise the rejected request would clear the flag of
  // the job that is running.
  if (state->downloading) {
    state->snack(downloads_text::kBusy);
    co_return DownloadResult{DownloadOutcome::busy, std::nullopt};
  }
  // No wait lies between the test above and this line, so two requests cannot both pass it.
  state->downloading = true;
  DownloadingFlag flag{state};
  state->snack(downloads_text::kDownloading, kDownloadingSnackDuration);

  DownloadResult result;
  try {
    SavedDownload saved = co_await limitedDownload(state, std::move(request));
    result = DownloadResult{DownloadOutcome::saved, saved};
    state->snack(downloads_text::kSavedPrefix + displayedPath(saved.path), kSavedSnackDuration, saved.openPath);
  } catch (const Cancelled&) {
    // Cancellation is passed on, so it is not reported as a failed download.
    throw;
  } catch (const DownloadTooBig&) {
    result.outcome = DownloadOutcome::tooBig;
    state->snack(downloads_text::kTooBig);
  } catch (const DownloadNotSupported&) {
    result.outcome = DownloadOutcome::notSupported;
    state->snack(downloads_text::kUnsupported);
  } catch (const std::exception& error) {
    g_debug("download failed: %s", error.what());
    result.outcome = DownloadOutcome::failed;
    state->snack(downloads_text::kFailed);
  } catch (...) {
    result.outcome = DownloadOutcome::failed;
    state->snack(downloads_text::kFailed);
  }
  co_return result;
}

}  // namespace

DownloadController::DownloadController(Options options, Hooks hooks)
    : state_(std::make_shared<State>(State{std::move(options), std::move(hooks)})) {
  // Defaults are filled in once here, which is why these three hooks are called without a check.
  // The others are tested at use, except readAccessToken, which the caller must supply.
  Hooks& h = state_->hooks;
  if (!h.openExternal) h.openExternal = openNowhere;
  if (!h.folder) h.folder = downloadFolder;
  if (!h.nowMs) h.nowMs = systemNowMs;
}

Task<DownloadResult> DownloadController::handleDownloadRequest(DownloadRequest request) {
  return runDownloadRequest(state_, std::move(request));
}

bool DownloadController::downloading() const { return state_->downloading; }

}  // namespace talvero
