// The stack of the tabs' views, one per tab in view order: a tab's view is
// added when the tab appears and never re-parented, and goes after the frame
// once its tab has left (its status goes with it).
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <functional>
#include <map>

#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/services/browser/browser_tabs.h"
#include "app/services/browser/service_tab_view.h"

namespace talvero {

class TabViews : public Gtk::Stack {
 public:
  // makeView: the view of a new tab (managed); onStatus: a tab's status
  // changed.
  TabViews(std::function<Gtk::Widget*(const TabPtr&)> makeView, std::function<void()> onStatus);

  // Adds the views of new tabs, lets those of gone tabs go and shows the
  // current tab's.
  void sync(const TabModel& model);
  ServiceTabView* tabView(const TabPtr& tab) const;
  // The page goes: every tab's status is disposed and no longer listened to.
  void disposeAll(const std::vector<TabPtr>& tabs);

 private:
  void addView(const TabPtr& tab);
  void disposeTab(const TabPtr& tab);

  std::function<Gtk::Widget*(const TabPtr&)> makeView_;
  std::function<void()> onStatus_;
  std::map<std::int64_t, Gtk::Widget*> viewWidgets_;  // by view key
  std::map<std::int64_t, TabPtr> viewTabs_;
  std::map<std::int64_t, ServiceTabView*> serviceViews_;
  std::map<std::int64_t, ScopedListener> statusListeners_;
  Lifetime lifetime_;
};

}  // namespace talvero
