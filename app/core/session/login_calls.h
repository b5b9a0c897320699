// The login calls of the auth repository and the controller's login
// operations built on them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/task.h"
#include "app/core/records/login.h"
#include "app/core/session/auth_controller.h"

namespace talvero {

// The seconds until a new code may be requested when the panel gives none.
inline constexpr int kDefaultCodeTtlSeconds = 120;

// Gives the device's public key, asked afresh before each login call
// (normally getDevicePublicKey on the application's messenger).
using DevicePublicKeySource = std::function<Task<std::optional<std::string>>()>;

// The trimmed phone matches ^09\d{9}$.
bool isValidPhone(std::string_view phone);

// POST /auth/request-code {"phone"}; the answer's "ttl", else 120.
Task<int> requestCode(AuthRepository& repository, std::string phone);
// POST /auth/verify-code {"phone", "code", "devicePublicKey"}.
Task<LoginResult> verifyCode(AuthRepository& repository, DevicePublicKeySource publicKey,
                             std::string phone, std::string code);
// POST /auth/password-login {"phone", "password", "devicePublicKey"}.
Task<LoginResult> passwordLogin(AuthRepository& repository, DevicePublicKeySource publicKey,
                                std::string phone, std::string password);
// POST /auth/free-device {"deviceId", "devicePublicKey"} with the pending
// token as the bearer. An empty pending token fails before any request, so
// a stored session token is never sent in its place.
Task<Session> freeDevice(AuthRepository& repository, DevicePublicKeySource publicKey,
                         std::string pendingToken, std::string deviceId);

// The controller's operations: a LoginSuccess is finished (finishLogin)
// before the result is returned.
Task<int> requestCode(AuthController& auth, std::string phone);
Task<LoginResult> verifyCode(AuthController& auth, DevicePublicKeySource publicKey, std::string phone,
                             std::string code);
Task<LoginResult> passwordLogin(AuthController& auth, DevicePublicKeySource publicKey,
                                std::string phone, std::string password);
Task<void> freeDeviceAndLogin(AuthController& auth, DevicePublicKeySource publicKey,
                              std::string pendingToken, std::string deviceId);

}  // namespace talvero
