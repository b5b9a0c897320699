#include "app/core/api/api_client.h"
#include "app/core/api/process_config.h"

#include <gio/gio.h>
#include <libsoup/soup.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "app/core/async/gobject_ptr.h"
#include "app/core/settings/settings_store.h"
#include "talvero/build_config.h"

namespace talvero {

namespace {

constexpr const char* kUserAgentOsLabel = "unknown";
constexpr gsize kReadChunk = 64 * 1024;
constexpr goffset kReserveLimit = 32 * 1024 * 1024;

template <class T>
using GPtr = GObjectPtr<T>;

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() { g_clear_error(&error); }
  GError** out() { return &error; }
};

// What went wrong below the answer level.
enum class FailureKind { connectTimeout, receiveTimeout, connectionError, badCertificate, badResponse, other };

struct Failure {
  FailureKind kind = FailureKind::other;
  std::optional<int> status;
  std::optional<Json> body;
};

// Thrown inside the request machinery; runRequest turns it into ApiError.
struct HttpFailure : std::exception {
  Failure failure;
  explicit HttpFailure(Failure f) : failure(std::move(f)) {}
  const char* what() const noexcept override { return "http failure"; }
};

FailureKind classify(const GError* error) {
  if (!error) return FailureKind::other;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureKind::badCertificate : FailureKind::other;
  }
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::connectionError;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CANCELLED:
      case G_IO_ERROR_INVALID_ARGUMENT:
      case G_IO_ERROR_NOT_SUPPORTED:
        return FailureKind::other;
      case G_IO_ERROR_TIMED_OUT:
        return FailureKind::connectTimeout;
      default:
        return FailureKind::connectionError;
    }
  }
  return FailureKind::other;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Leading and trailing white space, ASCII and the Unicode spaces.
