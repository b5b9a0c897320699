/*
 * Decides what a request to open, close or switch tabs comes to, and leaves the list changes to
 * TabModel. Opening takes two steps: startOpen reports an existing tab or one to confirm, then
 * openService works out the placement afresh and applies it. Once leaving is set it stays set, and
 * openService and newTab refuse.
 */
#include "app/services/browser/browser_view_model.h"

#include "app/services/browser/web_address.h"

namespace talvero {

BrowserViewModel::BrowserViewModel(const Subscription& subscription, const Workspace& workspace) {
  model_.openTab(subscription, workspace, nullptr);
}

bool BrowserViewModel::startLeaving() {
  if (leaving_) return false;
  leaving_ = true;
  return true;
}

bool BrowserViewModel::selectTab(const TabPtr& tab) {
  if (!model_.contains(tab) || tab == model_.current()) return false;
  model_.selectTab(tab);
  return true;
}

bool BrowserViewModel::newTab() {
  if (leaving_) return false;
  model_.newTab();
  return true;
}

bool BrowserViewModel::cycleTab(int delta) {
  if (model_.tabs().size() <= 1) return false;
  model_.cycleTab(delta);
  return true;
}

void BrowserViewModel::reorderTabs(int oldIndex, int newIndex) { model_.reorderTabs(oldIndex, newIndex); }

BrowserViewModel::OpenStart BrowserViewModel::startOpen(const Subscription& subscription,
                                                        const Workspace& workspace) const {
  // Looks for the subscription itself first; placeTab would also match another subscription's tab
  // with the same key. A full strip is not reported here but by openService.
  if (TabPtr existing = model_.findTab(subscription.id)) return {existing, nullptr};
  return {nullptr, model_.placeTab(subscription, workspace).tabToReplace};
}

BrowserViewModel::Opened BrowserViewModel::openService(const TabPtr& requesting, const Subscription& subscription,
                                                       const Workspace& workspace, const TabPtr& confirmed) {
  if (leaving_) return Opened::dropped;
  TabPlacement placement = model_.placeTab(subscription, workspace);
  // The strip may have changed since the user was asked, so only the very tab that was confirmed
  // may be replaced.
  if (placement.tabToReplace && placement.tabToReplace != confirmed) return Opened::dropped;
  if (placement.tooMany) return Opened::tooMany;
  TabPtr target = placement.tabToReplace;
  // A tab that must be replaced comes before the requesting one, which then stays in the strip
  // until requestingTabGoes lets it go.
  if (!target && model_.contains(requesting)) target = requesting;
  // Uses the placement's workspace, which may be the pinned variant rather than the one passed in.
  model_.openTab(subscription, placement.workspace, target);
  return target && target == requesting ? Opened::inRequesting : Opened::opened;
}

bool BrowserViewModel::requestingTabGoes(const TabPtr& requesting) const {
  return requesting && model_.contains(requesting) && requesting->empty() && model_.tabs().size() > 1;
}

BrowserViewModel::Closing BrowserViewModel::closing(const TabPtr& tab) const {
  if (!model_.contains(tab)) return Closing::none;
  return model_.tabs().size() == 1 ? Closing::leave : Closing::close;
}

std::optional<engine::WebCookie> BrowserViewModel::closeTab(TabPtr tab) {
  if (closing(tab) != Closing::close) return std::nullopt;
  model_.removeTab(tab);
  // The tab has left the model, but the by-value pointer keeps it alive to be read here.
  if (!tab->workspace || isWorkspaceLink(*tab->workspace)) return std::nullopt;
  auto address = parseWebAddress(tab->workspace->url);
  if (!address) return std::nullopt;
  engine::WebCookie cookie;
  cookie.uri = address->scheme + "://" + address->host + "/";
  cookie.name = tab->workspace->choiceCookie;
  cookie.domain = tab->workspace->cookieDomain;
  return cookie;
}

std::optional<std::string> BrowserViewModel::addressInTab(const BrowserTab& tab, const Workspace& workspace,
                                                          const std::string& path) {
  if (!tab.workspace) return std::nullopt;
  if (tab.workspace->viaPinnedUrl) {
    // The pinned address comes from the caller's workspace, as pinnedVariant does not copy it into
    // the tab's. The path is appended, not resolved, so a path within the pinned address is kept.
    if (workspace.pinnedUrl) return *workspace.pinnedUrl + path;
    return std::nullopt;
  }
  if (isWorkspaceLink(*tab.workspace)) return std::nullopt;
  if (auto resolved = resolveWebAddress(tab.workspace->url, path)) return resolved->text;
  return std::nullopt;
}

}  // namespace talvero
