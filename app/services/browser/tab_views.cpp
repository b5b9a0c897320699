/*
 * Keeps a stack of widgets in step with the tab model. The sync method builds a view for a tab key
 * it has not met, queues the views of tabs that have left, then shows the current tab's. The maps
 * share the tab's viewKey: addView fills them together, and disposeTab empties them together.
 */
#include "app/services/browser/tab_views.h"

#include <algorithm>
#include <string>

#include "app/services/browser/after_frame.h"

namespace talvero {

TabViews::TabViews(std::function<Gtk::Widget*(const TabPtr&)> makeView, std::function<void()> onStatus)
    : makeView_(std::move(makeView)), onStatus_(std::move(onStatus)) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
}

ServiceTabView* TabViews::tabView(const TabPtr& tab) const {
  auto it = tab ? serviceViews_.find(tab->viewKey) : serviceViews_.end();
  return it == serviceViews_.end() ? nullptr : it->second;
}

void TabViews::addView(const TabPtr& tab) {
  Gtk::Widget* widget = makeView_(tab);
  // Another kind of widget is stacked all the same but gets no entry here, so tabView returns null
  // for its tab.
  if (auto* view = dynamic_cast<ServiceTabView*>(widget)) serviceViews_[tab->viewKey] = view;
  viewWidgets_[tab->viewKey] = widget;
  viewTabs_[tab->viewKey] = tab;
  statusListeners_[tab->viewKey] = tab->status->listen([this] { onStatus_(); });
  add(*widget, std::to_string(tab->viewKey));
  widget->show_all();
}

void TabViews::disposeTab(const TabPtr& tab) {
  tab->status->markDisposed();
  viewTabs_.erase(tab->viewKey);
  statusListeners_.erase(tab->viewKey);
  serviceViews_.erase(tab->viewKey);
  auto it = viewWidgets_.find(tab->viewKey);
  if (it != viewWidgets_.end()) {
    // The pointer is copied out first, as erasing the entry invalidates the iterator.
    Gtk::Widget* widget = it->second;
    viewWidgets_.erase(it);
    remove(*widget);
    delete widget;
  }
}

void TabViews::sync(const TabModel& model) {
  for (const auto& tab : model.viewOrder()) {
    if (!viewWidgets_.count(tab->viewKey)) addView(tab);
  }
  // Gathered apart from the walk, since disposeTab erases from viewTabs_.
  std::vector<TabPtr> gone;
  for (const auto& [key, tab] : viewTabs_) {
    bool present = std::any_of(model.viewOrder().begin(), model.viewOrder().end(),
                               [&tab = tab](const TabPtr& t) { return t == tab; });
    if (!present) gone.push_back(tab);
  }
  for (const auto& tab : gone) {
    // After the frame, as the tab's own status goes with it.
    afterFrame(lifetime_.token(), [this, tab] { disposeTab(tab); });
  }
  // The child's name is the key in decimal, as given in addView: key 7 shows child "7".
  if (const auto& current = model.current()) set_visible_child(std::to_string(current->viewKey));
}

void TabViews::disposeAll(const std::vector<TabPtr>& tabs) {
  for (const auto& tab : tabs) tab->status->markDisposed();
  statusListeners_.clear();
}

}  // namespace talvero
