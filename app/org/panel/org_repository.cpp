/*
 * Sends the organisation requests through the API client, giving it a parser with each one so that
 * callers await typed records instead of raw JSON.
 */
#include "app/org/panel/org_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

namespace {

// An action's answer, parsed on the client's worker.
OrgActionAnswer actionAnswer(const Json& answer) {
  jr::requireObject(answer, "org");
  OrgActionAnswer out{std::nullopt, parseOrgView(jr::requiredObject(answer, "view"))};
  // Unlike "view", a missing or non-object "invite" does not throw: the field stays empty and the
  // answer still carries the view.
  if (const Json* invite = jr::present(answer, "invite"); invite != nullptr && invite->is_object()) {
    out.invite = parseInviteResult(*invite);
  }
  return out;
}

}  // namespace

Task<OrgView> OrgRepository::fetchOrg() {
  ApiClient::Parser<OrgView> parse = parseOrgView;
  co_return co_await api_->apiGetParsed("/org", {}, std::move(parse));
}

Task<OrgActionAnswer> OrgRepository::postOrgAction(JsonBody body) {
  ApiClient::Parser<OrgActionAnswer> parse = actionAnswer;
  co_return co_await api_->apiPostParsed("/org", std::move(body), std::move(parse));
}

Task<OrgChatHistoryResult> OrgRepository::fetchOrgHistory(std::optional<std::string> after, std::string memberId,
                                                            std::string q) {
  Query query;
  if (!memberId.empty()) query.emplace_back("memberId", std::move(memberId));
  if (!q.empty()) query.emplace_back("q", std::move(q));
  // Given but empty, "after" is still sent, whereas the two filters above are dropped when empty.
  if (after) query.emplace_back("after", std::move(*after));
  ApiClient::Parser<OrgChatHistoryResult> parse = parseOrgChatHistory;
  co_return co_await api_->apiGetParsed("/org/history", std::move(query), std::move(parse));
}

}  // namespace talvero
