// The phone's app bar over the section.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/shell/panel/shell_chrome_item.h"

namespace talvero {

struct AppBarActions {
  std::function<void()> back;  // a secondary section is selected: back to the first
  std::function<void()> menu;
};

// The phone app bar: on a secondary section the back button and its label,
// else the menu button (with a dot when something is pending) and the label.
Gtk::Widget* buildPhoneAppBar(const ChromeState& state, const AppBarActions& actions);

}  // namespace talvero
