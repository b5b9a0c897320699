/*
 * Places thin event boxes over the window's borders and turns a drag on one into a request on the
 * window channel. addResizeStrips builds them from a table and hands them to the overlay, which
 * then owns them; the detector inside each strip calls back with that strip's edge.
 */
#include "app/shell/window/resize_edges.h"

#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/window_channel.h"

namespace talvero {

ResizeStrip::ResizeStrip(int edge, const char* cursor, WindowChannel& window)
    : edge_(edge), cursor_(cursor), window_(window), drag_(*this, [this] {
        if (edge_ < 0) window_.command("resizeTop"); else window_.resize(edge_);
      }) {
  // Start means left from here on: addResizeStrips sets start and end margins after construction,
  // and GTK resolves them with the direction held at that moment.
  set_direction(Gtk::TEXT_DIR_LTR);
  set_visible_window(true);
}

void ResizeStrip::on_realize() {
  // The GdkWindow that takes the cursor exists only once the base class has realized the widget.
  Gtk::EventBox::on_realize();
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), cursor_));
}

std::vector<ResizeStrip*> addResizeStrips(Gtk::Overlay& frame, WindowChannel& window) {
  std::vector<ResizeStrip*> strips;
  struct ResizeStripPlacement {
    int edge;
    const char* cursor;
    Gtk::Align halign, valign;
    int width, height, left, right, top, bottom;
  };
  const int side = 4, corner = 10;
  // A size of -1 leaves that axis to the fill alignment. The top strip starts three button widths
  // in, clear of the window buttons; the sides stop 10 short of the bottom, where the corners take
  // over.
  const ResizeStripPlacement placements[] = {
      {-1, "n-resize", Gtk::ALIGN_FILL, Gtk::ALIGN_START, -1, 3, 3 * kWindowButtonWidth, 0, 0, 0},
      {windowEdge::left, "w-resize", Gtk::ALIGN_START, Gtk::ALIGN_FILL, side, -1, 0, 0, kTitleBarHeight, corner},
      {windowEdge::right, "e-resize", Gtk::ALIGN_END, Gtk::ALIGN_FILL, side, -1, 0, 0, kTitleBarHeight, corner},
      {windowEdge::bottom, "s-resize", Gtk::ALIGN_FILL, Gtk::ALIGN_END, -1, side, corner, corner, 0, 0},
      {windowEdge::bottomLeft, "sw-resize", Gtk::ALIGN_START, Gtk::ALIGN_END, corner, corner, 0, 0, 0, 0},
      {windowEdge::bottomRight, "se-resize", Gtk::ALIGN_END, Gtk::ALIGN_END, corner, corner, 0, 0, 0, 0},
  };
  for (const ResizeStripPlacement& s : placements) {
    auto* strip = Gtk::make_managed<ResizeStrip>(s.edge, s.cursor, window);
    strip->set_halign(s.halign);
    strip->set_valign(s.valign);
    strip->set_size_request(s.width, s.height);
    strip->set_margin_start(s.left);
    strip->set_margin_end(s.right);
    strip->set_margin_top(s.top);
    strip->set_margin_bottom(s.bottom);
    frame.add_overlay(*strip);
    strip->show();
    strips.push_back(strip);
  }
  return strips;
}

}  // namespace talvero
