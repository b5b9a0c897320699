// Paging of the organisation's chat history: the cursor, the query of the
// last fresh load, the member filter and the newest-load-wins rule.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/org/panel/org_history_records.h"
#include "app/org/panel/org_repository.h"

namespace talvero {

struct OrgHistoryRequest {
  std::uint64_t generation = 0;
  bool more = false;
  std::optional<std::string> after;
  std::string memberId;
  std::string q;
};

class OrgHistoryPaging {
 public:
  // Starts a load: a fresh one takes the search field's text (trimmed) as the
  // query; a load for more keeps the query of the last fresh load and asks
  // after the cursor. Sets loading and clears the error.
  OrgHistoryRequest begin(bool more, const std::string& searchText);
  // Applies the outcome of `request` unless a newer load was started (then
  // false). A failed fresh load sets the error; a failed load for more keeps
  // the list and returns its text through moreFailure().
  bool applyAnswer(const OrgHistoryRequest& request, OrgChatHistoryResult result);
  bool applyFailure(const OrgHistoryRequest& request, std::exception_ptr error);

  // Selecting a member's chip, or deselecting the selected one (empty id).
  void setMemberFilter(std::string memberId) { memberFilter_ = std::move(memberId); }
  // The chip of a member: tap selects it, or deselects it when selected.
  void toggleMember(const std::string& memberId);

  const std::string& memberFilter() const { return memberFilter_; }
  const std::string& query() const { return query_; }
  const std::vector<OrgChatEntry>& chats() const { return chats_; }
  const std::vector<HistoryMember>& members() const { return members_; }  // most chats first
  const std::optional<std::string>& next() const { return next_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }
  // The snack of the last failed load for more (cleared by the next begin()).
  const std::optional<std::string>& moreFailure() const { return moreFailure_; }
  bool hasMore() const { return next_.has_value(); }

 private:
  std::string memberFilter_;
  std::string query_;
  std::vector<OrgChatEntry> chats_;
  std::vector<HistoryMember> members_;
  std::optional<std::string> next_;
  bool loading_ = true;
  std::optional<std::string> error_;
  std::optional<std::string> moreFailure_;
  std::uint64_t requestGeneration_ = 0;
};

// begin(), the call, then the answer or the failure applied. Returns whether
// it was applied. Cancellation passes through.
Task<bool> loadOrgHistory(OrgRepository& repository, OrgHistoryPaging& paging, bool more, std::string searchText);
// The call of a load that begin() started, then its outcome applied; with
// `alive`, nothing is touched once it has ended.
Task<bool> finishOrgHistoryLoad(OrgRepository repository, OrgHistoryPaging& paging, OrgHistoryRequest request,
                                std::optional<LifetimeToken> alive = std::nullopt);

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
