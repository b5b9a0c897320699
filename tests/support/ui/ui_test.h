// Helpers for widget tests: set-up, main-loop pumping, finding widgets by
// text or accessible name, clicking, and screenshots into the artifacts.
#pragma once

#include <gtkmm.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/palette.h"
// The main-loop drivers (runQueued, waitFor) come with the widget helpers.
#include "tests/support/main_loop.h"

namespace talvero {
class ModalHost;
}

namespace talvero::uitest {

// The longest style transition of the stylesheet.
inline constexpr int kLongestTransitionMs = std::max({kThemeTransitionMs, kNavItemTransitionMs, kRailItemTransitionMs});

// gtkmm wrappers, right to left, the bundle's fonts and the app stylesheet.
// Returns the stylesheet's parsing errors (empty when clean).
std::vector<std::string> initUi();

// Handles the queued work, then runs the main loop until the widget's
// toplevel has laid out and painted one frame that began after that: what a
// rebuild, a resize or a style change queued is then allocated and drawn.
// Fails the test when no frame comes within the deadline.
bool waitForFrame(Gtk::Widget& widget);
// Runs the main loop until done() holds; fails the test (with what) when it
// does not within the deadline.
bool waitUntil(const std::function<bool()>& done, const std::string& what);
// Runs the main loop until the widget's toplevel has painted a frame in
// which every style transition begun before the call has ended (the
// stylesheet's longest runs kLongestTransitionMs).
bool waitForTransitionsToEnd(Gtk::Widget& widget);
// Runs the main loop until the widget is mapped with a size.
bool waitForMapped(Gtk::Widget& widget);

// Every descendant of root (root included) of type T.
template <class T>
std::vector<T*> findAll(Gtk::Widget& root);

// The first label showing exactly this text (U+200C aside), or null.
Gtk::Label* findLabel(Gtk::Widget& root, const Glib::ustring& text);
// The first button whose accessible name or label text is this (U+200C
// aside), or null.
Gtk::Button* findButton(Gtk::Widget& root, const Glib::ustring& name);
// Whether the widget and all its ancestors are visible and sensitive.
bool isShown(Gtk::Widget& widget);

// Clicks a widget the way a pointer can: only when it is mapped, visible
// and sensitive up the tree. clickWindowAt sends a press and release at a
// point of the window (for clicks outside any widget, e.g. on a barrier).
void click(Gtk::Widget& widget);
void clickWindowAt(Gtk::Window& window, int x, int y);
// The deepest visible GDK window under (x, y) of parent (parent itself when
// none), with the point translated into it.
GdkWindow* windowAt(GdkWindow* parent, int& x, int& y);

// Draws the window into TALVERO_TEST_ARTIFACTS/<name>.png; returns the path.
std::string screenshot(Gtk::Window& window, const std::string& name);

// What the display shows of the window now, read back from the screen (not
// a fresh drawing of its widgets: pixels a widget left behind show here),
// into TALVERO_TEST_ARTIFACTS/<name>.png; returns the path.
std::string screenCapture(Gtk::Window& window, const std::string& name);

// The colour at a point of a PNG written by screenshot(); with a widget, the
// point is in the widget's own coordinates (its toplevel is what was shot).
// A point outside the image fails the test and gives black.
Color pixelAt(const std::string& png, int x, int y);
Color pixelAt(const std::string& png, Gtk::Widget& widget, int x, int y);

// The texts of all labels of the snack on show, joined as they come (U+200C
// kept); empty when none shows.
std::string snackText(ModalHost& host);

// A toplevel of the given size carrying the brightness class.
void setDark(Gtk::Window& window, bool dark);

// The widget's computed colour property ("color", "background-color"...),
// alpha rounded to two places.
Color computedColor(Gtk::Widget& widget, const char* property);

template <class T>
std::vector<T*> findAll(Gtk::Widget& root) {
  std::vector<T*> out;
  std::vector<Gtk::Widget*> todo{&root};
  while (!todo.empty()) {
    Gtk::Widget* w = todo.back();
    todo.pop_back();
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
    if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      GList* list = gtk_container_get_children(c->gobj());
      std::vector<Gtk::Widget*> kids;
      for (GList* l = list; l; l = l->next) kids.push_back(Glib::wrap(GTK_WIDGET(l->data)));
      g_list_free(list);
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
    }
  }
  return out;
}

}  // namespace talvero::uitest
