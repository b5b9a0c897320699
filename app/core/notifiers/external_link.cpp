/*
 * Checks that an address is an absolute http or https URI before the launcher sees it, and reports
 * the outcome through one callback as an exception pointer.
 */
#include "app/core/notifiers/external_link.h"

#include <glib.h>

#include "engine/plugins.h"

namespace talvero {

std::optional<std::string> externalLinkTarget(const std::string& text) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, &error);
  if (!uri) {
    g_clear_error(&error);
    return std::nullopt;
  }
  std::optional<std::string> target;
  gchar* scheme = g_ascii_strdown(g_uri_get_scheme(uri), -1);
  if (g_strcmp0(scheme, "http") == 0 || g_strcmp0(scheme, "https") == 0) {
    // The launcher gets the address rebuilt from the parsed URI, not the caller's text.
    gchar* s = g_uri_to_string(uri);
    target = s;
    g_free(s);
  }
  g_free(scheme);
  g_uri_unref(uri);
  return target;
}

void openExternalLinkWith(engine::UrlLauncher* launcher, const std::string& url,
                          std::function<void(std::exception_ptr error)> done) {
  auto target = externalLinkTarget(url);
  // Tested before the launcher, so an unsupported address is reported as such even when launcher
  // is null.
  if (!target) {
    done(std::make_exception_ptr(std::invalid_argument("unsupported url")));
    return;
  }
  if (!launcher) {
    done(std::make_exception_ptr(std::runtime_error("could not open")));
    return;
  }
  // done moves into the reply callback because the reply may come after this function has
  // returned.
  launcher->launch(*target, [done = std::move(done)](bool launched) {
    done(launched ? nullptr : std::make_exception_ptr(std::runtime_error("could not open")));
  });
}

}  // namespace talvero
