// Small cairo helpers for widgets that draw themselves.
#pragma once

#include <gtkmm.h>

#include "app/ui/theme/palette.h"

namespace talvero {

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, const Color& color, double opacity = 1.0);

// A rounded rectangle path; the radius is clamped to half the shorter side.
void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r);

// The soft box behind segmented controls: soft background, 1 px border.
void paintSoftFrame(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double radius,
                    const PaletteRoles& palette);

// Fills the current path with a gradient running from the top-right corner
// of the box to its bottom-left corner.
void fillGradient(const Cairo::RefPtr<Cairo::Context>& cr, const Gradient& gradient, double x, double y, double w,
                  double h);

// A soft shadow under a rounded box: layered translucent outlines.
void paintShadow(const Cairo::RefPtr<Cairo::Context>& cr, const Shadow& shadow, double x, double y, double w,
                 double h, double radius);

// The palette of the brightness the widget's window shows.
const PaletteRoles& paletteOf(Gtk::Widget& widget);

}  // namespace talvero
