#include "app/shell/panel/shell_focus.h"

namespace talvero {

bool isAncestor(const Gtk::Widget& ancestor, const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (w == &ancestor) return true;
  }
  return false;
}

bool shownWithin(const Gtk::Widget& root, const Gtk::Widget& widget) {
  for (const Gtk::Widget* w = &widget; w; w = w->get_parent()) {
    if (!w->get_visible() || !w->get_child_visible()) return false;
    if (w == &root) return true;
  }
  return false;
}

void focusOnce(Gtk::Widget& widget, const Glib::ustring& name, Atk::Role role) {
  auto accessible = widget.get_accessible();
  accessible->set_name(name);
  accessible->set_role(role);
  if (!widget.get_data("talvero-focus-once")) {
    widget.set_data("talvero-focus-once", &widget);
    // Tab from it: it stops being a focus stop, so the focus moves on from
    // here (a focusable box would take the focus again itself).
    widget.signal_focus().connect(
        [&widget](Gtk::DirectionType) {
          if (widget.is_focus()) widget.set_can_focus(false);
          return false;
        },
        false);
    widget.signal_focus_out_event().connect(
        [&widget](GdkEventFocus*) {
          // After the move: a window that only lost the activation keeps it.
          Glib::signal_idle().connect_once(sigc::track_obj(
              [&widget] {
                if (!widget.is_focus()) widget.set_can_focus(false);
              },
              widget));
          return false;
        },
        false);
  }
  widget.set_can_focus(true);
  widget.grab_focus();
}

Glib::ustring headerText(Gtk::Widget& header) {
  auto labels = descendants<Gtk::Label>(header);
  return labels.empty() ? Glib::ustring() : labels.front()->get_text();
}

}  // namespace talvero
