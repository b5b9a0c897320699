#include "app/core/api/api_exchange.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "app/core/api/api_failure.h"
#include "app/core/async/clock.h"
#include "app/core/async/gobject_ptr.h"

namespace talvero::api_detail {

namespace {

constexpr gsize kReadChunk = 64 * 1024;
constexpr goffset kReserveLimit = 32 * 1024 * 1024;

template <class T>
using GPtr = GObjectPtr<T>;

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
    handlers_[4] = refuseUnverifiedCertificates(msg_);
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
    timer_.stop();
    phase_ = Phase::idle;
  }
  std::optional<FailureKind> expired() const { return expired_; }
  bool wroteHeaders() const { return wroteHeaders_; }
  // The send was cancelled by something other than this call: the
  // connection it waited for was given up at its connect limit.
  bool lostItsConnection(const GError* error) const {
    return !expired_ && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) &&
           !(cancellable_ && g_cancellable_is_cancelled(cancellable_));
  }

 private:
  enum class Phase { idle, connect, receive };

  void arm(Phase phase, std::chrono::milliseconds after) {
    disarm();
    phase_ = phase;
    timer_.once(after, [this] { onTimer(); });
  }

  void onTimer() {
    expired_ = phase_ == Phase::connect ? FailureKind::connectTimeout : FailureKind::receiveTimeout;
    phase_ = Phase::idle;
    if (cancellable_) g_cancellable_cancel(cancellable_);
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
    // TCP connection, the proxy tunnel and the TLS handshake. A connection
    // already being made when the call took it over reports only its later
    // steps: the first of them starts the timer.
    if ((event == G_SOCKET_CLIENT_RESOLVING || event == G_SOCKET_CLIENT_CONNECTING) &&
        self->phase_ != Phase::connect) {
      self->arm(Phase::connect, self->connect_);
    } else if (event != G_SOCKET_CLIENT_COMPLETE && self->phase_ == Phase::idle && !self->wroteHeaders_) {
      self->arm(Phase::connect, self->connect_);
    }
  }
  static void onWroteHeaders(Watch* self) {
    self->wroteHeaders_ = true;
    if (!self->expired_ && self->phase_ == Phase::connect) self->disarm();
  }
  static void onWroteBody(Watch* self) {
    if (!self->expired_) self->armReceive();
  }
  static void onGotHeaders(Watch* self) {
    if (!self->expired_) self->armReceive();
  }

  SoupMessage* msg_;
  gulong handlers_[5] = {};
  std::chrono::milliseconds connect_, receive_;
  GCancellable* cancellable_ = nullptr;
  GIOStream* stream_ = nullptr;
  Timer timer_;
  Phase phase_ = Phase::idle;
  std::optional<FailureKind> expired_;
  bool wroteHeaders_ = false;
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

}  // namespace

gulong refuseUnverifiedCertificates(SoupMessage* msg) {
  return g_signal_connect(
      msg, "accept-certificate",
      G_CALLBACK(+[](SoupMessage*, GTlsCertificate*, GTlsCertificateFlags, gpointer) -> gboolean { return FALSE; }),
      nullptr);
}

Task<Answer> exchange(SoupSession* session, const Outgoing& out, const ApiConfig& config) {
  SoupPtr<SoupMessage> msg(soup_message_new_from_uri(out.method.c_str(), out.uri));
  if (!msg) throw HttpFailure({FailureKind::other, std::nullopt, std::nullopt, true});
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
    FailureKind kind = watch.lostItsConnection(error.error) ? FailureKind::connectTimeout
                                                            : watch.expired().value_or(classify(error.error));
    throw HttpFailure({kind, std::nullopt, std::nullopt, !watch.wroteHeaders()});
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

}  // namespace talvero::api_detail
