/*
 * Decides whether the panel offers a newer version and where to download it. The answer passes a
 * strict shape test, then a numeric comparison with the running version; failing either gives
 * nullopt. The download address is built separately, from the API base address.
 */
#include "app/core/update/update_repository.h"

#include <glib.h>

#include <array>
#include <charconv>
#include <cstdint>

#include "app/core/records/json_read.h"

namespace talvero {

namespace {

bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The three leading numbers of a version text; see isNewerVersion.
std::array<std::int64_t, 3> versionNumbers(std::string_view text) {
  // For example "1.4.2+7" is cut to "1.4.2" and gives {1, 4, 2}, while "1.10" gives {1, 10, 0}.
  text = text.substr(0, text.find('+'));
  std::array<std::int64_t, 3> numbers{0, 0, 0};
  std::size_t index = 0;
  while (index < numbers.size()) {
    const std::size_t dot = text.find('.');
    const std::string part = json_read::trim(text.substr(0, dot));
    std::int64_t value = 0;
    const char* begin = part.data();
    const char* end = begin + part.size();
    auto [stop, error] = std::from_chars(begin, end, value);
    // The whole part must be read: "2b" stops before its end and counts as 0, as does a number too
    // large for 64 bits.
    numbers[index++] = (error == std::errc() && stop == end && !part.empty()) ? value : 0;
    if (dot == std::string_view::npos) break;
    text.remove_prefix(dot + 1);
  }
  return numbers;
}

}  // namespace

bool isWellFormedVersion(std::string_view text) {
  int groups = 0;
  std::size_t pos = 0;
  while (true) {
    std::size_t digits = 0;
    while (pos < text.size() && isAsciiDigit(text[pos])) {
      ++pos;
      ++digits;
    }
    // Zero digits means an empty text or a leading, doubled or trailing dot, as in "1.".
    if (digits < 1 || digits > 4) return false;
    ++groups;
    if (pos == text.size()) break;
    if (text[pos] != '.') return false;
    ++pos;
  }
  return groups == 2 || groups == 3;
}

bool isNewerVersion(std::string_view v, std::string_view current) {
  const auto mine = versionNumbers(current);
  const auto theirs = versionNumbers(v);
  for (std::size_t i = 0; i < theirs.size(); ++i) {
    // The first difference decides: 1.10 beats 1.9.3 because 10 > 9 at the second position.
    if (theirs[i] != mine[i]) return theirs[i] > mine[i];
  }
  return false;
}

std::optional<std::string> newerVersionOf(const Json& body, std::string_view current) {
  if (!body.is_object()) return std::nullopt;
  std::string latest = json_read::textOr(body, "latest", "");
  if (!isWellFormedVersion(latest) || !isNewerVersion(latest, current)) return std::nullopt;
  return latest;
}

std::optional<std::string> updateDownloadUrl(const std::string& apiBaseUrl) {
  GUri* uri = g_uri_parse(apiBaseUrl.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return std::nullopt;
  std::optional<std::string> url;
  if (g_uri_get_host(uri) && *g_uri_get_host(uri)) {
    // The base address's own path and query are dropped. A missing port is -1, which g_uri_join
    // leaves out. The joined string is owned here and freed once copied.
    gchar* joined = g_uri_join(G_URI_FLAGS_NONE, g_uri_get_scheme(uri), nullptr, g_uri_get_host(uri),
                               g_uri_get_port(uri), "/app", nullptr, nullptr);
    url = joined;
    g_free(joined);
  }
  g_uri_unref(uri);
  return url;
}


Task<std::optional<std::string>> UpdateRepository::fetchLatestVersion() {
  try {
    ApiClient::Parser<std::optional<std::string>> parse = [](const Json& body) { return newerVersionOf(body); };
    co_return co_await api_->apiGetParsed("/version", {{"platform", "linux"}}, std::move(parse));
  } catch (const Cancelled&) {
    // A cancellation must not pass for "no newer version", so it goes on to the awaiting caller.
    throw;
  } catch (...) {
    co_return std::nullopt;
  }
}

}  // namespace talvero
