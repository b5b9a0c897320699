#include "app/core/api/api_body.h"

#include "app/core/api/api_text.h"

namespace talvero::api_detail {

namespace {

enum class BodyType { json, none, other };

BodyType bodyType(const std::string& contentType) {
  if (contentType.empty()) return BodyType::none;
  std::string mime = lower(contentType.substr(0, contentType.find(';')));
  mime = trimmed(mime);
  if (mime == "application/json" || (mime.size() > 5 && mime.ends_with("+json"))) return BodyType::json;
  return BodyType::other;
}

// The decoded body: JSON for a JSON type (nullopt when it is not JSON), JSON
// or else the text for an answer without a type, the text otherwise; an
// empty body is null.
std::optional<Json> decodeNow(std::string bytes, const std::string& contentType) {
  if (bytes.empty()) return Json(nullptr);
  const BodyType type = bodyType(contentType);
  if (type != BodyType::other) {
    try {
      return Json::parse(bytes);
    } catch (const Json::exception&) {
      if (type == BodyType::json) return std::nullopt;
    }
  }
  return Json(std::move(bytes));
}

// Closures are built in plain functions, never as temporaries inside a
// co_await operand (GCC 12 may destroy such a temporary twice).
std::function<std::optional<Json>()> decodeJob(std::shared_ptr<std::string> bytes, std::string contentType) {
  return [bytes = std::move(bytes), contentType = std::move(contentType)] {
    return decodeNow(std::move(*bytes), contentType);
  };
}

}  // namespace

// Decodes on the worker and hands the document to the handler there, so the
// text, the document and whatever the handler drops are freed off the loop.
// False when the body could not be decoded.
std::function<bool()> handleJob(std::shared_ptr<std::string> bytes, std::string contentType,
                                ApiClient::BodyHandler handler) {
  return [bytes = std::move(bytes), contentType = std::move(contentType), handler = std::move(handler)] {
    std::optional<Json> body = decodeNow(std::move(*bytes), contentType);
    if (!body) return false;
    handler(std::move(*body));
    return true;
  };
}

// Large bodies are decoded on a worker thread.
Task<std::optional<Json>> decodeBody(std::string bytes, std::string contentType) {
  if (bytes.size() < kWorkerDecodeThreshold) co_return decodeNow(std::move(bytes), contentType);
  co_return co_await onWorker<std::optional<Json>>(
      decodeJob(std::make_shared<std::string>(std::move(bytes)), std::move(contentType)));
}

}  // namespace talvero::api_detail
