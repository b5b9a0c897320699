// The service tabs' rule in the web process: the rule is the tab's cookie
// domain, and the main frame may only request what the tab keeps.
#include "app/services/browser/navigation_policy.h"
#include "engine/webext/page_guard.h"

namespace talvero::webext {

bool mainFrameRequestAllowed(const char* rule, const char* uri) {
  return mainFrameMayRequest(ServiceHosts::fromCookieDomain(rule), uri);
}

}  // namespace talvero::webext
