// A blocking HTTPS client for the fake panel's own tests (the panel runs on
// its own thread, so the test thread may block).
#pragma once

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace talvero::testsupport {

// The outcome of one request. With an HTTP answer of any status, the error fields stay at their
// defaults. Without one, status is 0 and the error fields tell why; for a URL that cannot be
// parsed only the text is set and errorDomain stays 0.
struct Reply {
  unsigned status = 0;  // 0: no answer
  std::string body;
  std::optional<std::string> location;
  GQuark errorDomain = 0;
  int errorCode = 0;
  std::string error;
  std::chrono::milliseconds elapsed{0};
};

class HttpsClient {
 public:
  // caPemPath: the only trusted root; empty: the system's roots.
  explicit HttpsClient(const std::string& caPemPath, unsigned timeoutSeconds = 10) {
    session_ = soup_session_new();
    soup_session_set_timeout(session_, timeoutSeconds);
    if (!caPemPath.empty()) {
      GError* err = nullptr;
      GTlsDatabase* db = g_tls_file_database_new(caPemPath.c_str(), &err);
      if (!db) {
        std::string message = err->message;
        // The destructor does not run when a constructor throws, so the session has to be released
        // here. The message is copied first because it belongs to the error being freed.
        g_error_free(err);
        g_object_unref(session_);
        throw std::runtime_error("CA file: " + message);
      }
      soup_session_set_tls_database(session_, db);
      // The session keeps its own reference to the database.
      g_object_unref(db);
    }
  }
  ~HttpsClient() { g_object_unref(session_); }
  // A copy would release the same session twice.
  HttpsClient(const HttpsClient&) = delete;
  HttpsClient& operator=(const HttpsClient&) = delete;

  Reply send(const std::string& method, const std::string& url, const std::string& body = {},
             const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    Reply reply;
    SoupMessage* msg = soup_message_new(method.c_str(), url.c_str());
    if (!msg) {
      reply.error = "bad URL";
      return reply;
    }
    // Redirects are returned as they are, so a test can check the status and the Location header.
    soup_message_add_flags(msg, SOUP_MESSAGE_NO_REDIRECT);
    for (const auto& [name, value] : headers) {
      // Replacing means that a name given twice is sent once, with the last value.
      soup_message_headers_replace(soup_message_get_request_headers(msg), name.c_str(), value.c_str());
    }
    if (!body.empty()) {
      GBytes* bytes = g_bytes_new(body.data(), body.size());
      soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
      g_bytes_unref(bytes);
    }
    auto start = std::chrono::steady_clock::now();
    GError* err = nullptr;
    GBytes* answer = soup_session_send_and_read(session_, msg, nullptr, &err);
    reply.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (answer) {
      reply.status = soup_message_get_status(msg);
      gsize size = 0;
      const auto* data = static_cast<const char*>(g_bytes_get_data(answer, &size));
      // The data pointer may be null for an empty body, hence the fallback.
      reply.body.assign(data ? data : "", size);
      if (const char* loc = soup_message_headers_get_one(soup_message_get_response_headers(msg), "Location")) {
        reply.location = loc;
      }
      g_bytes_unref(answer);
    } else {
      reply.errorDomain = err->domain;
      reply.errorCode = err->code;
      reply.error = err->message;
      g_error_free(err);
    }
    g_object_unref(msg);
    return reply;
  }

  Reply get(const std::string& url, const std::vector<std::pair<std::string, std::string>>& headers = {}) {
    return send("GET", url, {}, headers);
  }

 private:
  SoupSession* session_ = nullptr;
};

}  // namespace talvero::testsupport
