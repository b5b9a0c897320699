/*
 * Asks the platform side for the device's public key over a method channel. The callback-style
 * call is wrapped as an awaitable, and its response is reduced to a string or nothing.
 */
#include "app/core/device_key/device_key_client.h"

#include <memory>

#include "engine/method_channel.h"

namespace talvero {

namespace {

using PublicKeyStarter = std::function<void(Resolver<engine::MethodResponse>)>;

PublicKeyStarter publicKeyCall(engine::BinaryMessenger& messenger) {
  // Shared ownership: the returned starter's capture keeps the channel alive after this function
  // returns.
  auto channel = std::make_shared<engine::MethodChannel>(messenger, kSealChannelName);
  return [channel](Resolver<engine::MethodResponse> done) {
    // Replies always arrive from a later main-loop dispatch.
    channel->invokeMethod(kSealPublicKeyMethod, engine::Value(),
                          [done](engine::MethodResponse answer) { done(std::move(answer)); });
  };
}

std::optional<std::string> keyFrom(const engine::MethodResponse& response) {
  if (response.kind != engine::MethodResponse::Kind::success || !response.value.isString()) return std::nullopt;
  return response.value.asString();
}

}  // namespace

// The task is lazy and holds only a reference, so messenger must still exist when the task is
// awaited.
Task<std::optional<std::string>> getDevicePublicKey(engine::BinaryMessenger& messenger) {
  auto call = callback<engine::MethodResponse>(publicKeyCall(messenger));
  engine::MethodResponse response = co_await call;
  co_return keyFrom(response);
}

}  // namespace talvero
