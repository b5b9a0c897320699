// The one generated stylesheet: the toolkit's look and the kit's classes for
// both brightnesses, each scoped under a class on the toplevel.
#pragma once

#include <string>

#include "app/ui/theme/palette.h"

namespace talvero {

// The class a toplevel carries for a brightness: "theme-light" / "theme-dark".
const char* themeClass(Brightness brightness);

// Rules of one brightness, scoped under its toplevel class; built from that
// brightness's palette values, whatever the current palette is.
std::string buildAppTheme(Brightness brightness);
std::string lightTheme();
std::string darkTheme();

// The class a toplevel carries while keyboard focus is shown (the window's
// focus-visible); the focus ring is drawn only under it.
inline constexpr const char* kFocusVisibleClass = "focus-visible";
// Width of the focus ring.
inline constexpr int kFocusRingPx = 2;

// Rules that carry no colour (font family, geometry, transitions).
std::string baseStylesheet();

// baseStylesheet + lightTheme + darkTheme.
std::string appStylesheet();

// Opacity steps (percent) of the generated "bg-<role>-a<step>" classes.
inline constexpr int kPaintAlphaSteps[] = {10, 12, 15, 20};

// Transition time and curve of the theme switch and of state changes.
inline constexpr int kThemeTransitionMs = 200;
inline constexpr const char* kThemeTransitionCurve = "linear";
// The phone bottom bar's items (pill fill and size, label colour) and the
// rail items' background.
inline constexpr int kNavItemTransitionMs = 240;
inline constexpr const char* kNavItemTransitionCurve = "cubic-bezier(0.215, 0.61, 0.355, 1)";  // ease-out cubic
inline constexpr int kRailItemTransitionMs = 160;

}  // namespace talvero
