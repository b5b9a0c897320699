// The window channel between the application and the runner: its name, its
// methods and their arguments. Shared by both sides.
//
// Application to runner, every call answered with success and null:
//   "drag", "resizeTop", "toggle", "minimize", "close", "focus": no argument;
//   "resize": an integer GDK window edge, 0 to 7 (any other value is ignored).
// Runner to application, not awaited:
//   "maximized": a boolean, true when the window is now maximised.
#pragma once

namespace talvero::channels::window {

inline constexpr const char* kName = "talvero/window";

inline constexpr const char* kDrag = "drag";
inline constexpr const char* kResizeTop = "resizeTop";
inline constexpr const char* kResize = "resize";
inline constexpr const char* kToggle = "toggle";
inline constexpr const char* kMinimize = "minimize";
inline constexpr const char* kClose = "close";
inline constexpr const char* kFocus = "focus";

inline constexpr const char* kMaximized = "maximized";

// The argument of "resize": GDK's own edge numbers.
namespace edge {
inline constexpr int northWest = 0;
inline constexpr int north = 1;
inline constexpr int northEast = 2;
inline constexpr int west = 3;
inline constexpr int east = 4;
inline constexpr int southWest = 5;
inline constexpr int south = 6;
inline constexpr int southEast = 7;
inline constexpr bool valid(long long value) { return value >= northWest && value <= southEast; }
}  // namespace edge

}  // namespace talvero::channels::window
