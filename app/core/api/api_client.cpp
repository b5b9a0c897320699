#include "app/core/api/api_client.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include "app/core/api/api_body.h"
#include "app/core/api/api_exchange.h"
#include "app/core/api/api_failure.h"
#include "app/core/api/api_redirects.h"
#include "app/core/api/api_text.h"
#include "app/core/api/api_trust.h"
#include "app/core/async/clock.h"
#include "app/core/async/gobject_ptr.h"
#include "app/core/settings/settings_store.h"
#include "talvero/build_config.h"

namespace talvero {

namespace {

constexpr const char* kUserAgentOsLabel = "unknown";

template <class T>
using GPtr = GObjectPtr<T>;

using api_detail::Answer;
using api_detail::apiErrorFor;
using api_detail::databaseFromPem;
using api_detail::decodeBody;
using api_detail::escapeQueryPart;
using api_detail::exchange;
using api_detail::followRedirect;
using api_detail::FailureKind;
using api_detail::handleJob;
using api_detail::HttpFailure;
using api_detail::isRedirect;
using api_detail::lower;
using api_detail::makeProcessDefault;
using api_detail::originOf;
using api_detail::refuseUnverifiedCertificates;
using api_detail::Outgoing;
using api_detail::UriPtr;

}  // namespace

// ---------------------------------------------------------------- configuration

std::string defaultApiBaseUrl() {
  std::string url = std::string("https://panel.") + build::kPanelDomain;
  if (build::kPanelPort != 443) url += ":" + std::to_string(build::kPanelPort);
  return url + "/api/app";
}

struct ApiClient::Trust {
  GTlsDatabase* database = nullptr;  // null: nothing is trusted
  ~Trust() {
    if (database) g_object_unref(database);
  }
};

struct ApiClient::Request {
  std::string method;
  std::string path;
  Query query;
  std::optional<JsonBody> data;
  std::optional<std::string> authToken;
  ApiRoute route = ApiRoute::current;
};

namespace {

struct Credentials {
  std::string installId;
  std::optional<std::string> token;
};

// The install identifier and the token of a call: a non-empty authToken, else
// the session's (the stored one without a session). A failure to read them
// fails the call.
Task<Credentials> readCredentials(SettingsStore& settings, ApiClient::AccessTokenReader reader,
                                  std::optional<std::string> authToken) {
  Credentials credentials;
  try {
    credentials.installId = co_await settings.cachedInstallId();
    if (authToken && !authToken->empty()) {
      credentials.token = std::move(authToken);
    } else {
      std::optional<std::string> stored;
      if (reader) {
        stored = co_await reader();
      } else {
        stored = co_await settings.readAccessToken();
      }
      if (stored && !stored->empty()) credentials.token = std::move(stored);
    }
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt, true});
  }
  co_return credentials;
}

// The address of a call: the base URL, the path and the escaped query.
UriPtr requestUri(const std::string& baseUrl, const ApiClient::Request& request) {
  std::string url = baseUrl + request.path;
  for (std::size_t i = 0; i < request.query.size(); ++i) {
    url += i == 0 ? "?" : "&";
    url += escapeQueryPart(request.query[i].first) + "=" + escapeQueryPart(request.query[i].second);
  }
  GUri* parsed = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!parsed) throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt, true});
  return UriPtr(parsed, g_uri_unref);
}

// The headers of one hop. Once a hop has left the origin of the call, the
// rest of the chain goes without the install identifier and the token.
void setHeaders(Outgoing& out, const Credentials& credentials, bool foreign) {
  const std::string& installId = credentials.installId;
  out.headers.clear();
  if (!foreign) out.headers.emplace_back("X-Install-Id", installId);
  out.headers.emplace_back("User-Agent", std::string("Talvero-App/") + build::kVersion + " (Linux " +
                                             kUserAgentOsLabel + (foreign ? "" : "; inst=" + installId) + ")");
  if (credentials.token && !foreign) out.headers.emplace_back("Authorization", "Bearer " + *credentials.token);
  out.headers.emplace_back("Content-Type", "application/json");
}

// The outcome of the last hop: a success's decoded body (null once a handler
// took it on the worker), else HttpFailure with the status and the body.
Task<Json> finishAnswer(Answer answer, ApiClient::BodyHandler handler) {
  const bool success = answer.status >= 200 && answer.status <= 299;
  if (success && handler) {
    const bool decoded = co_await onWorker<bool>(handleJob(std::make_shared<std::string>(std::move(answer.body)),
                                                           std::move(answer.contentType), std::move(handler)));
    if (!decoded) throw HttpFailure({FailureKind::other, answer.status, std::nullopt});
    co_return Json();
  }
  std::optional<Json> body = co_await decodeBody(std::move(answer.body), std::move(answer.contentType));
  if (!body) throw HttpFailure({FailureKind::other, answer.status, std::nullopt});
  if (success) co_return std::move(*body);
  throw HttpFailure({FailureKind::badResponse, answer.status, std::move(body)});
}

