#include "app/org/history/history_paging.h"

#include <algorithm>

#include "app/core/api/api_client.h"
#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/history/history_texts.h"
#include "app/services/hub/open_service_hub.h"

namespace talvero {

namespace t = history_texts;

OrgHistoryRequest OrgHistoryPaging::begin(bool more, const std::string& searchText) {
  if (!more) query_ = json_read::trim(searchText);
  loading_ = true;
  error_.reset();
  moreFailure_.reset();
  return OrgHistoryRequest{++requestGeneration_, more, more ? next_ : std::nullopt, memberFilter_, query_};
}

bool OrgHistoryPaging::applyAnswer(const OrgHistoryRequest& request, OrgChatHistoryResult result) {
  if (request.generation != requestGeneration_) return false;
  loading_ = false;
  error_.reset();
  if (request.more) {
    chats_.insert(chats_.end(), std::make_move_iterator(result.chats.begin()), std::make_move_iterator(result.chats.end()));
  } else {
    chats_ = std::move(result.chats);
  }
  members_ = std::move(result.members);
  std::stable_sort(members_.begin(), members_.end(),
                   [](const HistoryMember& a, const HistoryMember& b) { return a.chats > b.chats; });
  next_ = std::move(result.next);
  return true;
}

bool OrgHistoryPaging::applyFailure(const OrgHistoryRequest& request, std::exception_ptr error) {
  if (request.generation != requestGeneration_) return false;
  loading_ = false;
  std::string text = failureText(error, t::kLoadFailed);
  if (request.more) {
    moreFailure_ = std::move(text);
  } else {
    error_ = std::move(text);
  }
  return true;
}

void OrgHistoryPaging::toggleMember(const std::string& memberId) {
  memberFilter_ = memberFilter_ == memberId ? std::string() : memberId;
}

Task<bool> finishOrgHistoryLoad(OrgRepository repository, OrgHistoryPaging& paging, OrgHistoryRequest request,
                                std::optional<LifetimeToken> alive) {
  std::exception_ptr failure;
  OrgChatHistoryResult result;
  try {
    result = co_await repository.fetchOrgHistory(request.after, request.memberId, request.q);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  if (alive && !alive->alive()) co_return false;
  if (failure) co_return paging.applyFailure(request, failure);
  co_return paging.applyAnswer(request, std::move(result));
}

Task<bool> loadOrgHistory(OrgRepository& repository, OrgHistoryPaging& paging, bool more, std::string searchText) {
  co_return co_await finishOrgHistoryLoad(repository, paging, paging.begin(more, searchText));
}

std::string chatRowLine(const OrgChatEntry& entry) {
  std::string line = entry.memberName + t::kJoin + entry.accountLabel;
  if (entry.at) line += t::kJoin + formatJalaliDate(*entry.at);
  return line;
}

std::vector<HistoryMember> chipMembers(const std::vector<HistoryMember>& members) {
  std::vector<HistoryMember> out;
  for (const auto& m : members) {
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
