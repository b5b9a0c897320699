// Where the bytes of a download come from, besides HTTP: a data address, or
// an object URL of the page read by a script that the tab runs in the page.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/services/downloads/download_records.h"

namespace talvero {

// The bytes and the media type of a data address (base64 or
// percent-encoded); nullopt when the text is not a data address.
std::optional<DownloadedFile> decodeDataUrl(std::string_view text);

// The body of an async function the tab runs in the page with the arguments
// url (the object URL) and max (the cap in bytes). It resolves to an object:
// {tooBig: true}, or {type, data} with data a data address.
extern const char* const blobFetchScript;

// The file from the script's answer (its value as JSON). Throws
// DownloadTooBig for tooBig or a file above `maxBytes`, DownloadFailed for
// any other answer. `requestType` stands in for an empty type.
DownloadedFile readBlobAnswer(const nlohmann::json& answer, const std::optional<std::string>& requestType,
                              std::size_t maxBytes);

}  // namespace talvero
