// Event boxes that act as buttons for the keyboard and the accessibility
// bus: a focus stop that Space and Enter activate, a push button with a
// "click" action, optionally carrying a selection, and arrow keys that walk
// a row or a column of them.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>

namespace talvero {

// Makes the widget a keyboard button named name. The selection and the
// action live on an accessible of their own, which is used only when the
// widget's class has its own GObject type (Glib::ObjectBase("Name") in the
// most derived constructor); call this before anything reads the widget's
// accessible. activate runs from the main loop after the key.
void makeKeyButton(Gtk::Widget& widget, const Glib::ustring& name, std::function<void()> activate);

// Exposes the button's selection (selectable; selected when selected) and
// announces a change.
void setAccessibleSelected(Gtk::Widget& widget, bool selected);
// Whether the button's accessible reports itself selected.
bool accessibleSelected(Gtk::Widget& widget);

// Up and Down (vertical), or Left and Right in the reading direction
// (horizontal: in right to left, Left goes to the next item), move the
// focus along items; at either end the focus stays.
void linkArrowKeys(const std::vector<Gtk::Widget*>& items, Gtk::Orientation orientation);

// The name of an item that carries a count or a state: "هدیه، ۲ مورد".
Glib::ustring withBadge(const Glib::ustring& label, const Glib::ustring& badge);
Glib::ustring countBadge(int count);

}  // namespace talvero