std::string trimmed(const std::string& text) {
  static const char* const kSpaces[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                        "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  auto spaceAt = [&](std::size_t pos, bool atEnd) -> std::size_t {
    // Length of the white-space character starting (or, atEnd, ending) at pos.
    if (!atEnd) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
      for (const char* s : kSpaces) {
        std::size_t n = std::strlen(s);
        if (text.compare(pos, n, s) == 0) return n;
      }
      return 0;
    }
    unsigned char c = static_cast<unsigned char>(text[pos - 1]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const char* s : kSpaces) {
      std::size_t n = std::strlen(s);
      if (pos >= n && text.compare(pos - n, n, s) == 0) return n;
    }
    return 0;
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    std::size_t n = spaceAt(begin, false);
    if (!n) break;
    begin += n;
  }
  while (end > begin) {
    std::size_t n = spaceAt(end, true);
    if (!n) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string textForm(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string escapeQueryPart(const std::string& text) {
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

std::string escapePathSegment(std::string_view text) {
  if (text.empty() || text == "." || text == "..") throw std::invalid_argument("not a path segment");
  return escapeQueryPart(std::string(text));
}

namespace {

// scheme://host:port with the scheme's default port filled in.
std::optional<std::string> originOf(GUri* uri) {
  const char* scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  if (!scheme || !host) return std::nullopt;
  std::string s = lower(scheme);
  int port = g_uri_get_port(uri);
  if (port < 0) port = s == "https" ? 443 : s == "http" ? 80 : -1;
  return s + "://" + lower(host) + ":" + std::to_string(port);
}

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// ---------------------------------------------------------------- decoding

enum class BodyType { json, none, other };

BodyType bodyType(const std::string& contentType) {
  if (contentType.empty()) return BodyType::none;
  std::string mime = lower(contentType.substr(0, contentType.find(';')));
  mime = trimmed(mime);
  if (mime == "application/json" || (mime.size() > 5 && mime.ends_with("+json"))) return BodyType::json;
  return BodyType::other;
}

// The decoded body: JSON for a JSON type (nullopt when it is not JSON), JSON
// or else the text for an answer without a type, the text otherwise; an
// empty body is null.
std::optional<Json> decodeNow(std::string bytes, const std::string& contentType) {
  if (bytes.empty()) return Json(nullptr);
  const BodyType type = bodyType(contentType);
  if (type != BodyType::other) {
    try {
      return Json::parse(bytes);
    } catch (const Json::exception&) {
      if (type == BodyType::json) return std::nullopt;
    }
  }
  return Json(std::move(bytes));
}

// Closures are built in plain functions, never as temporaries inside a
// co_await operand (GCC 12 may destroy such a temporary twice).
std::function<std::optional<Json>()> decodeJob(std::shared_ptr<std::string> bytes, std::string contentType) {
  return [bytes = std::move(bytes), contentType = std::move(contentType)] {
    return decodeNow(std::move(*bytes), contentType);
  };
}

// Decodes on the worker and hands the document to the handler there, so the
// text, the document and whatever the handler drops are freed off the loop.
// False when the body could not be decoded.
std::function<bool()> handleJob(std::shared_ptr<std::string> bytes, std::string contentType,
                                ApiClient::BodyHandler handler) {
  return [bytes = std::move(bytes), contentType = std::move(contentType), handler = std::move(handler)] {
    std::optional<Json> body = decodeNow(std::move(*bytes), contentType);
    if (!body) return false;
    handler(std::move(*body));
    return true;
  };
}

// Large bodies are decoded on a worker thread.
Task<std::optional<Json>> decodeBody(std::string bytes, std::string contentType) {
  if (bytes.size() < kWorkerDecodeThreshold) co_return decodeNow(std::move(bytes), contentType);
  co_return co_await onWorker<std::optional<Json>>(
      decodeJob(std::make_shared<std::string>(std::move(bytes)), std::move(contentType)));
}

// ---------------------------------------------------------------- one exchange

struct Answer {
  int status = 0;
  std::string contentType;
  std::optional<std::string> location;
  std::string body;
};

// Drops a reference from a later dispatch of the loop. libsoup objects are
// released this way after an exchange, so none of them is disposed inside
// libsoup's own call chain (a dropped connection ends there, in the middle
// of its signal emissions).
void unrefLater(gpointer object) {
  if (!object) return;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT_IDLE);
  g_source_set_callback(
      source, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, object, g_object_unref);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(source, context);
  g_main_context_unref(context);
  g_source_unref(source);
}

// Holds a libsoup object of one exchange and lets go of it from a later
// dispatch (see unrefLater).
template <class T>
struct LaterUnref {
  void operator()(T* object) const { unrefLater(object); }
};
template <class T>
using SoupPtr = std::unique_ptr<T, LaterUnref<T>>;

// The timers of one message. The connect timer runs while a new connection
// is made; the receive timer from the end of the request to the headers,
// then between body chunks. Expiry cancels the current operation.
class Watch {
 public:
  Watch(SoupMessage* msg, std::chrono::milliseconds connectTimeout, std::chrono::milliseconds receiveTimeout)
      : msg_(SOUP_MESSAGE(g_object_ref(msg))), connect_(connectTimeout), receive_(receiveTimeout) {
    handlers_[0] = g_signal_connect(msg_, "network-event", G_CALLBACK(onNetworkEvent), this);
    handlers_[1] = g_signal_connect_swapped(msg_, "wrote-headers", G_CALLBACK(onWroteHeaders), this);
    handlers_[2] = g_signal_connect_swapped(msg_, "wrote-body", G_CALLBACK(onWroteBody), this);
    handlers_[3] = g_signal_connect_swapped(msg_, "got-headers", G_CALLBACK(onGotHeaders), this);
    handlers_[4] = g_signal_connect(msg_, "accept-certificate", G_CALLBACK(rejectCertificate), nullptr);
  }
  ~Watch() {
    disarm();
    // Exactly the handlers connected here, each once.
    for (gulong& id : handlers_) {
      if (id && g_signal_handler_is_connected(msg_, id)) g_signal_handler_disconnect(msg_, id);
      id = 0;
    }
    setCancellable(nullptr);
    unrefLater(stream_);
    unrefLater(msg_);
  }
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  // The operation that an expiry cancels.
  void setCancellable(GCancellable* cancellable) {
    GCancellable* previous = std::exchange(cancellable_, cancellable ? G_CANCELLABLE(g_object_ref(cancellable)) : nullptr);
    unrefLater(previous);
  }
  void armReceive() { arm(Phase::receive, receive_); }
  void disarm() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    phase_ = Phase::idle;
  }
  std::optional<FailureKind> expired() const { return expired_; }

 private:
  enum class Phase { idle, connect, receive };

  void arm(Phase phase, std::chrono::milliseconds after) {
    disarm();
    phase_ = phase;
    timer_ = g_timeout_add(static_cast<guint>(std::max<long long>(after.count(), 0)), onTimer, this);
  }

  static gboolean onTimer(gpointer data) {
    auto* self = static_cast<Watch*>(data);
    self->timer_ = 0;
    self->expired_ = self->phase_ == Phase::connect ? FailureKind::connectTimeout : FailureKind::receiveTimeout;
    self->phase_ = Phase::idle;
    if (self->cancellable_) g_cancellable_cancel(self->cancellable_);
    return G_SOURCE_REMOVE;
  }
  static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream* stream, gpointer data) {
    auto* self = static_cast<Watch*>(data);
    // The new connection's stream is held until after the exchange, so that
    // it is never disposed in a worker thread (its TLS handshake's) while
    // libsoup lets go of the connection on the loop.
    if (stream && stream != self->stream_) {
      unrefLater(std::exchange(self->stream_, G_IO_STREAM(g_object_ref(stream))));
    }
    if (self->expired_) return;
    // A new connection begins: one connect timer covers the resolution, the
    // TCP connection, the proxy tunnel and the TLS handshake.
    if ((event == G_SOCKET_CLIENT_RESOLVING || event == G_SOCKET_CLIENT_CONNECTING) &&
        self->phase_ != Phase::connect) {
      self->arm(Phase::connect, self->connect_);
    }
  }
  static void onWroteHeaders(Watch* self) {
    if (!self->expired_ && self->phase_ == Phase::connect) self->disarm();
  }
  static void onWroteBody(Watch* self) {
    if (!self->expired_) self->armReceive();
  }
  static void onGotHeaders(Watch* self) {
    if (!self->expired_) self->armReceive();
  }
  static gboolean rejectCertificate(SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) {
    return FALSE;
  }

  SoupMessage* msg_;
  gulong handlers_[5] = {};
  std::chrono::milliseconds connect_, receive_;
  GCancellable* cancellable_ = nullptr;
  GIOStream* stream_ = nullptr;
  guint timer_ = 0;
  Phase phase_ = Phase::idle;
  std::optional<FailureKind> expired_;
};

struct Outgoing {
  std::string method;
  GUri* uri = nullptr;  // borrowed
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

GioStarter sendStarter(SoupSession* session, SoupMessage* msg, Watch* watch) {
  return [session, msg, watch](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    watch->setCancellable(c);
    soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, c, cb, data);
  };
}

GioStarter readStarter(GInputStream* in, Watch* watch) {
  return [in, watch](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    watch->setCancellable(c);
    g_input_stream_read_bytes_async(in, kReadChunk, G_PRIORITY_DEFAULT, c, cb, data);
  };
}

// Sends one message without following redirects and reads its whole answer.
Task<Answer> exchange(SoupSession* session, const Outgoing& out, const ApiConfig& config) {
  SoupPtr<SoupMessage> msg(soup_message_new_from_uri(out.method.c_str(), out.uri));
  if (!msg) throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt});
  soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
  SoupMessageHeaders* headers = soup_message_get_request_headers(msg.get());
  for (const auto& [name, value] : out.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  if (out.body) {
    GBytes* bytes = g_bytes_new(out.body->data(), out.body->size());
    soup_message_set_request_body_from_bytes(msg.get(), nullptr, bytes);
    g_bytes_unref(bytes);
  }

  Watch watch(msg.get(), config.connectTimeout, config.receiveTimeout);
  SoupMessage* m = msg.get();
  GioResult sent = co_await gio(sendStarter(session, m, &watch));
  GErrorHolder error;
  GPtr<GInputStream> stream(soup_session_send_finish(session, sent.get(), error.out()));
  if (!stream) {
    FailureKind kind = watch.expired().value_or(classify(error.error));
    throw HttpFailure({kind, std::nullopt, std::nullopt});
  }

  Answer answer;
  answer.status = static_cast<int>(soup_message_get_status(m));
  SoupMessageHeaders* responseHeaders = soup_message_get_response_headers(m);
  if (const char* type = soup_message_headers_get_one(responseHeaders, "Content-Type")) answer.contentType = type;
  if (const char* location = soup_message_headers_get_one(responseHeaders, "Location")) answer.location = location;

  // Room for the announced body (bounded), so it is not copied as it grows.
  goffset announced = soup_message_headers_get_content_length(responseHeaders);
  if (announced > 0) answer.body.reserve(static_cast<std::size_t>(std::min<goffset>(announced, kReserveLimit)));

  GInputStream* in = stream.get();
  for (;;) {
    watch.armReceive();
    GioResult read = co_await gio(readStarter(in, &watch));
    GErrorHolder readError;
    GBytes* chunk = g_input_stream_read_bytes_finish(in, read.get(), readError.out());
    if (!chunk) {
      FailureKind kind = watch.expired().value_or(classify(readError.error));
      if (kind == FailureKind::other) kind = FailureKind::connectionError;
      throw HttpFailure({kind, std::nullopt, std::nullopt});
    }
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    if (size > 0) answer.body.append(data, size);
    g_bytes_unref(chunk);
    if (size == 0) break;
  }
  watch.disarm();
  co_return answer;
}

