// The application's side of the window channel "talvero/window": commands to
// the runner (drags, resizes, minimise, maximise, close, focus) and the
// runner's "maximized" reports.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/method_channel.h"

namespace talvero {

inline constexpr const char* kWindowChannel = "talvero/window";

// GDK's edge numbers, as the runner reads them.
namespace windowEdge {
inline constexpr int left = 3;
inline constexpr int right = 4;
inline constexpr int bottomLeft = 5;
inline constexpr int bottom = 6;
inline constexpr int bottomRight = 7;
}  // namespace windowEdge

// Invokes `name` without arguments; the answer and any error are ignored.
void windowCommand(const std::string& name);
// Invokes "resize" with the edge; errors are ignored.
void windowResize(int edge);

// Installs the handler of calls from the runner: "maximized" with a boolean
// reaches onMaximized while `alive` has not expired. Every call is answered
// with null. A later registration replaces this one.
void registerWindowHandler(std::weak_ptr<void> alive, std::function<void(bool maximized)> onMaximized);

// The handler's logic, for tests: answers the call and reports "maximized".
void onWindowMessage(const engine::MethodCall& call, engine::MethodResult result);

}  // namespace talvero
