/*
 * Sends the code, password and device-release login requests and turns their answers into records.
 * The functions taking an AuthRepository only post and parse; the overloads taking an
 * AuthController call them and hand a successful session to finishLogin. Requests that log a
 * device in first ask for its public key, then post, then check that the answer is an object
 * before parsing it.
 */
#include "app/core/session/login_calls.h"

#include <regex>
#include <stdexcept>

#include "app/core/records/json_read.h"
#include "app/core/records/type_error.h"

namespace talvero {

namespace {

// Returns the reference it was given, so the caller's body must outlive the result. A list, string
// or null answer throws a TypeError that starts with the call's name, such as "request-code:
// answer is not an object".
const Json& requireAnswerObject(const Json& body, const char* call) {
  if (!body.is_object()) throw TypeError(std::string(call) + ": answer is not an object");
  return body;
}

// Both arguments are references, which holds because each caller awaits this at once while its own
// locals are alive. Without a source or a key the field is left out rather than sent as null, and
// the request still goes ahead.
Task<void> addPublicKey(JsonBody& body, const DevicePublicKeySource& publicKey) {
  if (!publicKey) co_return;
  std::optional<std::string> key = co_await publicKey();
  if (key) body["devicePublicKey"] = *key;
}

}  // namespace

bool isValidPhone(std::string_view phone) {
  // Compiled once, on the first call. The number must be 11 digits in all: 09000000000 passes,
  // while 9000000000 without the leading zero does not.
  static const std::regex pattern("^09[0-9]{9}$");
  const std::string trimmed = json_read::trim(phone);
  return std::regex_match(trimmed, pattern);
}

Task<int> requestCode(AuthRepository& repository, std::string phone) {
  JsonBody data = JsonBody::object();
  data["phone"] = std::move(phone);
  Json body = co_await repository.api().apiPost(std::string("/auth/request-code"), std::move(data));
  const Json& answer = requireAnswerObject(body, "request-code");
  co_return static_cast<int>(json_read::integer(answer, "ttl", kDefaultCodeTtlSeconds));
}

Task<LoginResult> verifyCode(AuthRepository& repository, DevicePublicKeySource publicKey,
                             std::string phone, std::string code) {
  JsonBody data = JsonBody::object();
  data["phone"] = std::move(phone);
  data["code"] = std::move(code);
  co_await addPublicKey(data, publicKey);
  Json body = co_await repository.api().apiPost(std::string("/auth/verify-code"), std::move(data));
  co_return parseLoginResult(requireAnswerObject(body, "verify-code"));
}

Task<LoginResult> passwordLogin(AuthRepository& repository, DevicePublicKeySource publicKey,
                                std::string phone, std::string password) {
  JsonBody data = JsonBody::object();
  data["phone"] = std::move(phone);
  data["password"] = std::move(password);
  co_await addPublicKey(data, publicKey);
  Json body = co_await repository.api().apiPost(std::string("/auth/password-login"), std::move(data));
  co_return parseLoginResult(requireAnswerObject(body, "password-login"));
}

Task<Session> freeDevice(AuthRepository& repository, DevicePublicKeySource publicKey,
                         std::string pendingToken, std::string deviceId) {
  // The client sends its stored token when none is given; that token must
  // never stand in for the pending one.
  if (pendingToken.empty()) throw std::runtime_error("free-device: no pending token");
  JsonBody data = JsonBody::object();
  data["deviceId"] = std::move(deviceId);
  co_await addPublicKey(data, publicKey);
  Json body = co_await repository.api().apiPost(std::string("/auth/free-device"), std::move(data), std::move(pendingToken));
  co_return parseSession(requireAnswerObject(body, "free-device"));
}

Task<int> requestCode(AuthController& auth, std::string phone) {
  co_return co_await requestCode(auth.authRepository(), std::move(phone));
}

Task<LoginResult> verifyCode(AuthController& auth, DevicePublicKeySource publicKey, std::string phone,
                             std::string code) {
  LoginResult result = co_await verifyCode(auth.authRepository(), publicKey, std::move(phone), std::move(code));
  // Other outcomes are returned untouched. The session is passed without a move because the result
  // that holds it is still returned to the caller.
  if (auto* success = std::get_if<LoginSuccess>(&result)) co_await auth.finishLogin(success->session);
  co_return result;
}

Task<LoginResult> passwordLogin(AuthController& auth, DevicePublicKeySource publicKey,
                                std::string phone, std::string password) {
  LoginResult result =
      co_await passwordLogin(auth.authRepository(), publicKey, std::move(phone), std::move(password));
  if (auto* success = std::get_if<LoginSuccess>(&result)) co_await auth.finishLogin(success->session);
  co_return result;
}

Task<void> freeDeviceAndLogin(AuthController& auth, DevicePublicKeySource publicKey,
                              std::string pendingToken, std::string deviceId) {
  Session session =
      co_await freeDevice(auth.authRepository(), publicKey, std::move(pendingToken), std::move(deviceId));
  // No outcome needs to be told apart here: freeDevice either returns a parsed session or throws,
  // and a throw skips finishLogin.
  co_await auth.finishLogin(std::move(session));
}

}  // namespace talvero