// ---------------------------------------------------------------- trust

// A file database over exactly these roots, read from an anonymous in-memory
// file so nothing touches the disk. Null when the bundle is unusable.
GTlsDatabase* databaseFromPem(const std::string& pem) {
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return nullptr;
  int fd = memfd_create("talvero-panel-roots", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::size_t written = 0;
  while (written < pem.size()) {
    ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return nullptr;
    }
    written += static_cast<std::size_t>(n);
  }
  // The TLS backend reads the file again for every connection, so the file
  // stays open for as long as the database lives.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  GErrorHolder dbError;
  GTlsDatabase* database = g_tls_file_database_new(path.c_str(), dbError.out());
  if (!database) {
    ::close(fd);
    return nullptr;
  }
  g_object_set_data_full(G_OBJECT(database), "talvero-roots-fd", GINT_TO_POINTER(fd + 1),
                         [](gpointer data) { ::close(GPOINTER_TO_INT(data) - 1); });
  return database;
}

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

std::string failureText(std::exception_ptr error, std::string_view fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return e.message;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    return std::string(fallback);
  }
}

ApiClient& ApiClient::instance() {
  static ApiClient* client = new ApiClient(processApiConfig());
  return *client;
}

ApiClient::ApiClient(ApiConfig config) : config_(std::move(config)) {}

