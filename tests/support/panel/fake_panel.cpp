/*
 * Runs an HTTPS server on a thread of its own and answers each request from a table that a test
 * can change while the server runs. A request is copied into a plain record, logged, then matched
 * first against queued one-time answers and then against lasting routes. Plain answers go out at
 * once; delayed ones and dropped connections go through a timeout source on the same loop. The
 * owner and the server thread meet in one shared state, whose tables, log and counter are guarded
 * by a mutex. Stopping joins the thread but keeps the state and the port, so the panel can start
 * again at the same address.
 */
#include "tests/support/panel/fake_panel.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <variant>

namespace talvero::testsupport {

namespace {

// The size check comes first because std::equal takes its length from a alone and would read past
// a shorter b.
bool sameHeaderName(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 127 can be,
           // hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

std::string unescape(const char* text) {
  if (!text) return {};
  char* out = g_uri_unescape_string(text, nullptr);
  if (!out) return text;  // an invalid escape: keep it as sent
  std::string result(out);
  g_free(out);
  return result;
}

}  // namespace

// ---- RecordedRequest

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
  // With a repeated header, the first one received wins.
  for (const auto& [key, value] : headers) {
    if (sameHeaderName(key, name)) return value;
  }
  return std::nullopt;
}

// Throws on an empty or malformed body; inside a route handler that exception ends up as a 500 in
// answerFor.
nlohmann::ordered_json RecordedRequest::json() const { return nlohmann::ordered_json::parse(body); }

// The prefix match is case-sensitive: "Bearer abc" gives "abc", "bearer abc" gives none, and
// "Bearer " with nothing after it gives an empty string rather than none.
std::optional<std::string> RecordedRequest::bearerToken() const {
  auto value = header("Authorization");
  static const std::string kPrefix = "Bearer ";
  if (!value || value->compare(0, kPrefix.size(), kPrefix) != 0) return std::nullopt;
  return value->substr(kPrefix.size());
}

// ---- Answer

Answer Answer::json(unsigned status, const nlohmann::ordered_json& body) {
  Answer answer;
  answer.status = status;
  answer.body = body.dump();
  return answer;
}

Answer Answer::raw(unsigned status, std::string body, std::string contentType) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  answer.contentType = std::move(contentType);
  return answer;
}

Answer Answer::dropConnection() {
  Answer answer;
  answer.drop = true;
  return answer;
}

Answer Answer::redirect(unsigned status, std::string location) {
  Answer answer;
  answer.status = status;
  answer.contentType = "text/plain";
  answer.headers.emplace_back("Location", std::move(location));
  return answer;
}

// Works on a copy, so one answer can be reused with different waits.
Answer Answer::after(std::chrono::milliseconds wait) const {
  Answer answer = *this;
  answer.delay = wait;
  return answer;
}

Answer FakePanel::notFound() { return Answer::json(404, {{"error", "not found"}}); }

// ---- Server state (shared between the owner and the server thread)

struct FakePanel::State {
  using Route = std::variant<Answer, Handler>;
  using Key = std::pair<std::string, std::string>;  // method, path

  // Guards routes, queued, log and delayedDue. It is not recursive, so no handler may run while it
  // is held.
  std::mutex mutex;
  std::map<Key, Route> routes;
  std::map<Key, std::deque<Answer>> queued;
  std::vector<RecordedRequest> log;
  // Counts timeout sources that fired, including drops and answers whose client had already left;
  // those destroyed by a stop are not counted.
  size_t delayedDue = 0;

  // Server thread only.
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  SoupServer* server = nullptr;
  std::set<GSource*> pending;  // delayed answers not sent yet
  std::thread thread;

