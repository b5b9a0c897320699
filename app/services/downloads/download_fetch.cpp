/*
 * Downloads one file over libsoup while keeping redirects, time limits and size under its own
 * control. fetchOwnHostFile opens a session and loops: it builds a request, sends it under a
 * Timers object, then either follows a redirect to an address that passes the host test or reads
 * the body in chunks. libsoup's callbacks are awaited through gio(), with small starter functions
 * launching each call. Failures leave as DownloadFailed or DownloadTooBig, and SessionCloser ends
 * the session on each way out.
 */
#include "app/services/downloads/download_fetch.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <memory>

#include "app/core/async/clock.h"
#include "app/core/async/gobject_ptr.h"
#include "app/services/browser/web_address.h"
#include "app/services/downloads/download_names.h"

namespace talvero {

namespace {

constexpr gsize kReadChunk = 64 * 1024;

template <class T>
using Ref = GObjectPtr<T>;

// The client is closed forcibly on every way out.
struct SessionCloser {
  // Owns one reference. The abort comes first because it needs the session alive; the unref then
  // gives the reference up.
  SoupSession* session;
  ~SessionCloser() {
    soup_session_abort(session);
    g_object_unref(session);
  }
};

// The connect timer runs while a connection is made; the response timer from
// the start of the request to the answer's headers. Expiry cancels the call.
class Timers {
 public:
  // Keeps plain pointers and a reference, so the message and the limits must outlive this object.
  // One object serves one request.
  Timers(SoupMessage* msg, const DownloadLimits& limits) : msg_(msg), limits_(limits) {
    g_signal_connect(msg_, "network-event", G_CALLBACK(onNetworkEvent), this);
    // libsoup asks this when a server certificate does not verify; FALSE keeps it rejected.
    g_signal_connect(msg_, "accept-certificate", G_CALLBACK(+[](SoupMessage*, GTlsCertificate*,
                                                                 GTlsCertificateFlags, gpointer) -> gboolean {
                       return FALSE;
                     }),
                     nullptr);
  }
  // The handlers carry this object as their data, so they must be gone before it is.
  ~Timers() { g_signal_handlers_disconnect_by_data(msg_, this); }
  Timers(const Timers&) = delete;
  Timers& operator=(const Timers&) = delete;

  // Called by sendStarter just before the send, so the response limit also covers resolving and
  // connecting.
  void begin(GCancellable* cancellable) {
    cancellable_ = cancellable;
    response_.once(limits_.responseTimeout, [this] { expire(); });
  }
  // Drops the cancellable as well, since it belongs to the finished send call and must not be used
  // later.
  void answered() {
    connect_.stop();
    response_.stop();
    cancellable_ = nullptr;
  }
  bool expired() const { return expired_; }

 private:
  // One of the two timers fired: the other stops, the call is cancelled.
  void expire() {
    connect_.stop();
    response_.stop();
    expired_ = true;
    if (cancellable_) g_cancellable_cancel(cancellable_);
  }
  static void onNetworkEvent(SoupMessage*, GSocketClientEvent event, GIOStream*, gpointer data) {
    auto* self = static_cast<Timers*>(data);
    // Name resolution marks the start of a connection. The active() test keeps a repeated event
    // from restarting the limit, and expired_ keeps one from arming it after expiry.
    if (event == G_SOCKET_CLIENT_RESOLVING && !self->connect_.active() && !self->expired_) {
      self->connect_.once(self->limits_.connectTimeout, [self] { self->expire(); });
    } else if (event == G_SOCKET_CLIENT_COMPLETE) {
      // Connected: from here on the response timer alone is running.
      self->connect_.stop();
    }
  }

