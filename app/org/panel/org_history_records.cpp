#include "app/org/panel/org_history_records.h"

#include "app/core/records/json_read.h"
#include "app/org/panel/org_records.h"

namespace talvero {

namespace jr = json_read;

OrgChatEntry parseOrgChatEntry(const nlohmann::json& j) {
  OrgChatEntry entry;
  entry.title = org_read::text(j, "title");
  entry.at = jr::date(j, "at");
  entry.memberName = org_read::text(j, "memberName");
  entry.accountLabel = org_read::text(j, "accountLabel");
  entry.openSub = jr::optionalText(j, "openSub");
  entry.path = org_read::text(j, "path");
  return entry;
}

HistoryMember parseHistoryMember(const nlohmann::json& j) {
  return HistoryMember{org_read::text(j, "id"), org_read::text(j, "name"), jr::integer(j, "chats", 0)};
}

OrgChatHistoryResult parseOrgChatHistory(const nlohmann::json& j) {
  jr::requireObject(j, "org/history");
  OrgChatHistoryResult result;
  result.chats = org_read::records(j, "chats", parseOrgChatEntry);
  result.next = jr::optionalText(j, "next");
  result.members = org_read::records(j, "members", parseHistoryMember);
  return result;
}

}  // namespace talvero
