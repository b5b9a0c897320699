#pragma once
// The answers of the login calls.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"
#include "app/core/records/records_texts.h"

namespace talvero {

// Keeps no fields; its parser only checks the shape of the user object.
struct SessionUser {};

struct Session {
  std::string accessToken;
  SessionUser user;
};

// A device bound to the account.
struct DeviceInfo {
  std::string id;
  std::string label = records_texts::kUnknownDevice;
  std::optional<DateTime> lastSeen;
};

struct LoginSuccess {
  Session session;
};

struct DeviceSlotRequired {
  std::string pendingToken;
  std::vector<DeviceInfo> devices;
};

using LoginResult = std::variant<LoginSuccess, DeviceSlotRequired>;

// Each throws TypeError when a key has a value its rule does not accept.
SessionUser parseSessionUser(const nlohmann::json& object);
Session parseSession(const nlohmann::json& object);
DeviceInfo parseDeviceInfo(const nlohmann::json& object);

// DeviceSlotRequired when "needDeviceSlot" is exactly true, else
// LoginSuccess with parseSession of the same object.
LoginResult parseLoginResult(const nlohmann::json& object);

}  // namespace talvero
