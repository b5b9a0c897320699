// The blurred shadows of cards (".panel-card") and the glow of primary
// buttons ("button.panel-button.primary"), painted from a cache.
//
// The toolkit blurs a box shadow anew on every paint, along the whole length
// of each side; a page of cards spent most of its frame there. The
// stylesheet gives a card's shadow a transparent twin of the same geometry
// (so the toolkit keeps the card's paint area and draws nothing), and a
// handler on each card paints the real one under it: the toolkit renders it once
// around a small box, and the card gets that image's corners as they are and
// its middle rows and columns stretched along the sides, where a blurred
// straight edge is the same all along.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "app/ui/theme/palette.h"

namespace talvero {

// The shadow a card surface gets now (its classes, the focus of the button
// around it, the window's brightness), or the glow of a primary button that
// is not disabled; none for any other widget.
std::optional<Shadow> cardShadowFor(GtkWidget* widget);

// Gives every card and panel button that is mapped from now on its shadow
// painter (once).
void installCardShadows();

// Paints `shadow` around a box of that size and corner radius, as the
// toolkit's box-shadow would.
void paintCachedBoxShadow(cairo_t* cr, const Shadow& shadow, int radius, int width, int height);

}  // namespace talvero
