// e2e-a11y-probe PID ROLE NAME INDEX
//
// Looks for the INDEX-th showing node (tree order) of the role ROLE (an
// AT-SPI role name such as "push button", "label", "text") whose name is
// exactly NAME (empty: any) in the program of process PID, on the
// accessibility bus. Prints "x y width height focused" in screen
// coordinates, then on the next line the node's text (text fields), and
// exits 0; exits 1 when there is no such node.
//
// A process of its own per query: a fresh client sees the program as it is
// now, and the accessibility library's nested event handling never meets the
// caller's main loop.
#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/text/without_zwnj.h"

namespace {

struct Query {
  std::string role, name;
  int index = 0;
};

bool showing(AtspiAccessible* a) {
  AtspiStateSet* states = atspi_accessible_get_state_set(a);
  const bool on = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
  if (states) g_object_unref(states);
  return on;
}

AtspiAccessible* search(AtspiAccessible* a, Query& q, bool root) {
  if (!root) {
    if (!showing(a)) return nullptr;
    gchar* role = atspi_accessible_get_role_name(a, nullptr);
    bool match = role && q.role == role;
    g_free(role);
    if (match && !q.name.empty()) {
      gchar* name = atspi_accessible_get_name(a, nullptr);
      match = name && talvero::testsupport::withoutZwnj(q.name) == talvero::testsupport::withoutZwnj(name);
      g_free(name);
    }
    if (match && q.index-- == 0) return static_cast<AtspiAccessible*>(g_object_ref(a));
  }
  const int count = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, nullptr);
    if (!child) continue;
    AtspiAccessible* found = search(child, q, false);
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: e2e-a11y-probe PID ROLE NAME INDEX\n");
    return 2;
  }
  const unsigned pid = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  Query q{argv[2], argv[3], std::atoi(argv[4])};
  if (atspi_init() > 1) return 3;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  const int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < apps && !found; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == pid) {
      // The application node itself: role "application", any name.
      if (q.role == "application") {
        found = static_cast<AtspiAccessible*>(g_object_ref(app));
      } else {
        found = search(app, q, true);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (!found) return 1;

  int x = 0, y = 0, w = 0, h = 0;
  if (AtspiComponent* component = atspi_accessible_get_component_iface(found)) {
    if (AtspiRect* r = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)) {
      x = r->x, y = r->y, w = r->width, h = r->height;
      g_free(r);
    }
    g_object_unref(component);
  }
  AtspiStateSet* states = atspi_accessible_get_state_set(found);
  const bool focused = states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED);
  if (states) g_object_unref(states);
  std::string text;
  if (AtspiText* iface = atspi_accessible_get_text_iface(found)) {
    if (gchar* t = atspi_text_get_text(iface, 0, -1, nullptr)) {
      text = t;
      g_free(t);
    }
    g_object_unref(iface);
  }
  std::printf("%d %d %d %d %d\n%s", x, y, w, h, focused ? 1 : 0, text.c_str());
  g_object_unref(found);
  return 0;
}
