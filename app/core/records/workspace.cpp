/*
 * Turns the panel's open link into a Workspace only when its values agree with one another.
 * parseWorkspace leads: the link has to parse as an https URI, its host has to lie within the
 * cookie domain, and the cookie name has to fit its pattern. The pinned link is judged last,
 * against the domain already accepted, and may drop out alone. UriPtr gives back the GLib
 * reference on every early return.
 */
#include "app/core/records/workspace.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <string_view>

#include "app/core/records/json_read.h"

namespace talvero {

namespace {

struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriDeleter>;

// Percent-escapes in the path stay as written so checks see the raw text.
constexpr auto kUriFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED);

// GUri accepts text that a browser reads differently ("https://evil.net\.a.com"
// is host evil.net to a browser); such text is refused so the host checked is
// the host opened.
bool hasAmbiguousCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    // Compared as unsigned: where char is signed, bytes from 0x80 up would be negative and pass as
    // control characters, refusing UTF-8 text.
    return b <= 0x20 || b == 0x7F || c == '\\';
  });
}

// Only ASCII letters, digits, hyphen and dot pass, so an IPv6 literal with its colons is refused.
bool isHostName(std::string_view host) {
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.';
  });
}

UriPtr parseHttpsUri(const std::string& text) {
  // This also refuses an embedded NUL, so c_str() below hands GLib the whole text.
  if (text.empty() || hasAmbiguousCharacters(text)) return nullptr;
  UriPtr uri(g_uri_parse(text.c_str(), kUriFlags, nullptr));
  if (!uri) return nullptr;
  const char* scheme = g_uri_get_scheme(uri.get());  // always lowercase
  const char* host = g_uri_get_host(uri.get());      // IDN already in ASCII form
  if (scheme == nullptr || std::string_view(scheme) != "https" || host == nullptr ||
      !isHostName(host)) {
    return nullptr;
  }
  return uri;
}

// Needs a URI from parseHttpsUri, which guarantees a host; a null one could not become a
// std::string. Only A to Z change, whatever the locale.
std::string lowerHost(const GUri* uri) {
  std::string host = g_uri_get_host(const_cast<GUri*>(uri));
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return host;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx): a letter stored in two bytes
// counts once.
std::size_t characterCount(std::string_view text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

bool hostWithin(const std::string& host, const std::string& domain) {
  if (host == domain) return true;
  // The dot keeps the match on a label border: "x.a.com" is within "a.com", "xa.com" is not.
  const std::string suffix = "." + domain;
  return host.size() > suffix.size() &&
         host.compare(host.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool isChoiceCookieName(std::string_view name) {
  constexpr std::string_view kPrefix = "zr_ws_";
  // Using <= demands at least one character after the prefix.
  if (name.size() <= kPrefix.size() || name.substr(0, kPrefix.size()) != kPrefix) return false;
  return std::all_of(name.begin() + kPrefix.size(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

bool isWorkspaceProxyPath(std::string_view path) {
  constexpr std::string_view kHead = "/api/workspace/";
  constexpr std::string_view kTail = "/proxy";
  // Head and tail take 15 + 6 = 21 characters, so an id needs a path of 22 or more. Without this
  // test "/api/workspace/proxy" (20) would match both, sharing one slash, and the id length below
  // would wrap around.
  if (path.size() <= kHead.size() + kTail.size()) return false;
  if (path.substr(0, kHead.size()) != kHead) return false;
  if (path.substr(path.size() - kTail.size()) != kTail) return false;
  const std::string_view id = path.substr(kHead.size(), path.size() - kHead.size() - kTail.size());
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

std::optional<std::string> pinnedUrlOf(const std::string& text, const std::string& domain) {
  UriPtr uri = parseHttpsUri(text);
  if (!uri) return std::nullopt;
  const std::string host = lowerHost(uri.get());
  if (host != "panel." + domain) return std::nullopt;
  if (!isWorkspaceProxyPath(g_uri_get_path(uri.get()))) return std::nullopt;
  // Joined again from its parts so that the host is stored in lower case. GLib allocates the
  // result, hence the copy before g_free.
  char* joined = g_uri_join(kUriFlags, "https", g_uri_get_userinfo(uri.get()), host.c_str(),
                            g_uri_get_port(uri.get()), g_uri_get_path(uri.get()),
                            g_uri_get_query(uri.get()), g_uri_get_fragment(uri.get()));
  std::string normalised = joined;
  g_free(joined);
  return normalised;
}

}  // namespace

std::optional<Workspace> parseWorkspace(const nlohmann::json& object) {
  json_read::requireObject(object, "workspace");
  std::string url = json_read::textOr(object, "url", "");
  const std::string cookieDomain = json_read::textOr(object, "cookieDomain", "");
  std::string choiceCookie = json_read::textOr(object, "choiceCookie", "");

  UriPtr uri = parseHttpsUri(url);
  if (!uri) return std::nullopt;
  // The length counts the leading dots, before they are removed.
  if (characterCount(cookieDomain) < 3) return std::nullopt;
  // "..a.com" becomes "a.com". A text of three dots passes the length test but leaves an empty
  // domain, refused below.
  const std::size_t firstNonDot = cookieDomain.find_first_not_of('.');
  const std::string domain =
      firstNonDot == std::string::npos ? std::string() : cookieDomain.substr(firstNonDot);
  if (domain.empty() || !hostWithin(lowerHost(uri.get()), domain)) return std::nullopt;
  if (!isChoiceCookieName(choiceCookie)) return std::nullopt;

  Workspace workspace;
  // A missing pinnedUrl reads as empty text, which parseHttpsUri refuses, so the field stays
  // unset.
  workspace.pinnedUrl = pinnedUrlOf(json_read::textOr(object, "pinnedUrl", ""), domain);
  workspace.url = std::move(url);
  workspace.cookieDomain = "." + domain;
  workspace.choiceCookie = std::move(choiceCookie);
  workspace.viaPinnedUrl = false;
  return workspace;
}

}  // namespace talvero
