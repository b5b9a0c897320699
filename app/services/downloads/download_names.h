// File names of downloads: from the answer, the page or the address, made
// safe to save.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace talvero {

// The part before the first ";", trimmed, in lower case; "" for none.
std::string normalizeMimeType(const std::optional<std::string>& mediaType);
// The extension (without ".") for a media type, or nullopt.
std::optional<std::string> mimeExtension(const std::optional<std::string>& mediaType);
// Whether the saved file may be opened from the snack.
bool isOpenableFileName(std::string_view name);

// The file name of a download: the suggested name, else the name of the
// Content-Disposition (filename or filename*, percent-decoded as UTF-8), else
// the last segment of an http(s) address; characters file systems or shells
// trip on become "_"; an empty name becomes "talvero-<nowMs>"; at most 120
// characters (the last ones); an extension from the media type when the name
// has none.
std::string downloadFileName(const std::optional<std::string>& mediaType,
                             const std::optional<std::string>& suggestedName, std::string_view address,
                             const std::optional<std::string>& contentDisposition, std::int64_t nowMs);

// A plain file name for saving (no separators, no leading dots, no control
// characters, never empty), split into base and extension; the base is cut
// (by whole characters) to fit 200 bytes with the extension.
struct SaveName {
  std::string base;
  std::string extension;  // with its ".", or ""
};
SaveName saveName(std::string_view name);

// Leading and trailing white space (Unicode) removed.
std::string trimText(std::string_view text);

}  // namespace talvero
