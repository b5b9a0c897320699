// The application's side of the seal channel: the device's public key.
#pragma once

#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "channels/seal_channel.h"
#include "engine/messenger.h"

namespace talvero {

inline constexpr const char* kSealChannelName = channels::seal::kName;
inline constexpr const char* kSealPublicKeyMethod = channels::seal::kPublicKey;

// The base64 DER SubjectPublicKeyInfo of the device key, or none when the
// runner has no handler, answers an error, or gives no text.
Task<std::optional<std::string>> getDevicePublicKey(engine::BinaryMessenger& messenger);

}  // namespace talvero
