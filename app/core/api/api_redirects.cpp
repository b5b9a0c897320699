#include "app/core/api/api_redirects.h"

#include <string>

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

}  // namespace talvero::api_detail
