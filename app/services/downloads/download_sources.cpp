/*
 * Turns a data address, or the answer of a script run in the page, into a DownloadedFile. The
 * script reads an object URL and answers with a data address, so both ways meet in decodeDataUrl,
 * which splits the text at its first comma, settles the media type and decodes the payload.
 * readBlobAnswer checks the answer's shape before decoding and the size after it, then replaces
 * the media type with the page's or the request's.
 */
#include "app/services/downloads/download_sources.h"

#include <glib.h>

#include <algorithm>

#include "app/services/downloads/download_names.h"

namespace talvero {

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
// they are.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return text;
}

bool isAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// One malformed escape leaves the whole text undecoded: "a%20b%" comes back with its "%20".
std::string percentDecodedBytes(const std::string& text) {
  GBytes* bytes = g_uri_unescape_bytes(text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr);
  if (bytes == nullptr) return text;  // a stray "%" stays as written
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::string out(data ? data : "", size);
  g_bytes_unref(bytes);
  return out;
}

// Forgiving base64: white space ignored, padding optional, anything else fails.
std::optional<std::string> base64Decoded(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text) {
    if (!isAsciiSpace(c)) clean.push_back(c);
  }
  // Padding is removed only from a full group of four: "TQ==" becomes "TQ", while "TQ=" keeps its
  // "=" and fails the alphabet test below. It is put back before decoding, since GLib's decoder
  // drops an incomplete last group.
  if (clean.size() % 4 == 0) {
    for (int i = 0; i < 2 && !clean.empty() && clean.back() == '='; ++i) clean.pop_back();
  }
  // A single leftover character carries 6 bits, too few for a byte.
  if (clean.size() % 4 == 1) return std::nullopt;
  const bool valid = std::all_of(clean.begin(), clean.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  });
  if (!valid) return std::nullopt;
  while (clean.size() % 4 != 0) clean.push_back('=');
  gsize size = 0;
  guchar* data = g_base64_decode(clean.c_str(), &size);
  std::string out(reinterpret_cast<const char*>(data), size);
  g_free(data);
  return out;
}

}  // namespace

// The cap is tested before the FileReader runs, so a blob above it is not turned into base64,
// which is about a third longer.
const char* const blobFetchScript = R"js(
const response = await fetch(url);
if (!response.ok) throw new Error('HTTP ' + response.status);
const blob = await response.blob();
if (blob.size > max) return {tooBig: true};
const data = await new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => resolve(reader.result);
  reader.onerror = () => reject(reader.error);
  reader.readAsDataURL(blob);
});
return {type: blob.type, data: data};
)js";

std::optional<DownloadedFile> decodeDataUrl(std::string_view text) {
  const std::string address(text);
  if (lower(address.substr(0, 5)) != "data:") return std::nullopt;
  const std::size_t comma = address.find(',');
  if (comma == std::string::npos) return std::nullopt;
  // For "data:image/png;base64,TQ==" the comma is at 21, so this takes 16 characters:
  // "image/png;base64".
  std::string meta = address.substr(5, comma - 5);
  const std::string payload = address.substr(comma + 1);

  bool base64 = false;
  // Only the last parameter can mark base64: "text/plain;charset=utf-8;BASE64" does,
  // "text/plain;base64;charset=utf-8" does not and its payload is taken as percent-encoded text.
  const std::size_t semicolon = meta.rfind(';');
  if (semicolon != std::string::npos && lower(trimText(meta.substr(semicolon + 1))) == "base64") {
    base64 = true;
    meta.erase(semicolon);
  }
  DownloadedFile file;
  std::string type = normalizeMimeType(meta);
  file.contentType = type.empty() ? "text/plain" : type;
  // Percent escapes go first because base64 may itself be escaped: "TQ%3D%3D" must become "TQ=="
  // before it is decoded.
  const std::string bytes = percentDecodedBytes(payload);
  if (!base64) {
    file.bytes = bytes;
    return file;
  }
  auto decoded = base64Decoded(bytes);
  if (!decoded) return std::nullopt;
  file.bytes = std::move(*decoded);
  return file;
}

DownloadedFile readBlobAnswer(const nlohmann::json& answer, const std::optional<std::string>& requestType,
                              std::size_t maxBytes) {
  if (!answer.is_object()) throw DownloadFailed("the page's answer is not an object");
  if (auto it = answer.find("tooBig"); it != answer.end() && it->is_boolean() && it->get<bool>()) {
    throw DownloadTooBig();
  }
  auto data = answer.find("data");
  if (data == answer.end() || !data->is_string()) throw DownloadFailed("no data address");
  auto file = decodeDataUrl(data->get<std::string>());
  if (!file) throw DownloadFailed("not a data address");
  // The page's own script may lie about the size.
  if (file->bytes.size() > maxBytes) throw DownloadTooBig();
  std::string type;
  if (auto it = answer.find("type"); it != answer.end() && it->is_string()) type = it->get<std::string>();
  // Overrides the type found in the data address, including its "text/plain" default. With neither
  // a page type nor a request type, none is set.
  file->contentType = type.empty() ? requestType : std::optional<std::string>(type);
  return *std::move(file);
}

}  // namespace talvero
