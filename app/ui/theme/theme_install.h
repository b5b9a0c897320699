// Puts the generated stylesheet on the screen and the brightness class on
// the toplevels.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

#include "app/ui/theme/palette.h"
#include "app/ui/theme/theme_controller.h"

namespace talvero {

// Loads appStylesheet() into the one application-priority provider of the
// default screen (once), and from then on gives every toplevel that GTK
// shows on its own (tooltips, menus) the brightness class of the window it
// belongs to. Parsing errors are returned (empty when it loaded cleanly).
std::vector<std::string> installAppTheme();

// The same for start-up: the base and light rules now, the dark rules only
// once a window turns dark (a light run never parses or holds them).
void installAppThemeLightFirst();

// Sets "theme-dark" or "theme-light" on the window (and removes the other).
void applyThemeClass(Gtk::Window& window, Brightness brightness);
// Every toplevel of the process, tooltips and popups included; toplevels
// shown later without a window of their own to follow take this brightness.
void applyThemeClassToToplevels(Brightness brightness);

// Follows the controller while the returned listener lives: every change
// sets the class on all toplevels.
ScopedListener bindThemeToToplevels(ThemeController& controller);

}  // namespace talvero
