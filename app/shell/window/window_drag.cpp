/*
 * Tells a drag from a click or a double press on an event box. A first-button press stores its
 * position in pressedAt_, motion measures against it, and a drag start, double press or release
 * clears it.
 */
#include "app/shell/window/window_drag.h"

#include <cmath>

namespace talvero {

DragStartDetector::DragStartDetector(Gtk::EventBox& box, std::function<void()> onDragStart,
                                     std::function<void()> onDoubleTap) {
  box.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  box.signal_button_press_event().connect([this, onDoubleTap](GdkEventButton* e) {
    if (e->button != 1) return false;
    if (e->type == GDK_2BUTTON_PRESS) {
      // GDK sends an ordinary press before the double one; clearing what it stored keeps the
      // double press from also starting a drag.
      pressedAt_.reset();
      if (onDoubleTap) onDoubleTap();
      return true;
    }
    if (e->type == GDK_BUTTON_PRESS) pressedAt_ = std::make_pair(e->x_root, e->y_root);
    return true;
  });
  box.signal_motion_notify_event().connect([this, onDragStart](GdkEventMotion* e) {
    if (!pressedAt_ || !(e->state & GDK_BUTTON1_MASK)) return false;
    // Root coordinates stay comparable even if the box itself moves.
    const double dx = e->x_root - pressedAt_->first, dy = e->y_root - pressedAt_->second;
    if (std::hypot(dx, dy) < kSlop) return true;
    // Cleared before the callback, so one press reports at most one drag.
    pressedAt_.reset();
    onDragStart();
    return true;
  });
  box.signal_button_release_event().connect([this](GdkEventButton* e) {
    if (e->button == 1) pressedAt_.reset();
    return false;
  });
}

}  // namespace talvero
