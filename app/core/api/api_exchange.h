// One HTTP exchange: sends a message without following redirects and reads
// its whole answer, under the connect and receive timers.
#pragma once

#include <glib.h>
#include <libsoup/soup.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/api/api_client.h"

namespace talvero::api_detail {

struct Answer {
  int status = 0;
  std::string contentType;
  std::optional<std::string> location;
  std::string body;
};

struct Outgoing {
  std::string method;
  GUri* uri = nullptr;  // borrowed
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> body;
};

// Sends one message without following redirects and reads its whole answer.
// Throws HttpFailure.
Task<Answer> exchange(SoupSession* session, const Outgoing& out, const ApiConfig& config);

// A certificate the session's roots did not verify is refused, whatever
// else listens on the message. Returns the handler's id.
gulong refuseUnverifiedCertificates(SoupMessage* msg);

}  // namespace talvero::api_detail
