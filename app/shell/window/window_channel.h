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

// The window frame's end of the channel, over the messenger to the runner.
class WindowChannel {
 public:
  explicit WindowChannel(engine::BinaryMessenger& messenger);
  WindowChannel(const WindowChannel&) = delete;
  WindowChannel& operator=(const WindowChannel&) = delete;

  // Invokes `name` without arguments; the answer and any error are ignored.
  void command(const std::string& name);
  // Invokes "resize" with the edge; errors are ignored.
  void resize(int edge);

  // Installs the handler of calls from the runner: "maximized" with a
  // boolean reaches onMaximized while `alive` has not expired. Every call is
  // answered with null. A later registration (of any frame's channel on the
  // same messenger) replaces this one; the handler outlives this object and
  // stays quiet once `alive` has expired.
  void setHandler(LifetimeToken alive, std::function<void(bool maximized)> onMaximized);

 private:
  engine::MethodChannel channel_;
};

}  // namespace talvero
