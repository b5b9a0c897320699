// Method calls over a binary channel, in the envelopes of codec.h.
#pragma once

#include <functional>
#include <string>

#include "engine/codec.h"
#include "engine/messenger.h"

namespace talvero::engine {

// The answer to one call. Move-only; only the first answer counts; destroyed
// unanswered it answers not implemented.
class MethodResult {
 public:
  MethodResult() = default;
  explicit MethodResult(BinaryMessenger::Responder responder);
  MethodResult(MethodResult&&) noexcept = default;
  MethodResult& operator=(MethodResult&&) noexcept = default;
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  ~MethodResult() = default;

  void success(const Value& value = {});
  void error(const std::string& code, const std::string& message, const Value& details = {});
  void notImplemented();

 private:
  BinaryMessenger::Responder responder_;
};

class MethodChannel {
 public:
  using Handler = std::function<void(const MethodCall&, MethodResult)>;

  MethodChannel(BinaryMessenger& messenger, std::string name);
  ~MethodChannel() = default;
  MethodChannel(const MethodChannel&) = delete;
  MethodChannel& operator=(const MethodChannel&) = delete;

  const std::string& name() const { return name_; }

  // An empty handler removes it.
  void setMethodCallHandler(Handler handler);
  void invokeMethod(const std::string& method, Value arguments = {},
                    std::function<void(MethodResponse)> onResponse = {});

 private:
  BinaryMessenger& messenger_;
  std::string name_;
};

}  // namespace talvero::engine
