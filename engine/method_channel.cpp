/*
 * Layers method calls over a binary channel: invokeMethod encodes a call and decodes its reply,
 * while the registered wrapper decodes a call and hands over a MethodResult that encodes the
 * answer. The wrapper captures the handler but not the MethodChannel, so it stays registered after
 * the channel object is gone. The messenger is held by reference and must outlive the channel's
 * use.
 */
#include "engine/method_channel.h"

#include <utility>

namespace talvero::engine {

MethodResult::MethodResult(BinaryMessenger::Responder responder)
    : responder_(std::move(responder)) {}

void MethodResult::success(const Value& value) { responder_.respond(encodeSuccess(value)); }

void MethodResult::error(const std::string& code, const std::string& message,
                         const Value& details) {
  responder_.respond(encodeError(code, message, details));
}

void MethodResult::notImplemented() { responder_.respond(std::nullopt); }

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, {});
    return;
  }
  messenger_.setMessageHandler(
      name_, [handler = std::move(handler)](Bytes message, BinaryMessenger::Responder responder) {
        MethodResult result(std::move(responder));
        auto call = decodeMethodCall(message);
        if (!call) {
          // Answered here, so the handler sees only calls that decoded completely.
          result.error("malformed", "The method call could not be decoded");
          return;
        }
        handler(*call, std::move(result));
      });
}

void MethodChannel::invokeMethod(const std::string& method, Value arguments,
                                 std::function<void(MethodResponse)> onResponse) {
  BinaryMessenger::Reply reply;
  // Without a callback the reply stays empty and the answer is dropped undecoded.
  if (onResponse) {
    reply = [onResponse = std::move(onResponse)](std::optional<Bytes> answer) {
      onResponse(decodeResponse(answer));
    };
  }
  messenger_.send(name_, encodeMethodCall(MethodCall{method, std::move(arguments)}),
                  std::move(reply));
}

}  // namespace talvero::engine
