// One HTTP exchange: sends a message without following redirects and reads
// its whole answer, under the connect and receive timers.
#pragma once

#include <glib.h>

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

}  // namespace talvero::api_detail
