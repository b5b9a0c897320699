// Waiting for the display side of GTK: the next frame of a toplevel.
#pragma once

#include <gtkmm.h>

#include <chrono>

#include "tests/support/main_loop.h"

namespace talvero::uitest {

// Waits until the widget's toplevel has painted a frame that starts after
// this call: what was added or changed before is laid out and drawn.
// False when the widget is not realized or no frame came in time.
inline bool waitForFrame(Gtk::Widget& widget, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  GdkWindow* window = gtk_widget_get_window(widget.gobj());
  if (!window) return false;
  GdkFrameClock* clock = gdk_window_get_frame_clock(window);
  if (!clock) return false;
  gboolean painted = FALSE;
  const gulong id = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](gboolean* seen) { *seen = TRUE; }),
                                             &painted);
  gtk_widget_queue_draw(widget.gobj());
  const bool done = testsupport::waitFor([&] { return painted == TRUE; }, limit);
  g_signal_handler_disconnect(clock, id);
  return done;
}

}  // namespace talvero::uitest
