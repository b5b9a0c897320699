// The seal channel between the application and the runner: its name, its
// methods and their arguments. Shared by both sides.
//
// Application to runner:
//   "publicKey": no argument; answers the device public key as base64 text
//     of its DER SubjectPublicKeyInfo, or null.
//   "open": a map of strings kKey, kIv, kData (base64, non-empty) and kAad
//     (present, may be empty); answers the plaintext as a string, or null.
//   "coreIntact": no argument; answers a boolean.
//   "adopt": any argument; answers true.
// Any other method is answered not implemented.
#pragma once

namespace talvero::channels::seal {

inline constexpr const char* kName = "talvero/seal";

inline constexpr const char* kPublicKey = "publicKey";
inline constexpr const char* kOpen = "open";
inline constexpr const char* kCoreIntact = "coreIntact";
inline constexpr const char* kAdopt = "adopt";

// Members of the "open" map.
inline constexpr const char* kKey = "key";
inline constexpr const char* kIv = "iv";
inline constexpr const char* kData = "data";
inline constexpr const char* kAad = "aad";

}  // namespace talvero::channels::seal
