// The organisation calls of the panel API: GET /org, POST /org and
// GET /org/history.
#pragma once

#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/org/panel/org_history_records.h"
#include "app/org/panel/org_records.h"

namespace talvero {

struct OrgActionAnswer {
  std::optional<InviteResult> invite;  // only for an "invite" that is an object
  OrgView view;
};

// Holds the API client and nothing else; each page makes its own.
class OrgRepository {
 public:
  explicit OrgRepository(ApiClient& api) : api_(&api) {}

  // GET /org. ApiError passes through; an answer of the wrong shape throws TypeError.
  Task<OrgView> fetchOrg();
  // POST /org with the body as written (key order kept). The answer must be
  // an object whose "view" is an object (else TypeError).
  Task<OrgActionAnswer> postOrgAction(JsonBody body);
  // GET /org/history with "memberId" (when not empty), "q" (when not empty)
  // and "after" (when given), in that order, each through the query encoder.
  Task<OrgChatHistoryResult> fetchOrgHistory(std::optional<std::string> after, std::string memberId, std::string q);

 private:
  ApiClient* api_;
};

}  // namespace talvero
