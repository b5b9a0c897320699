// How the shell places the keyboard focus on a section: widget-tree
// questions and the header that takes the focus once.
#pragma once

#include <gtkmm.h>

#include <vector>

#include "app/ui/kit/kit_base.h"

namespace talvero {

bool isAncestor(const Gtk::Widget& ancestor, const Gtk::Widget& widget);

// Every descendant of root of type T, in tree order.
template <class T>
std::vector<T*> descendants(Gtk::Widget& root) {
  std::vector<T*> out;
  forEachDescendant(root, [&out](Gtk::Widget& w) {
    if (auto* t = dynamic_cast<T*>(&w)) out.push_back(t);
    return WalkStep::into;
  });
  return out;
}

// Shown inside root: visible, and not a hidden page of a stack, up to root.
bool shownWithin(const Gtk::Widget& root, const Gtk::Widget& widget);

// A widget that takes the focus only when given it: once the focus has
// moved on, Tab passes it by. Named name on the accessibility bus.
void focusOnce(Gtk::Widget& widget, const Glib::ustring& name, Atk::Role role);

// The text of a header's title (its first label).
Glib::ustring headerText(Gtk::Widget& header);

}  // namespace talvero
