// The binary encoding of values and of method envelopes on the channels.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "engine/value.h"

namespace talvero::engine {

// Nesting limit of lists and maps in a decoded message.
inline constexpr int kMaxValueDepth = 64;

Bytes encodeValue(const Value& value);
// Rejects truncated, malformed or trailing bytes and absurd lengths.
std::optional<Value> decodeValue(std::span<const uint8_t> bytes);

struct MethodCall {
  std::string method;
  Value arguments;
};

Bytes encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(std::span<const uint8_t> bytes);

Bytes encodeSuccess(const Value& value);
Bytes encodeError(std::string code, std::string message, Value details = {});
// Not implemented is the empty reply.

struct MethodResponse {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  Value value;
  std::string errorCode;
  std::string errorMessage;
  Value errorDetails;
};

// Empty or absent reply: notImplemented; malformed: error "malformed".
MethodResponse decodeResponse(const std::optional<Bytes>& reply);

}  // namespace talvero::engine
