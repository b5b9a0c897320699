// One answer of GET /org/history.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

struct OrgChatEntry {
  std::string title;
  std::optional<DateTime> at;
  std::string memberName;
  std::string accountLabel;
  std::optional<std::string> openSub;  // none: the chat cannot be opened
  std::string path;                    // the chat's path inside the service
};

struct HistoryMember {
  std::string id;
  std::string name;
  std::int64_t chats = 0;
};

struct OrgChatHistoryResult {
  std::vector<OrgChatEntry> chats;
  std::optional<std::string> next;  // cursor of the following page
  std::vector<HistoryMember> members;
};

OrgChatEntry parseOrgChatEntry(const nlohmann::json& json);
HistoryMember parseHistoryMember(const nlohmann::json& json);
// Throws TypeError for an answer that is not an object, a "next" that is not
// a string, or lists that are not lists.
OrgChatHistoryResult parseOrgChatHistory(const nlohmann::json& json);

}  // namespace talvero
