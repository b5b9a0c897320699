/*
 * The drawing steps shared by widgets that paint themselves, all working on the caller's cairo
 * context. One helper only lays down an outline; the others set a source and paint, and they leave
 * that source, and any line width they set, behind on the context. Colour channels of 0 to 255 are
 * scaled to cairo's 0 to 1 on the way, while alpha is passed on that scale already.
 */
#include "app/ui/kit/paint.h"

#include <algorithm>
#include <cmath>

#include "app/ui/theme/app_theme.h"

namespace talvero {

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, const Color& color, double opacity) {
  cr->set_source_rgba(color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a * opacity);
}

void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r) {
  // A 40 by 20 box with radius 16 gets 10, a pill; the outer max keeps the radius from going
  // negative.
  r = std::max(0.0, std::min({r, w / 2, h / 2}));
  // Without a new sub-path, cairo would draw a line from the current point to the first arc.
  cr->begin_new_sub_path();
  cr->arc(x + w - r, y + r, r, -M_PI / 2, 0);
  cr->arc(x + w - r, y + h - r, r, 0, M_PI / 2);
  cr->arc(x + r, y + h - r, r, M_PI / 2, M_PI);
  cr->arc(x + r, y + r, r, M_PI, 3 * M_PI / 2);
  cr->close_path();
}

void paintSoftFrame(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double radius,
                    const PaletteRoles& palette) {
  // The half-pixel inset keeps the whole 1 px stroke inside w by h.
  roundedRectPath(cr, 0.5, 0.5, w - 1, h - 1, radius);
  setSourceColor(cr, palette.softBackground);
  cr->fill_preserve();
  setSourceColor(cr, palette.border);
  cr->set_line_width(1);
  cr->stroke();
}

void fillGradient(const Cairo::RefPtr<Cairo::Context>& cr, const Gradient& gradient, double x, double y, double w,
                  double h) {
  auto pattern = Cairo::LinearGradient::create(x + w, y, x, y + h);
  for (const auto& [color, stop] : gradient.stops) {
    pattern->add_color_stop_rgba(stop, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a);
  }
  cr->set_source(pattern);
  cr->fill();
}

void paintShadow(const Cairo::RefPtr<Cairo::Context>& cr, const Shadow& shadow, double x, double y, double w,
                 double h, double radius) {
  const int steps = std::max(1, shadow.blur / 2);
  for (int i = steps; i >= 1; --i) {
    // Blur 12 gives 6 layers, growing by 6 px down to 1, each at a seventh of the opacity, so they
    // add up towards the box.
    const double grow = shadow.blur * double(i) / steps / 2;
    roundedRectPath(cr, x + shadow.dx - grow, y + shadow.dy - grow, w + 2 * grow, h + 2 * grow, radius + grow);
    setSourceColor(cr, shadow.color, 1.0 / (steps + 1));
    cr->fill();
  }
}

const PaletteRoles& paletteOf(Gtk::Widget& widget) {
  Gtk::Widget* top = widget.get_toplevel();
  const bool dark = top && top->get_style_context()->has_class(themeClass(Brightness::dark));
  return paletteFor(dark ? Brightness::dark : Brightness::light);
}

}  // namespace talvero
