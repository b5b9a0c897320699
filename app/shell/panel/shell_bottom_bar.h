// The phone's floating bottom bar of the four main sections.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "app/shell/panel/shell_chrome_item.h"

namespace talvero {

// A bottom-bar item: a pill with the icon over the label.
class NavItem : public ChromeItem {
 public:
  NavItem(const Glib::ustring& label, IconCode icon, IconCode selectedIcon, bool selected, std::function<void()> onTap);
  bool selected() const { return selected_; }
  void setSelected(bool selected);
  Gtk::Widget& pill() { return pill_; }

 private:
  bool selected_;
  IconCode icon_, selectedIcon_;
  Gtk::Box pill_;
  Icon* glyph_ = nullptr;
  Gtk::Label* text_ = nullptr;
};

// The floating bar of the four main sections (phone); items as above.
Gtk::Widget* buildBottomBar(const ChromeState& state, const std::function<void(Section section)>& select,
                            std::vector<NavItem*>* items = nullptr);

}  // namespace talvero