// Awaits `task` under `cancel` in place of the awaiting coroutine's own.
template <class T>
struct UnderCancel {
  Task<T> task;
  CancelToken cancel;
  bool await_ready() const noexcept { return false; }
  template <detail::OurPromise P>
  std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
    auto handle = task.handle();
    handle.promise().continuation = parent;
    handle.promise().cancel = cancel;
    return handle;
  }
  T await_resume() { return task.handle().promise().result.take(); }
};

// Links a call's cancellation to the end of its client for the call's life;
// it holds the client's end state, never the client.
class CancelEnd {
 public:
  CancelEnd(CancelToken end, const CancelToken& call) : end_(std::move(end)) {
    std::weak_ptr<CancelState> weak = call;
    id_ = end_->onCancel([weak] {
      if (auto state = weak.lock()) state->cancel();
    });
  }
  ~CancelEnd() { end_->remove(id_); }
  CancelEnd(const CancelEnd&) = delete;
  CancelEnd& operator=(const CancelEnd&) = delete;

 private:
  CancelToken end_;
  std::size_t id_ = 0;
};

// One call from its credentials to its last hop; it uses nothing of the
// client.
Task<Json> performRequest(GPtr<SoupSession> session, ApiConfig config, ApiClient::AccessTokenReader reader,
                          std::shared_ptr<ApiClient::Request> request, ApiClient::BodyHandler handler) {
  if (!config.settings) {
    g_critical("panel call without a settings store in its configuration");
    throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt, true});
  }
  SettingsStore& settings = *config.settings;
  const Credentials credentials = co_await readCredentials(settings, std::move(reader), request->authToken);
  UriPtr uri = requestUri(config.baseUrl, *request);
  const std::optional<std::string> origin = originOf(uri.get());

  Outgoing out;
  out.method = request->method;
  if (request->data) out.body = request->data->dump(-1, ' ', false, Json::error_handler_t::replace);

  bool foreign = false;
  for (int hop = 0;; ++hop) {
    out.uri = uri.get();
    setHeaders(out, credentials, foreign);
    Answer answer;
    try {
      answer = co_await exchange(session.get(), out, config);
    } catch (HttpFailure& failure) {
      // An earlier hop reached the panel: the call as a whole did leave.
      if (hop > 0) failure.failure.neverSent = false;
      throw;
    }
    if (isRedirect(answer.status) && answer.location) {
      foreign = followRedirect(answer, hop, uri, out, origin, foreign);
      continue;
    }
    co_return co_await finishAnswer(std::move(answer), std::move(handler));
  }
}

}  // namespace

ApiClient::ApiClient(ApiConfig config) : config_(std::move(config)) {}

ApiClient::~ApiClient() {
  lifetime_.end();
  ending_.cancel();  // every call still out ends as cancelled
  if (session_) g_object_unref(session_);
  if (direct_) g_object_unref(direct_);
}

void ApiClient::setOnUnauthorized(std::function<void()> callback) { onUnauthorized_ = std::move(callback); }

void ApiClient::setAccessTokenReader(AccessTokenReader reader) { accessTokenReader_ = std::move(reader); }

SoupSession* ApiClient::createHttpClient(std::optional<int> port, std::optional<bool> pinned) {
  bool pin = pinned.value_or(lower(config_.baseUrl.substr(0, 8)) == "https://");
  SoupSession* session = soup_session_new();
  if (port) {
    std::string proxy = "http://127.0.0.1:" + std::to_string(*port);
    GProxyResolver* resolver = g_simple_proxy_resolver_new(proxy.c_str(), nullptr);
    soup_session_set_proxy_resolver(session, resolver);
    g_object_unref(resolver);
  } else {
    soup_session_set_proxy_resolver(session, nullptr);
  }
  if (pin) {
    if (!trust_) {
      trust_ = std::make_shared<Trust>();
      trust_->database = databaseFromPem(config_.rootsPem);
      if (trust_->database && config_.rootsAreProcessDefault) makeProcessDefault(trust_->database);
    }
    // Without a usable bundle the session has no database and every
    // certificate fails verification.
    soup_session_set_tls_database(session, trust_->database);
  }
  return session;
}

