#include "app/services/browser/browser_tabs.h"

#include <algorithm>
#include <atomic>

#include "app/services/browser/web_address.h"

namespace talvero {

namespace {

std::string withoutLeadingDots(const std::string& domain) {
  std::size_t start = domain.find_first_not_of('.');
  return start == std::string::npos ? std::string() : domain.substr(start);
}

std::int64_t nextViewKey() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}

}  // namespace

void TabStatus::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  if (!disposed_) notifyListeners();
}

void TabStatus::setProgress(double progress) {
  if (progress_ == progress) return;
  progress_ = progress;
  if (!disposed_) notifyListeners();
}

bool isWorkspaceLink(const Workspace& workspace) {
  auto address = parseWebAddress(workspace.url);
  if (!address) return false;
  return address->host == "panel." + withoutLeadingDots(workspace.cookieDomain) &&
         address->path.rfind("/api/workspace/", 0) == 0;
}

std::string tabKey(const Subscription& subscription, const Workspace& workspace) {
  return isWorkspaceLink(workspace) ? "sub:" + subscription.id : "ck:" + workspace.choiceCookie;
}

std::optional<Workspace> pinnedVariant(const Workspace& workspace) {
  if (!workspace.pinnedUrl) return std::nullopt;
  Workspace variant;
  variant.url = *workspace.pinnedUrl;
  variant.cookieDomain = workspace.cookieDomain;
  variant.choiceCookie = workspace.choiceCookie;
  variant.viaPinnedUrl = true;
  return variant;
}

std::string tabTitle(const BrowserTab& tab) {
  return tab.subscription ? subscriptionDisplayName(*tab.subscription) : "تب جدید";
}

TabPtr TabModel::makeTab(std::optional<Subscription> subscription, std::optional<Workspace> workspace) {
  auto tab = std::make_shared<BrowserTab>();
  tab->subscription = std::move(subscription);
  tab->workspace = std::move(workspace);
  tab->viewKey = nextViewKey();
  tab->status = std::make_shared<TabStatus>();
  return tab;
}

bool TabModel::contains(const TabPtr& tab) const { return indexOf(tab) >= 0; }

int TabModel::indexOf(const TabPtr& tab) const {
  auto it = std::find(tabs_.begin(), tabs_.end(), tab);
  return tab && it != tabs_.end() ? static_cast<int>(it - tabs_.begin()) : -1;
}

int TabModel::serviceTabCount() const {
  return static_cast<int>(std::count_if(tabs_.begin(), tabs_.end(), [](const TabPtr& t) { return !t->empty(); }));
}

TabPtr TabModel::findTab(const std::string& subscriptionId) const {
  for (const auto& tab : tabs_) {
    if (tab->subscription && tab->subscription->id == subscriptionId) return tab;
  }
  return nullptr;
}

void TabModel::selectTab(const TabPtr& tab) {
  if (contains(tab) && tab != current_) current_ = tab;
}

TabPlacement TabModel::placeTab(const Subscription& subscription, const Workspace& workspace) const {
  const bool canOpenMore = serviceTabCount() < kMaxServiceTabs;
  const std::string key = tabKey(subscription, workspace);
  TabPtr found;
  for (const auto& tab : tabs_) {
    if (!tab->empty() && tabKey(*tab->subscription, *tab->workspace) == key) {
      found = tab;
      break;
    }
  }
  if (!found) return {workspace, nullptr, !canOpenMore};
  if (auto pinned = pinnedVariant(workspace)) return {*pinned, nullptr, !canOpenMore};
  return {workspace, found, false};
}

TabPtr TabModel::openTab(const Subscription& subscription, const Workspace& workspace, const TabPtr& target) {
  TabPtr tab = makeTab(subscription, workspace);
  int index = indexOf(target);
  if (index >= 0) {
    tabs_[static_cast<std::size_t>(index)] = tab;
    std::erase(viewOrder_, target);
  } else {
    tabs_.push_back(tab);
  }
  viewOrder_.push_back(tab);
  current_ = tab;
  return tab;
}

void TabModel::newTab() {
  for (const auto& tab : tabs_) {
    if (tab->empty()) {
      selectTab(tab);
      return;
    }
  }
  TabPtr tab = makeTab(std::nullopt, std::nullopt);
  tabs_.push_back(tab);
  viewOrder_.push_back(tab);
  current_ = tab;
}

void TabModel::removeTab(const TabPtr& tab) {
  int index = indexOf(tab);
  if (index < 0) return;
  tabs_.erase(tabs_.begin() + index);
  std::erase(viewOrder_, tab);
  if (current_ == tab) {
    if (tabs_.empty()) {
      current_ = nullptr;
    } else {
      current_ = tabs_[static_cast<std::size_t>(std::min<int>(index, static_cast<int>(tabs_.size()) - 1))];
    }
  }
}

void TabModel::cycleTab(int delta) {
  const int n = static_cast<int>(tabs_.size());
  if (n <= 1) return;
  int i = indexOf(current_);
  selectTab(tabs_[static_cast<std::size_t>(((i + delta) % n + n) % n)]);
}

void TabModel::reorderTabs(int oldIndex, int newIndex) {
  if (oldIndex < newIndex) newIndex -= 1;
  const int n = static_cast<int>(tabs_.size());
  if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || oldIndex >= n || newIndex >= n) return;
  TabPtr moved = tabs_[static_cast<std::size_t>(oldIndex)];
  tabs_.erase(tabs_.begin() + oldIndex);
  tabs_.insert(tabs_.begin() + newIndex, moved);
}

namespace {

// GDK key values and the hardware codes of the same keys on a PC keyboard.
constexpr unsigned kKeyT = 0x074, kKeyW = 0x077, kKeyR = 0x072, kKeyTab = 0xff09, kKeyIsoLeftTab = 0xfe20,
                   kKeyF5 = 0xffc2;
constexpr unsigned kCodeT = 28, kCodeW = 25, kCodeR = 27, kCodeTab = 23, kCodeF5 = 71;

bool isKey(const KeyPress& key, unsigned keyval, unsigned keycode) {
  unsigned lower = key.keyval >= 'A' && key.keyval <= 'Z' ? key.keyval + 32 : key.keyval;
  return lower == keyval || key.keycode == keycode;
}

}  // namespace

BrowserKey browserKeyAction(const KeyPress& key) {
  const bool ctrl = key.control && !key.alt && !key.meta;
  const bool tab = key.keyval == kKeyTab || key.keyval == kKeyIsoLeftTab || key.keycode == kCodeTab;
  if (ctrl && tab) return key.shift ? BrowserKey::previousTab : BrowserKey::nextTab;
  if (key.repeat) return BrowserKey::none;
  if (ctrl && !key.shift) {
    if (isKey(key, kKeyT, kCodeT)) return BrowserKey::newTab;
    if (isKey(key, kKeyW, kCodeW)) return BrowserKey::closeTab;
    if (isKey(key, kKeyR, kCodeR)) return BrowserKey::reload;
  }
  if ((key.keyval == kKeyF5 || key.keycode == kCodeF5) && !key.control && !key.alt && !key.meta && !key.shift) {
    return BrowserKey::reload;
  }
  return BrowserKey::none;
}

}  // namespace talvero
