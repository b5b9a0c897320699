// The browser page's tab decisions over its TabModel: which tab a service
// opens in, what closing a tab comes to, where a service's link loads, and
// that the tabs stay as they are once the page is leaving. Free of widgets;
// the page renders each change.
#pragma once

#include <optional>
#include <string>

#include "app/services/browser/browser_tabs.h"
#include "engine/plugins.h"

namespace talvero {

class BrowserViewModel {
 public:
  // The page starts with the service it was opened for.
  BrowserViewModel(const Subscription& subscription, const Workspace& workspace);

  const TabModel& tabs() const { return model_; }
  bool leaving() const { return leaving_; }
  // Marks the page leaving; false when it already was.
  bool startLeaving();

  // Each returns whether the tabs changed (the page renders them again).
  bool selectTab(const TabPtr& tab);
  bool newTab();
  bool cycleTab(int delta);
  void reorderTabs(int oldIndex, int newIndex);

  // Opening a service: its tab when it has one (selected, nothing opens),
  // else the tab it would take the place of, which the user confirms first.
  struct OpenStart {
    TabPtr existing;
    TabPtr toConfirm;
  };
  OpenStart startOpen(const Subscription& subscription, const Workspace& workspace) const;
  enum class Opened {
    opened,
    inRequesting,  // in place of the empty tab that asked for it
    dropped,       // the tabs changed while the user confirmed, or the page is leaving
    tooMany,
  };
  // Opens the service once confirmed (the tab the user agreed to replace,
  // none when nothing was asked). requesting: the empty tab whose picker
  // asked, or none.
  Opened openService(const TabPtr& requesting, const Subscription& subscription, const Workspace& workspace,
                     const TabPtr& confirmed);
  // The empty tab that asked goes once its service is shown in another tab.
  bool requestingTabGoes(const TabPtr& requesting) const;

  // Closing a tab: nothing for a tab not in the strip; the last tab closes
  // the browser.
  enum class Closing { none, leave, close };
  Closing closing(const TabPtr& tab) const;
  // Removes the tab when closing() says close; the choice cookie its service
  // set (none for a workspace link, which sets none of its own).
  // By value: the caller's pointer may be an element of the tab list.
  std::optional<engine::WebCookie> closeTab(TabPtr tab);

  // Where a link into a service loads in the service's open tab: under its
  // pinned address, or resolved against the tab's own; none for a workspace
  // link or a path that resolves nowhere.
  static std::optional<std::string> addressInTab(const BrowserTab& tab, const Workspace& workspace,
                                                 const std::string& path);

 private:
  TabModel model_;
  bool leaving_ = false;
};

}  // namespace talvero
