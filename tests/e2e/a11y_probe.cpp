// e2e-a11y-probe PID ROLE NAME INDEX
//
// Looks for the INDEX-th showing node (tree order) of the role ROLE (an
// AT-SPI role name such as "push button", "label", "text") whose name is
// exactly NAME (empty: any) in the program of process PID, on the
// accessibility bus. Prints "x y width height focused" in screen
// coordinates, then on the next line the node's text (text fields), and
// exits 0; exits 1 when there is no such node.
//
// e2e-a11y-probe PID --tree
//
// Prints every showing node of the program (tree order, the program's own
// process only: a web view's content is not walked), one line each, fields
// separated by tabs: depth, role, name, states (comma-separated), relations
// ("labelled by:<target name>", comma-separated), action count. Tabs and
// line breaks in names become blanks.
//
// e2e-a11y-probe PID --focused
//
// Prints the showing node that has the focus: "x y width height 1", then
// on the next line "role<TAB>name"; exits 1 when none has.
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

std::string flat(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return out;
}

std::string nameOf(AtspiAccessible* a) {
  gchar* name = atspi_accessible_get_name(a, nullptr);
  std::string out = flat(name);
  g_free(name);
  return out;
}

std::string roleOf(AtspiAccessible* a) {
  gchar* role = atspi_accessible_get_role_name(a, nullptr);
  std::string out = flat(role);
  g_free(role);
  return out;
}

std::string statesOf(AtspiAccessible* a) {
  std::string out;
  AtspiStateSet* states = atspi_accessible_get_state_set(a);
  if (!states) return out;
  GArray* list = atspi_state_set_get_states(states);
  for (guint i = 0; list && i < list->len; ++i) {
    const auto state = g_array_index(list, AtspiStateType, i);
    GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    if (GEnumValue* value = g_enum_get_value(klass, state)) {
      if (!out.empty()) out += ",";
      out += value->value_nick;
    }
    g_type_class_unref(klass);
  }
  if (list) g_array_free(list, TRUE);
  g_object_unref(states);
  return out;
}

std::string relationsOf(AtspiAccessible* a) {
  std::string out;
  GArray* relations = atspi_accessible_get_relation_set(a, nullptr);
  for (guint i = 0; relations && i < relations->len; ++i) {
    AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
    GEnumClass* klass = static_cast<GEnumClass*>(g_type_class_ref(ATSPI_TYPE_RELATION_TYPE));
    GEnumValue* value = g_enum_get_value(klass, atspi_relation_get_relation_type(relation));
    const std::string type = value ? value->value_nick : "?";
    g_type_class_unref(klass);
    const int n = atspi_relation_get_n_targets(relation);
    for (int t = 0; t < n; ++t) {
      AtspiAccessible* target = atspi_relation_get_target(relation, t);
      if (!out.empty()) out += ",";
      out += type + ":" + (target ? nameOf(target) : std::string());
      if (target) g_object_unref(target);
    }
    if (n == 0) out += (out.empty() ? "" : ",") + type + ":";
    g_object_unref(relation);
  }
  if (relations) g_array_free(relations, TRUE);
  return out;
}

int actionsOf(AtspiAccessible* a) {
  AtspiAction* action = atspi_accessible_get_action_iface(a);
  if (!action) return 0;
  const int n = atspi_action_get_n_actions(action, nullptr);
  g_object_unref(action);
  return n;
}

void dump(AtspiAccessible* a, unsigned pid, int depth) {
  const int count = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, nullptr);
    if (!child) continue;
    if (atspi_accessible_get_process_id(child, nullptr) == pid && showing(child)) {
      std::printf("%d\t%s\t%s\t%s\t%s\t%d\n", depth, roleOf(child).c_str(), nameOf(child).c_str(),
                  statesOf(child).c_str(), relationsOf(child).c_str(), actionsOf(child));
      dump(child, pid, depth + 1);
    }
    g_object_unref(child);
  }
}

AtspiAccessible* focusedIn(AtspiAccessible* a) {
  const int count = atspi_accessible_get_child_count(a, nullptr);
  for (int i = 0; i < count; ++i) {
    AtspiAccessible* child = atspi_accessible_get_child_at_index(a, i, nullptr);
    if (!child) continue;
    AtspiAccessible* found = nullptr;
    if (showing(child)) {
      AtspiStateSet* states = atspi_accessible_get_state_set(child);
      if (states && atspi_state_set_contains(states, ATSPI_STATE_FOCUSED)) {
        found = static_cast<AtspiAccessible*>(g_object_ref(child));
      }
      if (states) g_object_unref(states);
      if (!found) found = focusedIn(child);
    }
    g_object_unref(child);
    if (found) return found;
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const bool tree = argc == 3 && std::string(argv[2]) == "--tree";
  const bool focus = argc == 3 && std::string(argv[2]) == "--focused";
  if (argc != 5 && !tree && !focus) {
    std::fprintf(stderr, "usage: e2e-a11y-probe PID ROLE NAME INDEX | PID --tree | PID --focused\n");
    return 2;
  }
  const unsigned pid = static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10));
  Query q;
  if (argc == 5) q = Query{argv[2], argv[3], std::atoi(argv[4])};
  if (atspi_init() > 1) return 3;
  AtspiAccessible* desktop = atspi_get_desktop(0);
  AtspiAccessible* found = nullptr;
  bool walked = false;
  const int apps = atspi_accessible_get_child_count(desktop, nullptr);
  for (int i = 0; i < apps && !found && !walked; ++i) {
    AtspiAccessible* app = atspi_accessible_get_child_at_index(desktop, i, nullptr);
    if (!app) continue;
    if (atspi_accessible_get_process_id(app, nullptr) == pid) {
      if (tree) {
        dump(app, pid, 0);
        walked = true;
      } else if (focus) {
        found = focusedIn(app);
      } else if (q.role == "application") {
        // The application node itself: role "application", any name.
        found = static_cast<AtspiAccessible*>(g_object_ref(app));
      } else {
        found = search(app, q, true);
      }
    }
    g_object_unref(app);
  }
  g_object_unref(desktop);
  if (walked) return 0;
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
  if (focus) {
    std::printf("%d %d %d %d %d\n%s\t%s", x, y, w, h, 1, roleOf(found).c_str(), nameOf(found).c_str());
  } else {
    std::printf("%d %d %d %d %d\n%s", x, y, w, h, focused ? 1 : 0, text.c_str());
  }
  g_object_unref(found);
  return 0;
}
