// Decoding of answer bodies: JSON for a JSON type, JSON or else the text for
// an answer without a type, the text otherwise; large bodies on a worker.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"

namespace talvero::api_detail {

// Decodes on the worker and hands the document to the handler there, so the
// text, the document and whatever the handler drops are freed off the loop.
// False when the body could not be decoded.
std::function<bool()> handleJob(std::shared_ptr<std::string> bytes, std::string contentType,
                                ApiClient::BodyHandler handler);

// Large bodies are decoded on a worker thread. Nullopt when a body of a JSON
// type is not JSON.
Task<std::optional<Json>> decodeBody(std::string bytes, std::string contentType);

}  // namespace talvero::api_detail
