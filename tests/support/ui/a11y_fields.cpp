/*
 * Walks the ATK tree below a widget and collects its text fields with their names and label
 * relations, then turns these into readable faults for tests. The faults are computed from a fresh
 * walk on each call, so they reflect the tree as it is at that moment. Key presses are built as
 * GDK events and handed straight to GTK's dispatcher, without passing through the display server.
 */
#include "tests/support/ui/a11y_fields.h"

#include "tests/support/ui/ui_test.h"

namespace talvero::uitest {

namespace {

bool isTextField(AtkObject* object) {
  const AtkRole role = atk_object_get_role(object);
  return role == ATK_ROLE_TEXT || role == ATK_ROLE_PASSWORD_TEXT || role == ATK_ROLE_ENTRY;
}

// Adds the object itself before its children, which gives the tree order. A text field's own
// children are visited too.
void collect(AtkObject* object, std::vector<FieldAccess>& out) {
  if (isTextField(object)) {
    FieldAccess field;
    const char* name = atk_object_get_name(object);
    field.name = name ? name : "";
    AtkRelationSet* relations = atk_object_ref_relation_set(object);
    if (AtkRelation* relation = atk_relation_set_get_relation_by_type(relations, ATK_RELATION_LABELLED_BY)) {
      GPtrArray* targets = atk_relation_get_target(relation);
      if (targets && targets->len > 0) {
        field.labelled = true;
        // Only the first target counts when a field has several labels.
        const char* text = atk_object_get_name(ATK_OBJECT(g_ptr_array_index(targets, 0)));
        field.labelText = text ? text : "";
      }
    }
    g_object_unref(relations);
    out.push_back(std::move(field));
  }
  const int n = atk_object_get_n_accessible_children(object);
  for (int i = 0; i < n; ++i) {
    AtkObject* child = atk_object_ref_accessible_child(object, i);
    if (!child) continue;
    collect(child, out);
    // ATK hands out each child with a reference that the caller must drop.
    g_object_unref(child);
  }
}

}  // namespace

std::vector<FieldAccess> accessibleFields(Gtk::Widget& root) {
  std::vector<FieldAccess> out;
  collect(gtk_widget_get_accessible(root.gobj()), out);
  return out;
}

std::vector<std::string> fieldFaults(Gtk::Widget& root, bool labelsRequired) {
  std::vector<std::string> faults;
  int i = 0;
  for (const FieldAccess& field : accessibleFields(root)) {
    const std::string which = "field " + std::to_string(i++) + " \"" + field.name + "\"";
    if (field.name.empty()) faults.push_back(which + ": no name");
    if (field.labelled && field.labelText != field.name) {
      faults.push_back(which + ": labelled by \"" + field.labelText + "\"");
    }
    if (labelsRequired && !field.labelled) faults.push_back(which + ": no labelled-by relation");
  }
  return faults;
}

void pressKey(Gtk::Window& window, guint keyval, GdkModifierType state) {
  GdkDisplay* display = gdk_display_get_default();
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  guint16 keycode = 0;
  // The first key that produces the symbol is used; when the layout has none, the hardware code
  // stays 0.
  if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
    keycode = static_cast<guint16>(keys[0].keycode);
  }
  g_free(keys);
  for (bool press : {true, false}) {
    GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.hardware_keycode = keycode;
    event->key.state = state;
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
    // Work queued by the press is finished before the release is sent.
    testsupport::runQueued();
  }
}

std::string roleOf(Gtk::Widget& widget) {
  return atk_role_get_name(atk_object_get_role(gtk_widget_get_accessible(widget.gobj())));
}

}  // namespace talvero::uitest
