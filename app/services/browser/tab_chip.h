// A tab of the browser's strip. A tap, Space or Enter selects its tab, the
// middle button or its close button closes it, Left and Right move the focus
// to the neighbouring chips in reading order. For assistive technology it is
// a page tab named by the tab's title, selected while its tab is current.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/services/browser/browser_tabs.h"

namespace talvero {

struct TabChipActions {
  std::function<void()> select;
  std::function<void()> close;
  std::function<bool()> tapAllowed;
  // Moves the focus by step chips in reading order (+1 the next one).
  std::function<void(int step)> moveFocus;
};

class TabChip : public Gtk::EventBox {
 public:
  TabChip(const TabPtr& tab, int width, bool current, TabChipActions actions);

  TabPtr tab() const { return tab_.lock(); }
  bool current() const { return current_; }
  Gtk::Widget& closeButton() { return *close_; }
  // The leading ring or logo again, after the tab's status changed.
  void updateStatus();

  // The selected state as assistive technology reads it.
  static bool accessibleSelected(Gtk::Widget& widget);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_key_press_event(GdkEventKey* event) override;

 private:
  void setLeading();

  std::weak_ptr<BrowserTab> tab_;
  bool current_;
  bool hover_ = false;
  bool pressed_ = false;
  bool showsRing_ = false;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 6};
  Gtk::Widget* leading_ = nullptr;
  Gtk::Widget* close_ = nullptr;
  TabChipActions actions_;
};

// The close button's name: what it closes.
std::string closeTabName(const BrowserTab& tab);

}  // namespace talvero
