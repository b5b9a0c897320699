/*
 * Keeps a page's tabs in two lists, the strip and the view order, plus a pointer to the current
 * one; tabs are matched by pointer, not by content. Opening, adding and removing a tab change both
 * lists together, while reordering touches the strip alone. placeTab only proposes where a service
 * goes, and openTab carries it out. The key functions hold no state: browserKeyAction maps a press
 * to an action, asking keyScript how to read letter keys.
 */
#include "app/services/browser/browser_tabs.h"

#include <algorithm>
#include <atomic>

#include <glib.h>

#include "app/services/browser/browser_texts.h"
#include "app/services/browser/web_address.h"

namespace talvero {

namespace {

// ".example.com" gives "example.com"; an empty or all-dots domain gives an empty string.
std::string withoutLeadingDots(const std::string& domain) {
  std::size_t start = domain.find_first_not_of('.');
  return start == std::string::npos ? std::string() : domain.substr(start);
}

// One counter serves the whole process and starts at 1, so a made tab never has BrowserTab's
// default key 0, and a replacement never reuses the key of the tab it replaces.
std::int64_t nextViewKey() {
  static std::atomic<std::int64_t> next{1};
  return next++;
}

}  // namespace

void TabStatus::setReady(bool ready) {
  if (ready_ == ready) return;
  ready_ = ready;
  // The value is stored before the listeners run, so they read the new one; after markDisposed it
  // still changes, but silently.
  if (!disposed_) notifyListeners();
}

void TabStatus::setProgress(double progress) {
  if (progress_ == progress) return;
  progress_ = progress;
  if (!disposed_) notifyListeners();
}

// With cookie domain ".example.com", host panel.example.com and path /api/workspace/7 match. The
// host must be equal; rfind at position 0 tests only the path's beginning.
bool isWorkspaceLink(const Workspace& workspace) {
  auto address = parseWebAddress(workspace.url);
  if (!address) return false;
  return address->host == "panel." + withoutLeadingDots(workspace.cookieDomain) &&
         address->path.rfind("/api/workspace/", 0) == 0;
}

// Services with the same choice cookie get the same key and so compete for one tab in placeTab;
// workspace links compete only within their own subscription.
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
  return tab.subscription ? subscriptionDisplayName(*tab.subscription) : browser_text::kNewTab;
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

// Without a tab of the same key the service needs a new slot, and so does its pinned variant,
// which can stay open beside the tab found. Only a service with no pinned address has to replace
// that tab; this leaves the count unchanged, so it is never too many. Empty tabs do not count:
// with six service tabs open, 6 < 6 fails and tooMany is set.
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

// The argument is read again after the strip has changed, so it must be the caller's own pointer,
// not a reference into the lists.
void TabModel::removeTab(const TabPtr& tab) {
  int index = indexOf(tab);
  if (index < 0) return;
  tabs_.erase(tabs_.begin() + index);
  std::erase(viewOrder_, tab);
  if (current_ == tab) {
    if (tabs_.empty()) {
      current_ = nullptr;
    } else {
      // Removing index 2 of three tabs leaves two, and min(2, 1) selects the new last one.
      current_ = tabs_[static_cast<std::size_t>(std::min<int>(index, static_cast<int>(tabs_.size()) - 1))];
    }
  }
}

void TabModel::cycleTab(int delta) {
  const int n = static_cast<int>(tabs_.size());
  if (n <= 1) return;
  int i = indexOf(current_);
  // The remainder of a negative number is negative in C++, hence the added n: from index 0 of 3
  // with delta -1, (-1 + 3) % 3 gives 2, the last tab.
  selectTab(tabs_[static_cast<std::size_t>(((i + delta) % n + n) % n)]);
}

void TabModel::reorderTabs(int oldIndex, int newIndex) {
  // newIndex is a gap counted before the tab is taken out, so a move to the right shifts by one:
  // in A B C, moving 0 to 2 inserts at 1 and gives B A C. A newIndex of n thus means the end.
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

bool within(unsigned value, unsigned first, unsigned last) { return value >= first && value <= last; }

}  // namespace

KeyScript keyScript(unsigned keyval) {
  // Unicode key values: the character decides.
  if (within(keyval, 0x1000100, 0x110ffff)) {
    // These key values are the code point plus 0x1000000: 0x1000641 is U+0641, an Arabic letter,
    // hence other.
    const gunichar c = keyval - 0x1000000;
    if (!g_unichar_isalpha(c)) return KeyScript::none;
    return g_unichar_get_script(c) == G_UNICODE_SCRIPT_LATIN ? KeyScript::latin : KeyScript::other;
  }
  if (within(keyval, 'a', 'z') || within(keyval, 'A', 'Z')) return KeyScript::latin;
  // Latin-1 letters (not the multiplication and division signs), Latin-2,
  // -3 and -4, and Latin-9's three.
  if ((within(keyval, 0xc0, 0xff) && keyval != 0xd7 && keyval != 0xf7) || within(keyval, 0x1a1, 0x3fe) ||
      within(keyval, 0x13bc, 0x13be)) {
    return KeyScript::latin;
  }
  // Letters of the legacy sets: Katakana, Arabic, Cyrillic, Greek, Hebrew,
  // Thai and Hangul.
  if (within(keyval, 0x4a6, 0x4dd) || within(keyval, 0x5c1, 0x5f2) || within(keyval, 0x6a1, 0x6ff) ||
      within(keyval, 0x7a1, 0x7f9) || within(keyval, 0xce0, 0xcfa) || within(keyval, 0xda1, 0xdf9) ||
      within(keyval, 0xea1, 0xefa)) {
    return KeyScript::other;
  }
  return KeyScript::none;
}

namespace {

// A letter key: by the letter it types on a Latin layout, so that every
// layout's own T, W and R are the shortcuts (an AZERTY Z or a Dvorak Y at
// the PC keyboard's W or T is not); by its place on the keyboard when the
// layout types another script's letter there (Persian: the T key types "ف").
bool isLetterKey(const KeyPress& key, unsigned letter, unsigned keycode) {
  switch (keyScript(key.keyval)) {
    // Caps Lock types capitals without Shift, so they are folded first: 'T' is 0x54, and adding 32
    // gives 0x74, kKeyT.
    case KeyScript::latin: return (within(key.keyval, 'A', 'Z') ? key.keyval + 32 : key.keyval) == letter;
    case KeyScript::other: return key.keycode == keycode;
    case KeyScript::none: return false;
  }
  return false;
}

}  // namespace

BrowserKey browserKeyAction(const KeyPress& key) {
  const bool ctrl = key.control && !key.alt && !key.meta;
  const bool tab = key.keyval == kKeyTab || key.keyval == kKeyIsoLeftTab || key.keycode == kCodeTab;
  if (ctrl && tab) return key.shift ? BrowserKey::previousTab : BrowserKey::nextTab;
  // Tab is handled above this check so that holding Ctrl+Tab keeps cycling; the other shortcuts
  // act once per press, or a held Ctrl+W would close tab after tab.
  if (key.repeat) return BrowserKey::none;
  if (ctrl && !key.shift) {
    if (isLetterKey(key, kKeyT, kCodeT)) return BrowserKey::newTab;
    if (isLetterKey(key, kKeyW, kCodeW)) return BrowserKey::closeTab;
    if (isLetterKey(key, kKeyR, kCodeR)) return BrowserKey::reload;
  }
  if ((key.keyval == kKeyF5 || key.keycode == kCodeF5) && !key.control && !key.alt && !key.meta && !key.shift) {
    return BrowserKey::reload;
  }
  return BrowserKey::none;
}

}  // namespace talvero
