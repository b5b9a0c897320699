// An HTTPS stand-in for the panel, on loopback, for tests and the demo run.
//
// Threading: the server runs on its own thread with its own GMainContext,
// started by the constructor and stopped by the destructor. So a test may
// use any client against it: one on the test thread's default main context
// (pump that loop as usual), or a blocking one (soup_session_send_and_read)
// straight from the test body. Every public method is thread-safe. Handler
// functions (FakePanel::Handler) run on the server's thread.
//
// Answers: per (method, path) a persistent answer or handler, plus one-shot
// answers queued in front of it (consumed in order). The lookup for a request
// is: queued answers for the exact method, then for any method, then the
// route for the exact method, then for any method, then the default answer
// (404 with a JSON error). Paths are whole request paths as sent (still
// percent-encoded); onApi()/queueApi() prefix kApiBase.
//
// Host names: the certificate covers panel.talvero.localhost,
// *.talvero.localhost, *.assistant.talvero.localhost,
// *.image-studio.talvero.localhost (GLib resolves every *.localhost name to
// loopback), 127.0.0.1 and ::1. The server listens on 127.0.0.1 and ::1 on
// the same port, since the resolver gives ::1 first.
#pragma once

#include "tests/support/panel/test_ca.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace talvero::testsupport {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string path;         // as sent, still percent-encoded
  std::string decodedPath;  // percent-decoded
  std::string rawQuery;     // as sent, without "?"; empty when absent
  std::map<std::string, std::string> query;  // decoded; last value wins
  std::vector<std::pair<std::string, std::string>> headers;  // in arrival order
  std::string body;         // raw bytes, unchanged

  // First value of a header (case-insensitive name), or nullopt.
  std::optional<std::string> header(const std::string& name) const;
  // The body parsed as JSON (keys in the order sent); throws when it is not JSON.
  nlohmann::ordered_json json() const;
  // The token of "Authorization: Bearer <token>", or nullopt.
  std::optional<std::string> bearerToken() const;
};

// A scripted answer.
struct Answer {
  unsigned status = 200;
  std::string body;
  std::string contentType = "application/json";
  std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
  std::chrono::milliseconds delay{0};  // wait this long before answering (or dropping)
  bool drop = false;                   // close the connection without an answer

  static Answer json(unsigned status, const nlohmann::ordered_json& body);
  static Answer raw(unsigned status, std::string body, std::string contentType = "text/plain");
  static Answer dropConnection();
  // A redirect (301, 302, 303, 307 or 308) to `location` (absolute or relative).
  static Answer redirect(unsigned status, std::string location);
  // The same answer after a delay.
  Answer after(std::chrono::milliseconds wait) const;
};

// A small HTML page with a title, for the pages that service tabs load.
inline std::string htmlPage(const std::string& title, const std::string& body = {}) {
  return "<!doctype html><html><head><meta charset=utf-8><title>" + title + "</title></head><body>" + body +
         "</body></html>";
}

class FakePanel {
 public:
  static constexpr const char* kApiBase = "/api/app";
  static constexpr const char* kHost = "panel.talvero.localhost";

  using Handler = std::function<Answer(const RecordedRequest&)>;

  struct Options {
    std::optional<TestCa> ca;  // default: a fresh TestCa::create()
    uint16_t port = 0;         // 0: any free port
  };

  FakePanel();
  explicit FakePanel(Options options);
  ~FakePanel();
  FakePanel(const FakePanel&) = delete;
  FakePanel& operator=(const FakePanel&) = delete;

  uint16_t port() const { return port_; }
  const TestCa& ca() const { return ca_; }
  // "https://panel.talvero.localhost:<port>"
  std::string origin() const;
  // origin() + "/api/app"
  std::string apiBase() const;
  // Writes the CA certificate to `path` (see TestCa::writeCaPem).
  void writeCaPem(const std::string& path) const { ca_.writeCaPem(path); }

  // Persistent answers. `method` "*" matches any method.
  void on(const std::string& method, const std::string& path, Answer answer);
  void on(const std::string& method, const std::string& path, Handler handler);
  void onApi(const std::string& method, const std::string& apiPath, Answer answer);
  void onApi(const std::string& method, const std::string& apiPath, Handler handler);
  // One-shot answers, used before the persistent one, in queue order.
  void queue(const std::string& method, const std::string& path, Answer answer);
  void queueApi(const std::string& method, const std::string& apiPath, Answer answer);
  // Removes every route and queued answer (the request log stays).
  void clearRoutes();

  // The request log, oldest first.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requestsTo(const std::string& path) const;
  size_t requestCount() const;
  void clearRequests();
  // Delayed answers whose time has come: sent, or left for a client that
  // had gone.
  size_t delayedAnswersDue() const;

  // The default answer: 404 {"error": "not found"}.
  static Answer notFound();

  // The panel going away and coming back: stop() closes the listening
  // sockets and every open connection (delayed answers are never sent) and
  // ends the server thread; start() listens again on the same port, with the
  // routes, queued answers and request log as they were. Both do nothing
  // when the panel already is in that state; start() throws when the port
  // cannot be taken again.
  void stop();
  void start();
  bool running() const;

  struct State;  // shared with the server thread

 private:
  // Starts the server thread listening on `port` (0: any free port) and
  // returns the port taken; throws on failure.
  uint16_t serve(uint16_t port);

  TestCa ca_;
  uint16_t port_ = 0;
  std::shared_ptr<State> state_;
};

}  // namespace talvero::testsupport
