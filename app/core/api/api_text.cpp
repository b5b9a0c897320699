/*
 * Stateless text helpers. Trimming compares UTF-8 bytes directly without decoding them, and both
 * escape functions end in the same GLib call, the path variant after a check of its own.
 */
#include "app/core/api/api_text.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace talvero::api_detail {

std::string lower(std::string text) {
  // std::tolower is undefined for negative values other than EOF, so the unsigned parameter
  // matters for bytes above 0x7F.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Leading and trailing white space, ASCII and the Unicode spaces.
std::string trimmed(const std::string& text) {
  static const char* const kSpaces[] = {"\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                        "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
                                        "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
                                        "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF",
                                        "\xE2\x81\x9F", "\xE3\x80\x80", "\xEF\xBB\xBF"};
  // At the end, pos is one past the character. Callers keep begin < end, so neither text[pos] nor
  // text[pos - 1] leaves the string.
  auto spaceAt = [&](std::size_t pos, bool atEnd) -> std::size_t {
    // Length of the white-space character starting (or, atEnd, ending) at pos.
    if (!atEnd) {
      unsigned char c = static_cast<unsigned char>(text[pos]);
      if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
      for (const char* s : kSpaces) {
        std::size_t n = std::strlen(s);
        if (text.compare(pos, n, s) == 0) return n;
      }
      return 0;
    }
    unsigned char c = static_cast<unsigned char>(text[pos - 1]);
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    for (const char* s : kSpaces) {
      std::size_t n = std::strlen(s);
      // Without pos >= n the unsigned subtraction would wrap, for example 1 - 3, and compare would
      // throw.
      if (pos >= n && text.compare(pos - n, n, s) == 0) return n;
    }
    return 0;
  };
  std::size_t begin = 0, end = text.size();
  while (begin < end) {
    std::size_t n = spaceAt(begin, false);
    if (!n) break;
    begin += n;
  }
  // Stops at begin, so a text of white space alone gives "". For " a " the bounds end as 1 and 2,
  // which leaves "a".
  while (end > begin) {
    std::size_t n = spaceAt(end, true);
    if (!n) break;
    end -= n;
  }
  return text.substr(begin, end - begin);
}

std::string textForm(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // Compact output on one line. Invalid UTF-8 is replaced, where the default handler would throw.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string escapeQueryPart(const std::string& text) {
  // Everything but unreserved characters is escaped, non-ASCII bytes included: "a b/c" becomes
  // "a%20b%2Fc".
  char* escaped = g_uri_escape_string(text.c_str(), nullptr, FALSE);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace talvero::api_detail

namespace talvero {

using api_detail::escapeQueryPart;

std::string escapePathSegment(std::string_view text) {
  // Escaping leaves dots as they are, so "." and ".." would still act as path steps when a URL is
  // resolved.
  if (text.empty() || text == "." || text == "..") throw std::invalid_argument("not a path segment");
  return escapeQueryPart(std::string(text));
}

}  // namespace talvero