  // Picks the answer for a request (runs a handler outside the lock).
  Answer answerFor(const RecordedRequest& request) {
    // Copied out of the table so that it can run unlocked: a handler may then call on() or
    // requests() without deadlock, even replacing its own route.
    Handler handler;
    {
      std::lock_guard lock(mutex);
      // Queued answers are tried before any route, the exact method before "*". So an answer
      // queued for "*" on a path goes out ahead of a fixed GET route on that path.
      for (const Key& key : {Key{request.method, request.path}, Key{"*", request.path}}) {
        auto it = queued.find(key);
        if (it != queued.end() && !it->second.empty()) {
          Answer answer = std::move(it->second.front());
          it->second.pop_front();
          return answer;
        }
      }
      const Route* route = nullptr;
      for (const Key& key : {Key{request.method, request.path}, Key{"*", request.path}}) {
        auto it = routes.find(key);
        if (it != routes.end()) {
          route = &it->second;
          break;
        }
      }
      if (!route) return notFound();
      if (const auto* answer = std::get_if<Answer>(route)) return *answer;
      handler = std::get<Handler>(*route);
    }
    // The caller is a callback invoked from libsoup's C code, which a C++ exception must not
    // cross, so a failure becomes a 500 answer.
    try {
      return handler(request);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake panel: handler for %s %s failed: %s\n", request.method.c_str(),
                   request.path.c_str(), e.what());
      return Answer::json(500, {{"error", "fake panel handler failed"}});
    }
  }
};

namespace {

using State = FakePanel::State;

// Copies everything out of the message, so the record stays valid in the log after libsoup frees
// the request.
RecordedRequest record(SoupServerMessage* msg, GHashTable* query) {
  RecordedRequest request;
  request.method = soup_server_message_get_method(msg);
  GUri* uri = soup_server_message_get_uri(msg);
  request.path = g_uri_get_path(uri);
  request.decodedPath = unescape(request.path.c_str());
  if (const char* q = g_uri_get_query(uri)) request.rawQuery = q;
  if (query) {
    GHashTableIter iter;
    gpointer key, value;
    g_hash_table_iter_init(&iter, query);
    while (g_hash_table_iter_next(&iter, &key, &value)) {
      // A key without a value is stored as an empty string, since building a std::string from null
      // is undefined.
      request.query[static_cast<const char*>(key)] = value ? static_cast<const char*>(value) : "";
    }
  }
  SoupMessageHeadersIter iter;
  const char* name;
  const char* value;
  soup_message_headers_iter_init(&iter, soup_server_message_get_request_headers(msg));
  while (soup_message_headers_iter_next(&iter, &name, &value)) request.headers.emplace_back(name, value);
  GBytes* bytes = soup_message_body_flatten(soup_server_message_get_request_body(msg));
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  // Uses the explicit size, so a body with NUL bytes survives; an empty body may come with a null
  // data pointer.
  request.body.assign(data ? data : "", size);
  g_bytes_unref(bytes);
  return request;
}

// Must run on the server thread, as it touches the live message. A drop takes the connection away
// from libsoup and closes it without a response.
void send(SoupServerMessage* msg, const Answer& answer) {
  if (answer.drop) {
    GIOStream* stream = soup_server_message_steal_connection(msg);
    if (stream) {
      g_io_stream_close(stream, nullptr, nullptr);
      g_object_unref(stream);
    }
    return;
  }
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(msg);
  for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
  soup_server_message_set_status(msg, answer.status, nullptr);
  // The body is copied because the answer is destroyed soon after this call. An empty body passes
  // no content type, so a redirect sends none.
  soup_server_message_set_response(msg, answer.body.empty() ? nullptr : answer.contentType.c_str(),
                                   SOUP_MEMORY_COPY, answer.body.data(), answer.body.size());
}

// Belongs to its timeout source: freeDelayed is the source's destroy notify, so it runs both after
// firing and when a stop destroys the source early.
struct Delayed {
  State* state;
  SoupServerMessage* msg;
  Answer answer;
  GSource* source = nullptr;
  bool finished = false;  // the client went away meanwhile
  gulong finishedHandler = 0;
};

void freeDelayed(gpointer data) {
  auto* delayed = static_cast<Delayed*>(data);
  // Disconnected before the delete, or a later "finished" signal would write into freed memory.
  if (delayed->finishedHandler) g_signal_handler_disconnect(delayed->msg, delayed->finishedHandler);
  g_object_unref(delayed->msg);
  delete delayed;
}

gboolean delayedFire(gpointer data) {
  auto* delayed = static_cast<Delayed*>(data);
  // The source is released once this callback returns, so its pointer has to leave the set first;
  // otherwise the shutdown in serve would destroy a dangling source.
  delayed->state->pending.erase(delayed->source);
  if (!delayed->finished) {
    send(delayed->msg, delayed->answer);
    // Undoes the pause from handleRequest so libsoup writes the response. A dropped message has
    // lost its connection, so there is nothing to resume.
    if (!delayed->answer.drop) soup_server_message_unpause(delayed->msg);
  }
  std::lock_guard lock(delayed->state->mutex);
  ++delayed->state->delayedDue;
  return G_SOURCE_REMOVE;
}

// Runs on the server thread, and so do the route handlers: a slow handler holds up every other
// request. The request is logged before it is answered, so a handler that reads the log finds its
// own request there.
void handleRequest(SoupServer*, SoupServerMessage* msg, const char*, GHashTable* query, gpointer data) {
  auto* state = static_cast<State*>(data);
  RecordedRequest request = record(msg, query);
  {
    std::lock_guard lock(state->mutex);
    state->log.push_back(request);
  }
  Answer answer = state->answerFor(request);
  // A connection is dropped from a later dispatch of the server's loop,
  // never inside libsoup's own handler call.
  if (answer.delay.count() <= 0 && !answer.drop) {
    send(msg, answer);
    return;
  }
  // Without the pause libsoup would send a response as soon as this function returns. The extra
  // reference below keeps the message alive until freeDelayed.
  soup_server_message_pause(msg);
  auto* delayed = new Delayed{state, SOUP_SERVER_MESSAGE(g_object_ref(msg)), std::move(answer)};
  delayed->finishedHandler = g_signal_connect_swapped(
      msg, "finished", G_CALLBACK(+[](Delayed* d) { d->finished = true; }), delayed);
  GSource* source = g_timeout_source_new(static_cast<guint>(delayed->answer.delay.count()));
  delayed->source = source;
  g_source_set_callback(source, delayedFire, delayed, freeDelayed);
  state->pending.insert(source);
  g_source_attach(source, state->context);
  // The context holds its own reference from the attach on, so the source lives until it fires or
  // is destroyed.
  g_source_unref(source);
}

}  // namespace

