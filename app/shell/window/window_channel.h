// The application's side of the window channel "talvero/window": commands to
// the runner (drags, resizes, minimise, maximise, close, focus) and the
// runner's "maximized" reports.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/core/async/task.h"
#include "channels/window_channel.h"
#include "engine/method_channel.h"

namespace talvero {

inline constexpr const char* kWindowChannel = channels::window::kName;

// GDK's edge numbers, as the runner reads them.
namespace windowEdge {
inline constexpr int left = channels::window::edge::west;
inline constexpr int right = channels::window::edge::east;
inline constexpr int bottomLeft = channels::window::edge::southWest;
inline constexpr int bottom = channels::window::edge::south;
inline constexpr int bottomRight = channels::window::edge::southEast;
}  // namespace windowEdge

// Invokes `name` without arguments; the answer and any error are ignored.
void windowCommand(const std::string& name);
// Invokes "resize" with the edge; errors are ignored.
void windowResize(int edge);

// Installs the handler of calls from the runner: "maximized" with a boolean
// reaches onMaximized while `alive` has not expired. Every call is answered
// with null. A later registration replaces this one.
void registerWindowHandler(LifetimeToken alive, std::function<void(bool maximized)> onMaximized);

// The handler's logic, for tests: answers the call and reports "maximized".
void onWindowMessage(const engine::MethodCall& call, engine::MethodResult result);

}  // namespace talvero
