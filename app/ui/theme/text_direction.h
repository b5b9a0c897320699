// Base direction of displayed text: every label lays its paragraphs out in
// its widget's direction, not in the direction of the text's first strong
// character, so "VPN روشن است" reads right to left in a right-to-left
// window. Widgets set to left to right (phone numbers, codes) stay so.
#pragma once

#include <gtkmm.h>

#include <string>

namespace talvero {

// Once per process, before any widget is shown: every label shown from
// then on takes its widget's direction at each draw.
void installWidgetTextDirection();

// What the next draw does to a label's layout; for tests and widgets that
// measure a label before it is drawn.
void applyWidgetTextDirection(GtkLabel* label);

// A widget showing one text in the text's own direction, from its first
// strong character (as a web page's dir="auto" does): an English question
// keeps its "?" at its end. Text without a strong character changes nothing.
void followTextDirection(Gtk::Widget& widget, const std::string& text);

}  // namespace talvero