// ---- FakePanel

FakePanel::FakePanel() : FakePanel(Options{}) {}

FakePanel::FakePanel(Options options)
    : ca_(options.ca ? std::move(*options.ca) : TestCa::create()), state_(std::make_shared<State>()) {
  state_->context = g_main_context_new();
  state_->loop = g_main_loop_new(state_->context, FALSE);
  // The destructor does not run when a constructor throws, so the loop and context are released
  // here.
  try {
    port_ = serve(options.port);
  } catch (...) {
    g_main_loop_unref(state_->loop);
    g_main_context_unref(state_->context);
    throw;
  }
}

// Starts the thread and blocks until it reports a port or an error. The locals captured by
// reference are valid just until that report; what the thread needs later is captured by value.
// Port 0 lets the system choose one.
uint16_t FakePanel::serve(uint16_t wantedPort) {
  std::mutex readyMutex;
  std::condition_variable readyCv;
  bool ready = false;
  std::string error;
  uint16_t port = 0;

  State* state = state_.get();
  const std::string pem = ca_.certPem + ca_.keyPem;

  state_->thread = std::thread([&, state, pem, wantedPort] {
    // Makes libsoup attach its sources to this context instead of the global default; each way out
    // of the thread pops it again.
    g_main_context_push_thread_default(state->context);
    auto report = [&](uint16_t chosen, std::string failure) {
      std::lock_guard lock(readyMutex);
      port = chosen;
      error = std::move(failure);
      ready = true;
      // Notified with the lock still held, so serve cannot return and destroy the condition
      // variable during the call.
      readyCv.notify_one();
    };
    GError* err = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(pem.c_str(), -1, &err);
    if (!cert) {
      report(0, std::string("certificate: ") + err->message);
      g_error_free(err);
      g_main_context_pop_thread_default(state->context);
      return;
    }
    // With raw-paths the path keeps its percent escapes, so routes match it as sent: "/a%20b"
    // needs a route of that spelling.
    state->server = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, "tls-certificate", cert, "raw-paths", TRUE, nullptr));
    g_object_unref(cert);
    soup_server_add_handler(state->server, nullptr, handleRequest, state, nullptr);
    if (!soup_server_listen_local(state->server, wantedPort, SOUP_SERVER_LISTEN_HTTPS, &err)) {
      report(0, std::string("listen: ") + err->message);
      g_error_free(err);
      g_clear_object(&state->server);
      g_main_context_pop_thread_default(state->context);
      return;
    }
    GSList* uris = soup_server_get_uris(state->server);
    uint16_t chosen = uris ? static_cast<uint16_t>(g_uri_get_port(static_cast<GUri*>(uris->data))) : 0;
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    // The socket already listens here, so a client that connects before the loop runs waits in the
    // backlog.
    report(chosen, {});

    g_main_loop_run(state->loop);

    // Answers still waiting are given up: destroying a source frees its Delayed and the message
    // reference while the server still exists.
    for (GSource* source : std::set<GSource*>(state->pending)) g_source_destroy(source);
    state->pending.clear();
    soup_server_disconnect(state->server);
    g_clear_object(&state->server);
    // Dispatches what the disconnect left ready, as the context is used again by a later start.
    while (g_main_context_iteration(state->context, FALSE)) {
    }
    g_main_context_pop_thread_default(state->context);
  });

  std::unique_lock lock(readyMutex);
  readyCv.wait(lock, [&] { return ready; });
  if (!error.empty()) {
    lock.unlock();
    // The thread is ending by itself after an error; joining it makes running() false and lets the
    // thread object be destroyed or reused.
    state_->thread.join();
    throw std::runtime_error("fake panel: " + error);
  }
  return port;
}

