/*
 * Applies one redirect hop to a request that the caller owns. followRedirect rewrites the URI and
 * the request in place, and its result has to be passed back as `foreign` on the next hop, or a
 * chain that returns to its origin would no longer count as foreign.
 */
#include "app/core/api/api_redirects.h"

#include <libsoup/soup.h>

#include <string>

#include "app/core/api/api_failure.h"
#include "app/core/api/api_text.h"

namespace talvero::api_detail {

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

bool followRedirect(const Answer& answer, int hop, UriPtr& uri, Outgoing& out,
                    const std::optional<std::string>& origin, bool foreign) {
  const HttpFailure refused({FailureKind::other, std::nullopt, std::nullopt});
  if (hop >= kMaxRedirects) throw refused;
  GUri* next = g_uri_parse_relative(uri.get(), answer.location->c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr);
  if (!next) throw refused;
  // This drops the old URI, and out.uri is not updated here: a pointer borrowed from the old one
  // must be set again before the next send.
  uri.reset(next);
  // Never from https to anything else.
  if (lower(g_uri_get_scheme(next) ? g_uri_get_scheme(next) : "") != "https") throw refused;
  bool toGet = answer.status == 303 ? out.method != "HEAD"
                                    : (answer.status == 301 || answer.status == 302) && out.method == "POST";
  if (toGet) {
    out.method = "GET";
    out.body.reset();
  }
  // Tested after the change to GET: a 302 of a POST has lost its body by now and may leave the
  // origin, while a PUT with a body is refused.
  if (!origin || originOf(next) != origin) {
    // A body never goes to another origin, and 307/308 promise to keep it.
    if (answer.status == 307 || answer.status == 308 || out.body) throw refused;
    return true;
  }
  return foreign;
}

}  // namespace talvero::api_detail
