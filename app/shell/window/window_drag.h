// The pointer drag that starts a window move or resize, shared by the title
// bar and the resize edges.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>
#include <utility>

namespace talvero {

// Reports the start of a pointer drag (a move of a few pixels with the
// first button held) and double presses on an event box.
class DragStartDetector {
 public:
  // Movement that makes a press a drag, in pixels.
  static constexpr double kSlop = 2;
  DragStartDetector(Gtk::EventBox& box, std::function<void()> onDragStart,
                    std::function<void()> onDoubleTap = {});

 private:
  std::optional<std::pair<double, double>> pressedAt_;
};

}  // namespace talvero
