// The client of the panel's HTTPS JSON API.
//
// Every request carries X-Install-Id, the User-Agent and, when there is a
// token, "Authorization: Bearer <token>", plus "Content-Type:
// application/json". Only the roots of ApiConfig::rootsPem are trusted (by
// default the bundle built into the program; never the system's roots).
//
// Routes: one SoupSession per route (direct, or through the local proxy
// port). setProxyPort() swaps the session; a request in flight keeps the
// session it started on, and an equal port changes nothing. A POST may ask
// for the direct route while a port is set (ApiRoute::direct).
//
// Timeouts: the connect timer runs while a new connection is made (TCP,
// proxy tunnel and TLS handshake); the receive timer runs from the moment the
// request is written until the answer's headers arrive, and then between
// body chunks. There is no send timeout.
//
// Redirects are followed here (at most 5), only to https. A hop to another
// origin goes without the body, Authorization and the install identifier
// (X-Install-Id and the "inst=" of the User-Agent); a 307 or 308 to another
// origin, which would keep the body, fails the call.
//
// Bodies are decoded as JSON (an answer of another type arrives as a JSON
// string, an empty one as null); large bodies are decoded on a worker thread.
// The decoded document of apiGet/apiPost is the caller's, freed where the
// caller drops it; apiGetParsed/apiPostParsed decode, parse and free it on the
// worker and hand back only the parsed result, so a large answer never stalls
// the main loop. Repositories read their records through the parsed forms.
//
// Every transport failure reaches the caller as ApiError. All calls run on
// the main loop's thread. Destroying the client ends every call still out:
// its awaiting task gets Cancelled (from a later dispatch), and nothing of
// the call reaches the client, its settings store or its session after that.
#pragma once

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/api/api_texts.h"
#include "app/core/async/task.h"

typedef struct _SoupSession SoupSession;

namespace talvero {

class SettingsStore;

// The one failure type of panel calls. `message` is what the user sees;
// `status` is the HTTP status, absent when no answer came.
struct ApiError : std::exception {
  std::string message;
  std::optional<int> status;
  // Nothing of the request left the program (the connection was never made
  // or refused it): the panel cannot have acted on it.
  bool neverSent = false;

  ApiError() = default;
  explicit ApiError(std::string message, std::optional<int> status = std::nullopt)
      : message(std::move(message)), status(status) {}
  const char* what() const noexcept override { return message.c_str(); }
};

// What a screen shows for a failed action: an ApiError's message, else
// `fallback`. A cancellation is rethrown, never shown.
std::string failureText(std::exception_ptr error, std::string_view fallback);

// One path segment for a request path: every character outside the
// unreserved set is percent-encoded ("/" included), so the text can never
// change which path is asked for. The empty text, "." and ".." cannot be
// one segment (the URI parser folds "%2E" back into a dot segment): they
// throw std::invalid_argument.
std::string escapePathSegment(std::string_view text);

using Json = nlohmann::json;
// Request bodies keep the order in which their keys were written.
using JsonBody = nlohmann::ordered_json;
using Query = std::vector<std::pair<std::string, std::string>>;

// The root certificates built into the program (PEM).
const std::string& builtInRootsPem();
// "https://panel.<domain>[:<port>]/api/app" from the build configuration.
std::string defaultApiBaseUrl();

struct ApiConfig {
  std::string baseUrl = defaultApiBaseUrl();
  std::string rootsPem = builtInRootsPem();
  std::chrono::milliseconds connectTimeout{15000};
  std::chrono::milliseconds receiveTimeout{20000};
  SettingsStore* settings = nullptr;  // required: the install identifier and the stored token
  // The roots also become GIO's default database once they are first loaded
  // (for the program's one client; see api_trust.h). Every TLS connection of
  // the process asks for the default database when it is made, even one that
  // is then given its own, and the system's default reads the whole trust
  // store into memory.
  bool rootsAreProcessDefault = false;
};

// Bodies at least this large are decoded on a worker thread.
inline constexpr std::size_t kWorkerDecodeThreshold = 64 * 1024;
// Redirects followed for one call.
inline constexpr int kMaxRedirects = 5;

// Which way a call goes: the route in force (through the local proxy port
// when one is set), or directly whatever the port.
enum class ApiRoute { current, direct };

class ApiClient {
 public:
  explicit ApiClient(ApiConfig config);
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  Task<Json> apiGet(std::string path, Query query = {});
  // A non-empty authToken is sent in place of the stored token.
  Task<Json> apiPost(std::string path, std::optional<JsonBody> data = std::nullopt,
                     std::optional<std::string> authToken = std::nullopt, ApiRoute route = ApiRoute::current);
  // PATCH /profile.
  Task<Json> apiPatch(JsonBody data);

