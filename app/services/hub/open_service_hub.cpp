/*
 * Holds the state of opening services: the pending request, whether the services layer is shown,
 * and the tabs last published. openService either stores a new request or, while one is pending
 * and a browser is attached, hands the service to that browser. Fields are set before
 * notifyListeners runs, because a listener may read the hub or call back into it.
 */
#include "app/services/hub/open_service_hub.h"

#include <string_view>

namespace talvero {

bool operator==(const OpenTabSummary& a, const OpenTabSummary& b) {
  return a.subscriptionId == b.subscriptionId && a.name == b.name && a.current == b.current &&
         a.product.id == b.product.id;
}

bool OpenServiceHub::openService(const Subscription& subscription, const Workspace& workspace,
                                 const std::optional<std::string>& path) {
  // Any other path is dropped, not refused: the service still opens, without it.
  std::optional<std::string> used = isConversationPath(path) ? path : std::nullopt;
  if (pendingRequest_ && attachedBrowser_) {
    servicesShown_ = true;
    notifyListeners();
    // A listener may have detached the browser.
    if (attachedBrowser_) attachedBrowser_->openInBrowser(subscription, workspace, used);
    return true;
  }
  pendingRequest_ = OpenRequest{used ? workspaceWithPath(workspace, used) : workspace, subscription};
  // A new id makes a late end of an older request harmless: once request 2 is stored,
  // endRequest(1) does nothing.
  ++requestId_;
  servicesShown_ = true;
  openTabs_.clear();
  notifyListeners();
  return true;
}

void OpenServiceHub::showServices() {
  if (!pendingRequest_ || servicesShown_) return;
  servicesShown_ = true;
  notifyListeners();
}

void OpenServiceHub::showPanel() {
  if (!servicesShown_) return;
  servicesShown_ = false;
  notifyListeners();
}

void OpenServiceHub::showPanelSection(std::optional<PanelSection> section) {
  showPanel();
  // Runs even when the panel was already in front and showPanel returned early.
  if (section && onPanelSection) onPanelSection(*section);
}

// Tells no listener; endRequest notifies after calling it. requestId_ is kept, so ids are not
// reused.
void OpenServiceHub::clearRequest() {
  pendingRequest_.reset();
  servicesShown_ = false;
  openTabs_.clear();
}

void OpenServiceHub::endRequest(int id) {
  if (id != requestId_ || !(pendingRequest_ || servicesShown_)) return;
  clearRequest();
  notifyListeners();
}

void OpenServiceHub::detachBrowser(OpenServiceBrowser* browser) {
  // A late detach by an old browser must not drop the one attached since.
  if (attachedBrowser_ == browser) attachedBrowser_ = nullptr;
}

void OpenServiceHub::publishOpenTabs(const std::vector<OpenTabSummary>& summaries) {
  // Products compare by id alone, so a change in their other fields is not published.
  if (summaries == openTabs_) return;
  openTabs_ = summaries;
  notifyListeners();
}

bool isConversationPath(const std::optional<std::string>& path) {
  // ^/c/[0-9a-fA-F-]{36}$ over the whole text: a trailing line break or a
  // query suffix does not match.
  if (!path) return false;
  std::string_view p = *path;
  // 39 is the 3 characters of "/c/" plus 36.
  if (p.size() != 39 || p.substr(0, 3) != "/c/") return false;
  for (char c : p.substr(3)) {
    bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

Workspace workspaceWithPath(const Workspace& workspace, const std::optional<std::string>& path) {
  if (!workspace.pinnedUrl || !isConversationPath(path)) return workspace;
  // Only the fields below are set; the others keep their defaults instead of the source's values.
  Workspace pinned;
  pinned.url = *workspace.pinnedUrl + *path;
  pinned.cookieDomain = workspace.cookieDomain;
  pinned.choiceCookie = workspace.choiceCookie;
  pinned.viaPinnedUrl = true;
  return pinned;
}

}  // namespace talvero
