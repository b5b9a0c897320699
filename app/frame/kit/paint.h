// Small cairo helpers for widgets that draw themselves.
#pragma once

#include <gtkmm.h>

#include "app/frame/theme/palette.h"

namespace talvero {

void setSourceColor(const Cairo::RefPtr<Cairo::Context>& cr, const Color& color, double opacity = 1.0);

// A rounded rectangle path; the radius is clamped to half the shorter side.
void roundedRectPath(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double w, double h, double r);

// The soft box behind segmented controls: soft background, 1 px border.
void paintSoftFrame(const Cairo::RefPtr<Cairo::Context>& cr, double w, double h, double radius,
                    const PaletteRoles& palette);

// The palette of the brightness the widget's window shows.
const PaletteRoles& paletteOf(Gtk::Widget& widget);

}  // namespace talvero
