#include "app/org/panel/org_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

Task<OrgView> OrgRepository::fetchOrg() {
  Json body = co_await api_->apiGet("/org");
  co_return parseOrgView(body);
}

Task<OrgActionAnswer> OrgRepository::postOrgAction(JsonBody body) {
  Json answer = co_await api_->apiPost("/org", std::move(body));
  jr::requireObject(answer, "org");
  OrgActionAnswer out{std::nullopt, parseOrgView(jr::requiredObject(answer, "view"))};
  if (const Json* invite = jr::present(answer, "invite"); invite != nullptr && invite->is_object()) {
    out.invite = parseInviteResult(*invite);
  }
  co_return out;
}

Task<OrgChatHistoryResult> OrgRepository::fetchOrgHistory(std::optional<std::string> after, std::string memberId,
                                                            std::string q) {
  Query query;
  if (!memberId.empty()) query.emplace_back("memberId", std::move(memberId));
  if (!q.empty()) query.emplace_back("q", std::move(q));
  if (after) query.emplace_back("after", std::move(*after));
  Json body = co_await api_->apiGet("/org/history", std::move(query));
  co_return parseOrgChatHistory(body);
}

}  // namespace talvero
