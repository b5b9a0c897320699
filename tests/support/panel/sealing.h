// Sealing a text for a device as the panel does (the answer of
// POST /proxies/config).
#pragma once

#include <nlohmann/json.hpp>

#include <string>

namespace talvero::testsupport {

// Seals plaintext for an RSA public key (base64 DER SubjectPublicKeyInfo) as
// the panel does: a random AES-256 key wrapped with RSA-OAEP (SHA-1), the
// text encrypted with AES-256-GCM under a 12-byte IV with aad; data is the
// ciphertext followed by the 16-byte tag. Returns the "sealed" object.
nlohmann::ordered_json sealFor(const std::string& publicKeyBase64, const std::string& plaintext, const std::string& aad);

}  // namespace talvero::testsupport