ApiClient::~ApiClient() {
  lifetime_.end();
  if (session_) g_object_unref(session_);
  if (direct_) g_object_unref(direct_);
}

void ApiClient::setOnUnauthorized(std::function<void()> callback) { onUnauthorized_ = std::move(callback); }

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
  // The call may outlive the client (tests make and drop clients): it works on
  // a copy of the configuration and reaches the client only while it lives.
  const ApiConfig config = config_;
  const LifetimeToken alive = lifetime_.token();

  auto toApiError = [this, alive, &request](const Failure& failure) -> ApiError {
    if (failure.status == 401 && !request->path.starts_with("/auth/") && alive && onUnauthorized_) {
      onUnauthorized_();
    }
    if (failure.body && failure.body->is_object()) {
      const Json& body = *failure.body;
      const Json* value = nullptr;
      auto error = body.find("error");
      if (error != body.end() && !error->is_null()) {
        value = &*error;
      } else if (auto message = body.find("message"); message != body.end() && !message->is_null()) {
        value = &*message;
      }
      if (value) {
        std::string text;
        if (value->is_array()) {
          bool first = true;
          for (const auto& item : *value) {
            if (!first) text += "\n";
            text += textForm(item);
            first = false;
          }
        } else {
          text = textForm(*value);
        }
        if (!trimmed(text).empty()) return ApiError(text, failure.status);
      }
    }
    switch (failure.kind) {
      case FailureKind::connectTimeout:
      case FailureKind::receiveTimeout:
      case FailureKind::connectionError:
        return ApiError(kApiConnectionErrorText, std::nullopt);
      default:
        break;
    }
    if (failure.status == 401) return ApiError(kApiSessionInvalidText, 401);
    return ApiError(kApiUnknownErrorText, failure.status);
  };

  try {
    SettingsStore& settings = config.settings ? *config.settings : SettingsStore::instance();
    std::string installId;
    std::optional<std::string> token;
    try {
      installId = co_await settings.cachedInstallId();
      if (request->authToken && !request->authToken->empty()) {
        token = request->authToken;
      } else {
        auto stored = co_await settings.readAccessToken();
        if (stored && !stored->empty()) token = std::move(stored);
      }
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt});
    }

    std::string url = config.baseUrl + request->path;
    for (std::size_t i = 0; i < request->query.size(); ++i) {
      url += i == 0 ? "?" : "&";
      url += escapeQueryPart(request->query[i].first) + "=" + escapeQueryPart(request->query[i].second);
    }
    GUri* parsed = g_uri_parse(url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
    if (!parsed) throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt});
    std::unique_ptr<GUri, decltype(&g_uri_unref)> uri(parsed, g_uri_unref);
    const std::optional<std::string> origin = originOf(uri.get());

    Outgoing out;
    out.method = request->method;
    if (request->data) out.body = request->data->dump(-1, ' ', false, Json::error_handler_t::replace);

    // Once a hop has left the origin of the call, the rest of the chain goes
    // without the install identifier and the token.
    bool foreign = false;
    for (int hop = 0;; ++hop) {
      out.uri = uri.get();
      out.headers.clear();
      if (!foreign) out.headers.emplace_back("X-Install-Id", installId);
      out.headers.emplace_back("User-Agent", std::string("Talvero-App/") + build::kVersion + " (Linux " +
                                                 kUserAgentOsLabel + (foreign ? "" : "; inst=" + installId) + ")");
      if (token && !foreign) out.headers.emplace_back("Authorization", "Bearer " + *token);
      out.headers.emplace_back("Content-Type", "application/json");

      Answer answer = co_await exchange(session.get(), out, config);

      if (isRedirect(answer.status) && answer.location) {
        const HttpFailure refused({FailureKind::other, std::nullopt, std::nullopt});
        if (hop >= kMaxRedirects) throw refused;
        GUri* next = g_uri_parse_relative(uri.get(), answer.location->c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
        if (!next) throw refused;
        uri.reset(next);
        // Never from https to anything else.
        if (lower(g_uri_get_scheme(next) ? g_uri_get_scheme(next) : "") != "https") throw refused;
        bool toGet = answer.status == 303 ? out.method != "HEAD"
                                          : (answer.status == 301 || answer.status == 302) && out.method == "POST";
        if (toGet) {
          out.method = "GET";
          out.body.reset();
        }
        if (!origin || originOf(next) != origin) {
          // A body never goes to another origin, and 307/308 promise to keep it.
          if (answer.status == 307 || answer.status == 308 || out.body) throw refused;
          foreign = true;
        }
        continue;
      }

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
  } catch (const HttpFailure& failure) {
    throw toApiError(failure.failure);
  }
}

Task<Json> apiGet(std::string path, Query query) {
  return ApiClient::instance().apiGet(std::move(path), std::move(query));
}

Task<Json> apiPost(std::string path, std::optional<JsonBody> data, std::optional<std::string> authToken) {
  return ApiClient::instance().apiPost(std::move(path), std::move(data), std::move(authToken));
}

Task<Json> apiPatch(JsonBody data) { return ApiClient::instance().apiPatch(std::move(data)); }

}  // namespace talvero