// Does nothing when already stopped. It must not be called from a route handler, because the
// server thread would then join itself.
void FakePanel::stop() {
  if (!state_->thread.joinable()) return;
  // A source rather than g_main_loop_quit(): a quit that comes before the
  // thread has entered g_main_loop_run() would be lost.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(
      quit, [](gpointer loop) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_REMOVE;
      },
      state_->loop, nullptr);
  g_source_attach(quit, state_->context);
  g_source_unref(quit);
  state_->thread.join();
}

// Binds the port of the first run again, so origin() stays the same; throws if that port cannot be
// bound.
void FakePanel::start() {
  if (state_->thread.joinable()) return;
  serve(port_);
}

bool FakePanel::running() const { return state_->thread.joinable(); }

FakePanel::~FakePanel() {
  // The thread uses the loop and context, so it has to be joined before they are released.
  stop();
  g_main_loop_unref(state_->loop);
  g_main_context_unref(state_->context);
}

std::string FakePanel::origin() const { return std::string("https://") + kHost + ":" + std::to_string(port_); }

std::string FakePanel::apiBase() const { return origin() + kApiBase; }

// Replaces an earlier route for the same method and path; the method "*" matches any method that
// has no route of its own.
void FakePanel::on(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{method, path}] = std::move(answer);
}

void FakePanel::on(const std::string& method, const std::string& path, Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->routes[{method, path}] = std::move(handler);
}

void FakePanel::onApi(const std::string& method, const std::string& apiPath, Answer answer) {
  on(method, kApiBase + apiPath, std::move(answer));
}

void FakePanel::onApi(const std::string& method, const std::string& apiPath, Handler handler) {
  on(method, kApiBase + apiPath, std::move(handler));
}

// Answers queued for one key go out once each, in the order added; after the last one the lasting
// route applies again.
void FakePanel::queue(const std::string& method, const std::string& path, Answer answer) {
  std::lock_guard lock(state_->mutex);
  state_->queued[{method, path}].push_back(std::move(answer));
}

void FakePanel::queueApi(const std::string& method, const std::string& apiPath, Answer answer) {
  queue(method, kApiBase + apiPath, std::move(answer));
}

// Leaves the log alone, and answers already waiting on a delay still go out.
void FakePanel::clearRoutes() {
  std::lock_guard lock(state_->mutex);
  state_->routes.clear();
  state_->queued.clear();
}

// Returns a copy, since the server thread may append to the log at any moment.
std::vector<RecordedRequest> FakePanel::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->log;
}

std::vector<RecordedRequest> FakePanel::requestsTo(const std::string& path) const {
  std::lock_guard lock(state_->mutex);
  std::vector<RecordedRequest> result;
  for (const auto& request : state_->log) {
    // Compares the path as sent, without its query and still escaped.
    if (request.path == path) result.push_back(request);
  }
  return result;
}

size_t FakePanel::requestCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->log.size();
}

size_t FakePanel::delayedAnswersDue() const {
  std::lock_guard lock(state_->mutex);
  return state_->delayedDue;
}

// Leaves delayedDue as it is, so a test that waits on that count should compare with an earlier
// reading.
void FakePanel::clearRequests() {
  std::lock_guard lock(state_->mutex);
  state_->log.clear();
}

}  // namespace talvero::testsupport
