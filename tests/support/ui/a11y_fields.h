// Accessibility checks of form fields and keys sent to a window, for widget
// tests.
#pragma once

#include <gtkmm.h>

#include <string>
#include <vector>

namespace talvero::uitest {

// A text field (entry, password entry, text view) as the accessibility tree
// under a widget shows it.
struct FieldAccess {
  std::string name;       // the field's accessible name
  std::string labelText;  // the text of its labelled-by target, or empty
  bool labelled = false;  // it has a labelled-by relation
};

// Every text field in the accessible tree under root, in tree order.
std::vector<FieldAccess> accessibleFields(Gtk::Widget& root);

// What is wrong with the fields under root, one line each: a field without a
// name, without a labelled-by relation (when labels are required), or whose
// name is not its label's text. Empty when all is well.
std::vector<std::string> fieldFaults(Gtk::Widget& root, bool labelsRequired = true);

// A key press and release on the window, as the keyboard sends them: to
// whatever holds the focus; then the main loop runs.
void pressKey(Gtk::Window& window, guint keyval, GdkModifierType state = GdkModifierType(0));

// The accessible role of a widget, as ATK names it ("alert", "text"...).
std::string roleOf(Gtk::Widget& widget);

}  // namespace talvero::uitest
