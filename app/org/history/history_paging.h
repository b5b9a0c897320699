// Paging of the organisation's chat history: the cursor, the query of the
// last fresh load and the member filter.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/org/panel/org_history_records.h"

namespace talvero {

// What one load asks: the cursor (a load for more), the member filter and the query.
struct OrgHistoryRequest {
  bool more = false;
  std::optional<std::string> after;
  std::string memberId;
  std::string q;
};

// What the history shows: the chats, the members, the cursor, the query of
// the last fresh load and the member filter. The screen's view model runs
// the loads and decides which answer lands.
class OrgHistoryPaging {
 public:
  // The request of a load: a fresh one takes the search field's text
  // (trimmed) as the query; a load for more keeps the query of the last
  // fresh load and asks after the cursor.
  OrgHistoryRequest request(bool more, const std::string& searchText);
  // Takes the answer of `request`: a load for more adds its chats to the list.
  void take(const OrgHistoryRequest& request, OrgChatHistoryResult result);

  // Selecting a member's chip, or deselecting the selected one (empty id).
  void setMemberFilter(std::string memberId) { memberFilter_ = std::move(memberId); }
  // The chip of a member: tap selects it, or deselects it when selected.
  void toggleMember(const std::string& memberId);

  const std::string& memberFilter() const { return memberFilter_; }
  const std::string& query() const { return query_; }
  const std::vector<OrgChatEntry>& chats() const { return chats_; }
  const std::vector<HistoryMember>& members() const { return members_; }  // most chats first
  const std::optional<std::string>& next() const { return next_; }
  bool hasMore() const { return next_.has_value(); }

 private:
  std::string memberFilter_;
  std::string query_;
  std::vector<OrgChatEntry> chats_;
  std::vector<HistoryMember> members_;
  std::optional<std::string> next_;
};

// The chat row's second line.
std::string chatRowLine(const OrgChatEntry& entry);
// The members that get a chip (a non-empty id), in members order.
std::vector<HistoryMember> chipMembers(const std::vector<HistoryMember>& members);
std::string chipLabel(const HistoryMember& member);

// Where a chat opens: none without an openSub; the path only when it is a
// conversation path ("/c/" and 36 hex digits or dashes), else "/".
struct OrgChatTarget {
  std::string subscriptionId;
  std::string path;
  bool operator==(const OrgChatTarget&) const = default;
};
std::optional<OrgChatTarget> orgChatTarget(const OrgChatEntry& entry);

}  // namespace talvero
