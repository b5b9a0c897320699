// What a feature's page asks of the shell that shows it. The shell implements
// it (app/shell/root/in_app_navigator.cpp); a feature includes only this
// header, never the shell's.
#pragma once

#include <gtkmm.h>

#include "app/ui/nav/in_app_navigator.h"

namespace talvero {

// The navigator of the modal host that encloses a widget. Outside a modal
// host the navigator is already gone (the call does nothing).
InAppNavigator inAppNavigator(const Gtk::Widget& context);

}  // namespace talvero
