/*
 * Reads a chat history answer from the top down: parseOrgChatHistory checks the root, then hands
 * parseOrgChatEntry and parseHistoryMember to jr::records for the two lists.
 */
#include "app/org/panel/org_history_records.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

OrgChatEntry parseOrgChatEntry(const nlohmann::json& j) {
  OrgChatEntry entry;
  entry.title = jr::textOr(j, "title", "");
  entry.at = jr::date(j, "at");
  entry.memberName = jr::textOr(j, "memberName", "");
  entry.accountLabel = jr::textOr(j, "accountLabel", "");
  // No fallback text here: an absent value must stay distinct from an empty one.
  entry.openSub = jr::optionalText(j, "openSub");
  entry.path = jr::textOr(j, "path", "");
  return entry;
}

HistoryMember parseHistoryMember(const nlohmann::json& j) {
  return HistoryMember{jr::textOr(j, "id", ""), jr::textOr(j, "name", ""), jr::integer(j, "chats", 0)};
}

OrgChatHistoryResult parseOrgChatHistory(const nlohmann::json& j) {
  // Comes first because the reads below look up keys.
  jr::requireObject(j, "org/history");
  OrgChatHistoryResult result;
  result.chats = jr::records(j, "chats", parseOrgChatEntry);
  result.next = jr::optionalText(j, "next");
  result.members = jr::records(j, "members", parseHistoryMember);
  return result;
}

}  // namespace talvero
