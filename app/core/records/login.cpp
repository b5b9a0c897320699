/*
 * Turns login answers into records. parseLoginResult branches on one flag: either the pending
 * token and device list are read, or the same object is read as a session, with its user checked
 * along the way. A TypeError from a nested reader passes through to the caller, so no half-filled
 * result is returned.
 */
#include "app/core/records/login.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

SessionUser parseSessionUser(const nlohmann::json& object) {
  jr::requireObject(object, "user");
  // The id ("id", else "userId") is read as text and not kept.
  (void)jr::textOr(object, jr::present(object, "id") != nullptr ? "id" : "userId", "");
  (void)jr::optionalText(object, "username");
  (void)jr::optionalText(object, "phone");
  (void)jr::stringOr(object, "role", "user");
  return SessionUser{};
}

Session parseSession(const nlohmann::json& object) {
  jr::requireObject(object, "session");
  Session session;
  session.accessToken = jr::requiredText(object, "accessToken");
  session.user = parseSessionUser(jr::requiredObject(object, "user"));
  return session;
}

DeviceInfo parseDeviceInfo(const nlohmann::json& object) {
  jr::requireObject(object, "device");
  DeviceInfo device;
  device.id = jr::textOr(object, "id", "");
  // The preset label doubles as the fallback, so null keeps it, while an empty string replaces it.
  device.label = jr::textOr(object, "label", device.label);
  device.lastSeen = jr::date(object, "lastSeen");
  return device;
}

LoginResult parseLoginResult(const nlohmann::json& object) {
  jr::requireObject(object, "login answer");
  // The string "true" or the number 1 does not count, and the object then has to hold a valid
  // session.
  if (jr::isTrue(object, "needDeviceSlot")) {
    DeviceSlotRequired required;
    required.pendingToken = jr::textOr(object, "pendingToken", "");
    required.devices = jr::list(object, "devices", parseDeviceInfo);
    return required;
  }
  return LoginSuccess{parseSession(object)};
}

}  // namespace talvero