  // Turns a success body into the caller's result on a worker thread. It must
  // not touch loop-only state (GLib main loop, GTK, globals); what it throws
  // reaches the caller unchanged.
  template <class T>
  using Parser = std::function<T(const Json&)>;

  // apiGet with the answer decoded and handed to `parse` on a worker thread,
  // where the decoded document is also freed. A result that arrives after the
  // call was cancelled is dropped.
  template <class T>
  Task<T> apiGetParsed(std::string path, Query query, Parser<T> parse);
  // apiPost the same way.
  template <class T>
  Task<T> apiPostParsed(std::string path, std::optional<JsonBody> data, Parser<T> parse,
                        ApiRoute route = ApiRoute::current);

  // Routes later requests through http://127.0.0.1:<port>, or directly for
  // nullopt. An equal port changes nothing.
  void setProxyPort(std::optional<int> port);
  std::optional<int> proxyPort() const { return proxyPort_; }

  // Opens a connection to the panel on the current route and keeps it for
  // the next call (no request is sent); a failure is left to that call.
  void preconnect();

  // Called when the panel answers 401 to a request outside "/auth/".
  void setOnUnauthorized(std::function<void()> callback);

  // Gives the token of the session in force (the session sets it); without
  // one, calls read the token from the settings store.
  using AccessTokenReader = std::function<Task<std::optional<std::string>>()>;
  void setAccessTokenReader(AccessTokenReader reader);

  // A new session (new reference) routed through the port or directly.
  // pinned (default: the base URL is https) trusts exactly the configured
  // roots and rejects every certificate that fails verification.
  SoupSession* createHttpClient(std::optional<int> port, std::optional<bool> pinned = std::nullopt);

  const ApiConfig& config() const { return config_; }

  struct Request;  // one call, internal
  // Takes a success body on the worker thread.
  using BodyHandler = std::function<void(Json&&)>;

 private:
  // With a handler, a success body goes to it on the worker and the call
  // gives null.
  Task<Json> runRequest(std::shared_ptr<Request> request, BodyHandler handler = nullptr);
  Task<Json> getHandled(std::string path, Query query, BodyHandler handler);
  Task<Json> postHandled(std::string path, std::optional<JsonBody> data, ApiRoute route, BodyHandler handler);
  // A handler that parses the body into *result on the worker and frees the
  // document there.
  template <class T>
  static BodyHandler parsingHandler(Parser<T> parse, std::shared_ptr<std::optional<T>> result);
  SoupSession* currentSession();
  SoupSession* directSession();

  ApiConfig config_;
  std::optional<int> proxyPort_;
  SoupSession* session_ = nullptr;  // created on first use
  SoupSession* direct_ = nullptr;   // the direct route while a port is set; on first use
  std::function<void()> onUnauthorized_;
  AccessTokenReader accessTokenReader_;
  Lifetime lifetime_;
  CancelSource ending_;  // cancelled by the destructor: the calls still out end
  struct Trust;
  std::shared_ptr<Trust> trust_;  // the pinned database, built once
};

template <class T>
ApiClient::BodyHandler ApiClient::parsingHandler(Parser<T> parse, std::shared_ptr<std::optional<T>> result) {
  return [parse = std::move(parse), result = std::move(result)](Json&& body) {
    const Json document = std::move(body);  // freed here, on the worker
    result->emplace(parse(document));
  };
}

template <class T>
Task<T> ApiClient::apiGetParsed(std::string path, Query query, Parser<T> parse) {
  auto result = std::make_shared<std::optional<T>>();
  BodyHandler handler = parsingHandler(std::move(parse), result);
  co_await getHandled(std::move(path), std::move(query), std::move(handler));
  co_return std::move(**result);
}

template <class T>
Task<T> ApiClient::apiPostParsed(std::string path, std::optional<JsonBody> data, Parser<T> parse, ApiRoute route) {
  auto result = std::make_shared<std::optional<T>>();
  BodyHandler handler = parsingHandler(std::move(parse), result);
  co_await postHandled(std::move(path), std::move(data), route, std::move(handler));
  co_return std::move(**result);
}

}  // namespace talvero
