/*
 * Builds file names from what a server, page or address offers. downloadFileName picks the first
 * usable source, replaces unwanted characters and adds an extension from the media type if there
 * is none; saveName splits a name into base and extension and bounds its length in bytes. Both
 * first force the text into valid UTF-8, because the GLib character functions used here rely on
 * it. Lengths are counted in characters or in bytes depending on the limit, and cuts fall between
 * whole characters.
 */
#include "app/services/downloads/download_names.h"

#include <glib.h>

#include <algorithm>
#include <regex>
#include <utility>
#include <vector>

#include "app/services/browser/web_address.h"

namespace talvero {

namespace {

constexpr std::size_t kMaxNameCharacters = 120;
// Counts the dot too: ".docx" is 5.
constexpr std::size_t kMaxExtensionCharacters = 16;
// In bytes, for base and extension together.
constexpr std::size_t kNameByteBudget = 200;

// Looked up by exact match, so keys must be lower case and without parameters, the form
// normalizeMimeType returns.
const std::pair<const char*, const char*> mimeExtensions[] = {
    {"image/png", "png"},
    {"image/jpeg", "jpg"},
    {"image/webp", "webp"},
    {"image/gif", "gif"},
    {"image/svg+xml", "svg"},
    {"video/mp4", "mp4"},
    {"video/webm", "webm"},
    {"audio/mpeg", "mp3"},
    {"audio/wav", "wav"},
    {"application/pdf", "pdf"},
    {"application/zip", "zip"},
    {"application/json", "json"},
    {"text/plain", "txt"},
    {"text/csv", "csv"},
    {"text/markdown", "md"},
    {"text/html", "html"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", "docx"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx"},
};

// Invalid bytes are replaced, not rejected. GLib allocates the result, hence the copy and g_free.
std::string validUtf8(std::string_view text) {
  char* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

std::size_t codePoints(const std::string& text) {
  return static_cast<std::size_t>(g_utf8_strlen(text.c_str(), static_cast<gssize>(text.size())));
}

bool isBlank(const std::optional<std::string>& text) { return !text || trimText(*text).empty(); }

// Percent-decoded as UTF-8, or nullopt when that fails.
std::optional<std::string> percentDecoded(const std::string& text) {
  // Fails on a broken escape, as in "100%.txt"; the callers then keep the raw text.
  char* decoded = g_uri_unescape_string(text.c_str(), nullptr);
  if (decoded == nullptr) return std::nullopt;
  std::string out(decoded);
  g_free(decoded);
  if (!g_utf8_validate(out.data(), static_cast<gssize>(out.size()), nullptr)) return std::nullopt;
  return out;
}

// Accepts filename= and filename*=, quoted or not, and takes the first match:
// filename*=UTF-8''caf%C3%A9.pdf gives "café.pdf". The name ends at a quote or semicolon.
std::optional<std::string> dispositionName(const std::string& disposition) {
  static const std::regex kPattern(R"re(filename\*?=(?:UTF-8'')?"?([^";]+)"?)re",
                                   std::regex::ECMAScript | std::regex::icase);
  std::smatch match;
  if (!std::regex_search(disposition, match, kPattern)) return std::nullopt;
  const std::string group = match[1].str();
  return percentDecoded(group).value_or(group);
}

// A path ending in "/" gives no name. Decoding may bring a slash back from %2F; downloadFileName
// replaces it afterwards.
std::optional<std::string> lastPathSegment(std::string_view address) {
  const auto parsed = parseWebAddress(address);
  if (!parsed) return std::nullopt;
  const std::size_t slash = parsed->path.rfind('/');
  const std::string segment = slash == std::string::npos ? parsed->path : parsed->path.substr(slash + 1);
  if (segment.empty()) return std::nullopt;
  return percentDecoded(segment).value_or(segment);
}

// Works byte by byte, which keeps UTF-8 intact as long as the predicate matches ASCII alone: bytes
// of multi-byte characters are 0x80 or higher.
template <class Pred>
std::string replaceBytes(std::string text, Pred replace) {
  std::replace_if(text.begin(), text.end(), [&](char c) { return replace(static_cast<unsigned char>(c)); }, '_');
  return text;
}

// The last `count` characters.
std::string lastCharacters(const std::string& text, std::size_t count) {
  const std::size_t total = codePoints(text);
  if (total <= count) return text;
  const char* start = g_utf8_offset_to_pointer(text.c_str(), static_cast<glong>(total - count));
  return std::string(start);
}

// Whole characters from the start while they fit in `budget` bytes.
std::string fitBytes(const std::string& text, std::size_t budget) {
  if (text.size() <= budget) return text;
  const char* p = text.c_str();
  const char* end = p + text.size();
  while (p < end) {
    const char* next = g_utf8_next_char(p);
    if (static_cast<std::size_t>(next - text.c_str()) > budget) break;
    p = next;
  }
  return text.substr(0, static_cast<std::size_t>(p - text.c_str()));
}

}  // namespace

std::string trimText(std::string_view text) {
  const std::string valid = validUtf8(text);
  const char* begin = valid.c_str();
  const char* end = begin + valid.size();
  // Adds the byte-order mark and the next-line character to GLib's own idea of white space.
  auto isSpace = [](gunichar c) { return g_unichar_isspace(c) || c == 0xFEFF || c == 0x85; };
  while (begin < end && isSpace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_prev_char(end);
    if (!isSpace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  return std::string(begin, end);
}

// " Text/HTML; charset=utf-8" becomes "text/html". An absent type gives an empty string, which
// matches no entry in mimeExtensions.
std::string normalizeMimeType(const std::optional<std::string>& mediaType) {
  if (!mediaType) return {};
  std::string type = trimText(mediaType->substr(0, mediaType->find(';')));
  std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return type;
}

std::optional<std::string> mimeExtension(const std::optional<std::string>& mediaType) {
  const std::string type = normalizeMimeType(mediaType);
  for (const auto& [mime, extension] : mimeExtensions) {
    if (type == mime) return std::string(extension);
  }
  return std::nullopt;
}

// Looks at the end of the name, ignoring case: "a.PDF" passes, "a.pdf.exe" does not.
bool isOpenableFileName(std::string_view name) {
  static const std::regex kOpenable(R"(\.(png|jpe?g|webp|gif|bmp|mp4|webm|mov|mp3|wav|m4a|ogg|pdf|txt|md|csv|json|docx|xlsx|pptx|zip)$)",
                                    std::regex::ECMAScript | std::regex::icase);
  return std::regex_search(name.begin(), name.end(), kOpenable);
}

std::string downloadFileName(const std::optional<std::string>& mediaType,
                             const std::optional<std::string>& suggestedName, std::string_view address,
                             const std::optional<std::string>& contentDisposition, std::int64_t nowMs) {
  std::optional<std::string> name = suggestedName;
  // Order of trust: the suggested name, the disposition, then the address. A blank source falls
  // through to the next.
  if (isBlank(name) && contentDisposition) name = dispositionName(*contentDisposition);
  if (isBlank(name)) name = lastPathSegment(address);
  std::string result = trimText(replaceBytes(validUtf8(name.value_or("")), [](unsigned char c) {
    return c < 0x20 || c == '\\' || c == '/' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
           c == '>' || c == '|';
  }));
  // A lone "_" is what one replaced character leaves behind, so it counts as no name.
  if (result.empty() || result == "_") result = "talvero-" + std::to_string(nowMs);
  // Keeps the end of a long name, because that is where the extension is. An extension added below
  // comes on top of the 120.
  result = lastCharacters(result, kMaxNameCharacters);
  // Any dot counts as having an extension: "v1.2" stays as it is, even for image/png.
  if (result.find('.') == std::string::npos) {
    if (auto extension = mimeExtension(mediaType)) result += "." + *extension;
  }
  return result;
}

SaveName saveName(std::string_view name) {
  std::string clean = trimText(replaceBytes(validUtf8(name), [](unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '/' || c == '\\';
  }));
  // Leading dots go, so the name is neither hidden nor "..": ".profile" becomes "profile", and a
  // name of dots alone becomes empty and then "file".
  clean.erase(0, clean.find_first_not_of('.'));
  if (clean.empty()) clean = "file";

  SaveName out{clean, ""};
  // The last dot splits: "archive.tar.gz" gives "archive.tar" and ".gz". A longer tail than the
  // limit stays part of the base.
  const std::size_t dot = clean.rfind('.');
  if (dot != std::string::npos && dot > 0) {
    std::string extension = clean.substr(dot);
    if (codePoints(extension) <= kMaxExtensionCharacters) {
      out.base = clean.substr(0, dot);
      out.extension = std::move(extension);
    }
  }
  // Cannot underflow: 16 characters take at most 64 bytes in UTF-8. With ".pdf" the base may use
  // 196.
  const std::size_t budget = kNameByteBudget - out.extension.size();
  if (out.base.size() > budget) {
    // Trimmed again, since the cut may leave a space at the end.
    out.base = trimText(fitBytes(out.base, budget));
    if (out.base.empty()) out.base = "file";
  }
  return out;
}

}  // namespace talvero
