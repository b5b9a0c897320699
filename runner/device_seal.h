// The seal channel "talvero/seal": the device's RSA key in the keyring,
// its public key, and opening of data sealed for this device.
#pragma once

#include <libsecret/secret.h>

#include <string>

#include "channels/seal_channel.h"
#include "engine/messenger.h"

inline constexpr const char* kKeyId = "seal-v1";
inline constexpr const char* kSealItemLabel = "Talvero Panel device key";

// Keyring schema of the device key: attribute "key" = kKeyId.
const SecretSchema* Schema();

// Creates the channel on the first call; later calls do nothing.
void device_seal_register(talvero::engine::BinaryMessenger* messenger);

// Integrity of the proxy core file at `path`: a regular file (not a link),
// owned by root or this user, not writable by group or others, in a
// directory with the same properties, and matching `sha256Hex` when that is
// non-empty.
bool core_file_intact(const std::string& path, const std::string& sha256Hex);

// Tests only: forgets the process's device key.
void device_seal_reset_for_testing();
