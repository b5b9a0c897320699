// The invisible strips along the window's edges that resize it while it is
// not maximised.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/shell/window/window_channel.h"
#include "app/shell/window/window_drag.h"

namespace talvero {

// An invisible strip on an edge that starts a window resize when dragged.
class ResizeStrip : public Gtk::EventBox {
 public:
  // edge < 0: the top strip ("resizeTop"); otherwise "resize" with the edge.
  // window: the frame's channel to the runner; it outlives the strip.
  ResizeStrip(int edge, const char* cursor, WindowChannel& window);
  int edge() const { return edge_; }
  const char* cursorName() const { return cursor_; }

 protected:
  void on_realize() override;

 private:
  int edge_;
  const char* cursor_;
  WindowChannel& window_;
  DragStartDetector drag_;
};

// Puts the top, side, bottom and corner strips over frame, each shown.
std::vector<ResizeStrip*> addResizeStrips(Gtk::Overlay& frame, WindowChannel& window);

}  // namespace talvero
