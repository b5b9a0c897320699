/*
 * Keeps the paging state of the chat history and turns its records into row and chip texts. A
 * request made before the fetch is handed back to take with its answer, and its more flag decides
 * between appending and replacing. The cursor moves only in take, so a failed load for more can be
 * repeated from the same place.
 */
#include "app/org/history/history_paging.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/history/history_texts.h"
#include "app/services/hub/open_service_hub.h"

namespace talvero {

namespace t = history_texts;

OrgHistoryRequest OrgHistoryPaging::request(bool more, const std::string& searchText) {
  if (!more) query_ = json_read::trim(searchText);
  return OrgHistoryRequest{more, more ? next_ : std::nullopt, memberFilter_, query_};
}

void OrgHistoryPaging::take(const OrgHistoryRequest& request, OrgChatHistoryResult result) {
  if (request.more) {
    chats_.insert(chats_.end(), std::make_move_iterator(result.chats.begin()), std::make_move_iterator(result.chats.end()));
  } else {
    chats_ = std::move(result.chats);
  }
  // Members are replaced even by a load for more. The stable sort keeps ties in the answer's
  // order: counts 3, 7, 3 become 7, 3, 3.
  members_ = std::move(result.members);
  std::stable_sort(members_.begin(), members_.end(),
                   [](const HistoryMember& a, const HistoryMember& b) { return a.chats > b.chats; });
  next_ = std::move(result.next);
}

void OrgHistoryPaging::toggleMember(const std::string& memberId) {
  memberFilter_ = memberFilter_ == memberId ? std::string() : memberId;
}

std::string chatRowLine(const OrgChatEntry& entry) {
  std::string line = entry.memberName + t::kJoin + entry.accountLabel;
  if (entry.at) line += t::kJoin + formatJalaliDate(*entry.at);
  return line;
}

std::vector<HistoryMember> chipMembers(const std::vector<HistoryMember>& members) {
  std::vector<HistoryMember> out;
  for (const auto& m : members) {
    // An empty id equals the value for no filter, so its chip would look selected whenever no
    // member is.
    if (!m.id.empty()) out.push_back(m);
  }
  return out;
}

std::string chipLabel(const HistoryMember& member) { return member.name + t::kJoin + toPersianDigits(member.chats); }

std::optional<OrgChatTarget> orgChatTarget(const OrgChatEntry& entry) {
  if (!entry.openSub) return std::nullopt;
  return OrgChatTarget{*entry.openSub, isConversationPath(entry.path) ? entry.path : std::string("/")};
}

}  // namespace talvero
