// The interface's side of openServiceInApp: the modal host that encloses a
// page lends its snack bar and its return to the first route.
#pragma once

#include <gtkmm.h>

#include "app/services/hub/open_service_in_app.h"

namespace talvero {

// Outside a modal host the navigator is already gone (the call does nothing).
InAppNavigator inAppNavigator(const Gtk::Widget& context);

}  // namespace talvero