SoupSession* ApiClient::currentSession() {
  if (!session_) session_ = createHttpClient(proxyPort_);
  return session_;
}

SoupSession* ApiClient::directSession() {
  if (!proxyPort_) return currentSession();
  if (!direct_) direct_ = createHttpClient(std::nullopt);
  return direct_;
}

void ApiClient::setProxyPort(std::optional<int> port) {
  if (port == proxyPort_) return;
  proxyPort_ = port;
  if (!port && direct_) {
    g_object_unref(direct_);
    direct_ = nullptr;
  }
  SoupSession* next = createHttpClient(port);
  if (session_) g_object_unref(session_);  // requests in flight hold their own reference
  session_ = next;
}

void ApiClient::preconnect() {
  GUri* uri = g_uri_parse(config_.baseUrl.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!uri) return;
  SoupMessage* msg = soup_message_new_from_uri("HEAD", uri);
  g_uri_unref(uri);
  if (!msg) return;
  // The handshake is checked as every call's is: the session's roots only.
  refuseUnverifiedCertificates(msg);
  // A call waiting for this connection cannot give up on it on its own: the
  // connection itself ends at the connect limit.
  struct Pending {
    explicit Pending(SoupMessage* msg) : msg(msg) {}
    Pending(const Pending&) = delete;
    Pending& operator=(const Pending&) = delete;
    SoupMessage* msg;
    GCancellable* cancellable = g_cancellable_new();
    Timer limit;
    ~Pending() {
      g_object_unref(cancellable);
      g_object_unref(msg);
    }
  };
  auto* pending = new Pending(msg);
  pending->limit.once(config_.connectTimeout, [cancellable = pending->cancellable] { g_cancellable_cancel(cancellable); });
  soup_session_preconnect_async(
      currentSession(), msg, G_PRIORITY_DEFAULT, pending->cancellable,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        soup_session_preconnect_finish(SOUP_SESSION(source), result, nullptr);
        delete static_cast<Pending*>(data);
      },
      pending);
}

Task<Json> ApiClient::apiGet(std::string path, Query query) {
  auto request = std::make_shared<Request>();
  request->method = "GET";
  request->path = std::move(path);
  request->query = std::move(query);
  return runRequest(std::move(request));
}

Task<Json> ApiClient::getHandled(std::string path, Query query, BodyHandler handler) {
  auto request = std::make_shared<Request>();
  request->method = "GET";
  request->path = std::move(path);
  request->query = std::move(query);
  return runRequest(std::move(request), std::move(handler));
}

Task<Json> ApiClient::apiPost(std::string path, std::optional<JsonBody> data, std::optional<std::string> authToken,
                              ApiRoute route) {
  auto request = std::make_shared<Request>();
  request->method = "POST";
  request->path = std::move(path);
  request->data = std::move(data);
  request->authToken = std::move(authToken);
  request->route = route;
  return runRequest(std::move(request));
}

Task<Json> ApiClient::postHandled(std::string path, std::optional<JsonBody> data, ApiRoute route,
                                  BodyHandler handler) {
  auto request = std::make_shared<Request>();
  request->method = "POST";
  request->path = std::move(path);
  request->data = std::move(data);
  request->route = route;
  return runRequest(std::move(request), std::move(handler));
}

Task<Json> ApiClient::apiPatch(JsonBody data) {
  auto request = std::make_shared<Request>();
  request->method = "PATCH";
  request->path = "/profile";
  request->data = std::move(data);
  return runRequest(std::move(request));
}

Task<Json> ApiClient::runRequest(std::shared_ptr<Request> request, BodyHandler handler) {
  // The route is the one in force when the call starts.
  SoupSession* route = request->route == ApiRoute::direct ? directSession() : currentSession();
  GPtr<SoupSession> session(SOUP_SESSION(g_object_ref(route)));
  // The call works on a copy of the configuration and its own reference to
  // the session; it reaches the client only while the client lives, and the
  // client's end cancels it (as does the caller's cancellation).
  const ApiConfig config = config_;
  const LifetimeToken alive = lifetime_.token();
  AccessTokenReader reader = accessTokenReader_;
  const CancelToken cancel = CancelState::childOf(co_await currentCancel());
  const CancelEnd end(ending_.token(), cancel);

  try {
    co_return co_await UnderCancel<Json>{
        performRequest(std::move(session), config, std::move(reader), request, std::move(handler)), cancel};
  } catch (const HttpFailure& failure) {
    if (failure.failure.status == 401 && !request->path.starts_with("/auth/") && alive && onUnauthorized_) {
      onUnauthorized_();
    }
    throw apiErrorFor(failure.failure);
  }
}

}  // namespace talvero
