// The browser page's tabs: strip order, view order, placement of a new
// service and the key shortcuts, free of widgets.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/subscription.h"
#include "app/core/records/workspace.h"
#include "engine/plugins.h"

namespace talvero {

inline constexpr int kMaxServiceTabs = 6;

// Shared by a tab, its view, its chip and the page's bars.
class TabStatus : public ChangeNotifier {
 public:
  engine::WebView* controller = nullptr;  // the tab's web view, stored without a notification

  bool ready() const { return ready_; }
  double progress() const { return progress_; }
  bool disposed() const { return disposed_; }

  void setReady(bool ready);
  void setProgress(double progress);
  void markDisposed() { disposed_ = true; }

 private:
  bool ready_ = false;
  double progress_ = 0;
  bool disposed_ = false;
};

struct BrowserTab {
  std::optional<Subscription> subscription;  // none: an empty tab
  std::optional<Workspace> workspace;        // present exactly with a subscription
  std::int64_t viewKey = 0;
  std::shared_ptr<TabStatus> status;

  bool empty() const { return !subscription.has_value(); }
};
using TabPtr = std::shared_ptr<BrowserTab>;

bool isWorkspaceLink(const Workspace& workspace);
// "sub:<subscription id>" for a workspace link, else "ck:<choice cookie>".
std::string tabKey(const Subscription& subscription, const Workspace& workspace);
std::optional<Workspace> pinnedVariant(const Workspace& workspace);
std::string tabTitle(const BrowserTab& tab);

struct TabPlacement {
  Workspace workspace;
  TabPtr tabToReplace;
  bool tooMany = false;
};

// The tabs of one page. Every change is one step the page renders at once.
class TabModel {
 public:
  const std::vector<TabPtr>& tabs() const { return tabs_; }
  const std::vector<TabPtr>& viewOrder() const { return viewOrder_; }
  const TabPtr& current() const { return current_; }

  TabPtr makeTab(std::optional<Subscription> subscription, std::optional<Workspace> workspace);
  bool contains(const TabPtr& tab) const;
  int indexOf(const TabPtr& tab) const;  // -1 when absent
  int serviceTabCount() const;

  TabPtr findTab(const std::string& subscriptionId) const;
  void selectTab(const TabPtr& tab);
  TabPlacement placeTab(const Subscription& subscription, const Workspace& workspace) const;
  // The new tab takes target's place when target is in the strip (target
  // leaves viewOrder), else it is appended; it is appended to viewOrder and
  // becomes current.
  TabPtr openTab(const Subscription& subscription, const Workspace& workspace, const TabPtr& target);
  // Selects the first empty tab, else appends a new one.
  void newTab();
  // Removes the tab from both orders; when it was current the tab now at
  // its index (or the new last one) becomes current.
  void removeTab(const TabPtr& tab);
  void cycleTab(int delta);
  void reorderTabs(int oldIndex, int newIndex);

 private:
  std::vector<TabPtr> tabs_;
  std::vector<TabPtr> viewOrder_;
  TabPtr current_;
};

// The page's keyboard shortcuts.
enum class BrowserKey { none, newTab, closeTab, nextTab, previousTab, reload };

struct KeyPress {
  unsigned keyval = 0;     // GDK key value as typed (any layout)
  unsigned keycode = 0;    // the hardware key code (X11/evdev + 8)
  bool control = false;
  bool alt = false;
  bool meta = false;
  bool shift = false;
  bool repeat = false;     // held down
};

// What a key value types: a letter of the Latin script, a letter of another
// script, or anything else (a digit, a sign, a function key).
enum class KeyScript { latin, other, none };
KeyScript keyScript(unsigned keyval);

// Letter shortcuts follow the letter a Latin layout types, and the key's
// place on a PC keyboard where the layout types another script's letters.
BrowserKey browserKeyAction(const KeyPress& key);

}  // namespace talvero