  SoupMessage* msg_;
  const DownloadLimits& limits_;
  GCancellable* cancellable_ = nullptr;
  Timer connect_;
  Timer response_;
  bool expired_ = false;
};

// Other 3xx answers, such as 304, are not followed and fail the later test for 200.
bool isRedirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects repeated headers separately, ignoring case, so the caller can tell one Location from
// several.
std::vector<std::string> headerValues(SoupMessageHeaders* headers, const char* wanted) {
  std::vector<std::string> values;
  SoupMessageHeadersIter iter;
  const char* name;
  const char* value;
  soup_message_headers_iter_init(&iter, headers);
  while (soup_message_headers_iter_next(&iter, &name, &value)) {
    if (g_ascii_strcasecmp(name, wanted) == 0) values.emplace_back(value);
  }
  return values;
}

// Pairs a=1 and b=2 become "a=1; b=2"; an empty list gives an empty string, and ownHostRequest
// then adds no header.
std::string cookieHeader(const DownloadCookies& cookies) {
  std::string header;
  for (const auto& [name, value] : cookies) {
    if (!header.empty()) header += "; ";
    header += name + "=" + value;
  }
  return header;
}

// The returned function captures plain pointers; session, message and timers must live until the
// send has finished.
GioStarter sendStarter(SoupSession* session, SoupMessage* msg, Timers* timers) {
  return [session, msg, timers](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    timers->begin(c);
    soup_session_send_async(session, msg, G_PRIORITY_DEFAULT, c, cb, data);
  };
}

GioStarter readStarter(GInputStream* in) {
  return [in](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    g_input_stream_read_bytes_async(in, kReadChunk, G_PRIORITY_DEFAULT, c, cb, data);
  };
}

// Takes over the error: it is freed here, and the caller must not use its pointer again.
std::string errorText(GError* error) {
  std::string text = error ? error->message : "unknown error";
  g_clear_error(&error);
  return text;
}

// A GET that does not follow redirects, with the tab's cookies.
Ref<SoupMessage> ownHostRequest(const std::string& address, const std::string& cookie) {
  Ref<SoupMessage> msg(soup_message_new("GET", address.c_str()));
  if (!msg) throw DownloadFailed("bad address");
  // Without this flag libsoup would follow redirects itself, past the host test in
  // fetchOwnHostFile.
  soup_message_add_flags(msg.get(), SOUP_MESSAGE_NO_REDIRECT);
  if (!cookie.empty()) {
    soup_message_headers_append(soup_message_get_request_headers(msg.get()), "cookie", cookie.c_str());
  }
  return msg;
}

// The type and disposition of an answer; a declared length over the limit fails.
DownloadedFile fileFromHeaders(SoupMessageHeaders* headers, const DownloadLimits& limits) {
  DownloadedFile file;
  // An answer without a declared length, such as a chunked one, passes here; readBody then
  // enforces the limit while reading.
  if (soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH) {
    const goffset declared = soup_message_headers_get_content_length(headers);
    if (declared > static_cast<goffset>(limits.httpBytes)) throw DownloadTooBig();
    // Reached only after the limit test, so a huge declared length cannot cause a huge
    // reservation.
    file.bytes.reserve(static_cast<std::size_t>(declared));
  }
  if (const char* type = soup_message_headers_get_one(headers, "Content-Type")) {
    std::string normal = normalizeMimeType(std::string(type));
    // A blank type counts as absent, which lets the caller fill in its own.
    if (!normal.empty()) file.contentType = std::move(normal);
  }
  if (const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition")) {
    file.contentDisposition = disposition;
  }
  return file;
}

Task<void> readBody(GInputStream* in, DownloadedFile& file, const DownloadLimits& limits) {
  for (;;) {
    GioResult read = co_await gio(readStarter(in));
    GError* readError = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(in, read.get(), &readError);
    if (!chunk) throw DownloadFailed(errorText(readError));
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(chunk, &size));
    // Tested before appending, so the buffer stays within the limit. With a limit of 100 and 90
    // bytes held, a chunk of 10 fits and one of 20 fails.
    const bool over = file.bytes.size() + size > limits.httpBytes;
    if (size > 0 && !over) file.bytes.append(data, size);
    // Released before the throw below, which would otherwise leak the chunk.
    g_bytes_unref(chunk);
    if (over) throw DownloadTooBig();
    // A read of zero bytes is the end of the stream and the normal way out.
    if (size == 0) co_return;
  }
}

}  // namespace

Task<DownloadedFile> fetchOwnHostFile(std::string address, DownloadCookies cookies, OwnHostTest ownHost,
                                      FetchOptions options) {
  if (!ownHost(address)) throw DownloadFailed("not an own host");
  auto current = parseWebAddress(address);
  if (!current) throw DownloadFailed("not a web address");
  ApiClient& client = *options.client;
  // Declared outside the loop, so each hop's message, timers and stream are destroyed before the
  // session is.
  SessionCloser closer{client.createHttpClient(options.proxyPort, true)};
  // The limits here are the timers' alone: the session's own I/O timeout
  // would end a slow answer before its limit.
  soup_session_set_timeout(closer.session, 0);
  const DownloadLimits& limits = options.limits;
  const std::string cookie = cookieHeader(cookies);

  for (int redirects = 0;;) {
    Ref<SoupMessage> msg = ownHostRequest(current->text, cookie);
    // Fresh for each hop: a redirect gets a new response limit. Declared after msg, so the
    // handlers are disconnected while the message still exists.
    Timers timers(msg.get(), limits);
    GioResult sent = co_await gio(sendStarter(closer.session, msg.get(), &timers));
    GError* error = nullptr;
    Ref<GInputStream> stream(soup_session_send_finish(closer.session, sent.get(), &error));
    const bool expired = timers.expired();
    timers.answered();
    if (!stream) throw DownloadFailed(expired ? "timed out" : errorText(error));

    const guint status = soup_message_get_status(msg.get());
    SoupMessageHeaders* headers = soup_message_get_response_headers(msg.get());
    if (isRedirect(status)) {
      const auto locations = headerValues(headers, "Location");
      g_input_stream_close(stream.get(), nullptr, nullptr);
      // None leaves nowhere to go, and several would make the target ambiguous.
      if (locations.size() != 1) throw DownloadFailed("redirect without one location");
      // With maxRedirects at 5, five hops are followed and a sixth redirect fails.
      if (redirects >= limits.maxRedirects) throw DownloadFailed("too many redirects");
      // Location may be relative, so it is resolved against the current hop, not the first
      // address. The host test is repeated because the next request carries the same cookies.
      auto next = resolveWebAddress(current->text, locations.front());
      if (!next || !ownHost(next->text)) throw DownloadFailed("redirect off the service");
      current = std::move(next);
      ++redirects;
      continue;
    }
    if (status != SOUP_STATUS_OK) throw DownloadFailed("HTTP " + std::to_string(status));
    DownloadedFile file = fileFromHeaders(headers, limits);
    co_await readBody(stream.get(), file, limits);
    co_return file;
  }
}

}  // namespace talvero
