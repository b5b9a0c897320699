/*
 * Turns text into a WebAddress, or into nullopt unless it is http or https with a plain host.
 * Parsing is resolving against an empty base, so both entry points take one path: the characters
 * are screened, GLib parses, and fromUri checks the result and copies it out.
 */
#include "app/services/browser/web_address.h"

#include <glib.h>

#include <algorithm>

namespace talvero {

namespace {

constexpr auto kUriFlags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED);

// GUri accepts text that a browser reads differently ("https://evil.net\.a.com"
// is host evil.net to a browser); such text is refused.
bool hasAmbiguousCharacters(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    // Unsigned, because a signed char would make bytes from 0x80 up negative and so refuse them as
    // control characters.
    const auto b = static_cast<unsigned char>(c);
    return b <= 0x20 || b == 0x7F || c == '\\';
  });
}

// Host names and IP literals (GLib gives an IPv6 literal without brackets).
bool isPlainHost(std::string_view host) {
  // ASCII only, with no underscore or percent sign: "my_host" is refused.
  return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == ':';
  });
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

std::optional<WebAddress> fromUri(GUri* uri) {
  WebAddress address;
  address.scheme = lower(g_uri_get_scheme(uri));
  const char* host = g_uri_get_host(uri);
  const char* path = g_uri_get_path(uri);
  // The null test comes before isPlainHost, which cannot take a null pointer as a string_view.
  if ((address.scheme != "http" && address.scheme != "https") || host == nullptr || !isPlainHost(host)) {
    return std::nullopt;
  }
  address.host = lower(host);
  address.path = path;
  char* text = g_uri_to_string(uri);
  address.text = text;
  g_free(text);
  return address;
}

}  // namespace

std::optional<std::string> addressScheme(std::string_view text) {
  // A string_view need not end in a zero byte, which GLib's C string must.
  const std::string copy(text);
  const char* scheme = g_uri_peek_scheme(copy.c_str());
  if (scheme == nullptr) return std::nullopt;
  return std::string(scheme);
}

std::optional<WebAddress> parseWebAddress(std::string_view text) {
  return resolveWebAddress({}, text);
}

std::optional<WebAddress> resolveWebAddress(std::string_view base, std::string_view reference) {
  // An empty reference is refused too, though against a base it would resolve to the base itself.
  if (hasAmbiguousCharacters(base) || hasAmbiguousCharacters(reference) || reference.empty()) {
    return std::nullopt;
  }
  GUri* baseUri = nullptr;
  if (!base.empty()) {
    baseUri = g_uri_parse(std::string(base).c_str(), kUriFlags, nullptr);
    if (baseUri == nullptr) return std::nullopt;
  }
  // Without a base a relative reference fails here. With base path /x/y, reference z gives /x/z.
  GUri* uri = g_uri_parse_relative(baseUri, std::string(reference).c_str(), kUriFlags, nullptr);
  if (baseUri) g_uri_unref(baseUri);
  if (uri == nullptr) return std::nullopt;
  auto address = fromUri(uri);
  g_uri_unref(uri);
  return address;
}

}  // namespace talvero
