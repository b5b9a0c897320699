#include "app/ui/kit/accessible_states.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <map>

namespace talvero {

namespace {

using StateSetFn = AtkStateSet* (*)(AtkObject*);

// Each repaired class's own state set function.
std::map<GType, StateSetFn>& originals() {
  static std::map<GType, StateSetFn> table;
  return table;
}

// The accessibles of labels, buttons, entries and others of the toolkit
// answer no state set at all once their widget is destroyed, where the base
// widget accessible answers "defunct". The accessibility bridge keeps an
// accessible in its tree cache until the last reference goes, and it holds
// references of its own for a while (objects it has handed to a client or
// named in an event), so a page rebuilt while a screen reader reads it
// leaves such accessibles behind: every read of the cache then asks for
// their states and fails. Answer "defunct" instead.
AtkStateSet* stateSetOrDefunct(AtkObject* accessible) {
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  // The nearest repaired class's own function (a class made later copies
  // this one from its parent); a class's function that chains up to its
  // parent's lands here again, and goes on above that class.
  thread_local AtkObject* active = nullptr;
  thread_local GType activeType = 0;
  const GType start = active == accessible ? g_type_parent(activeType) : G_OBJECT_TYPE(accessible);
  for (GType type = start; type; type = g_type_parent(type)) {
    auto found = originals().find(type);
    if (found == originals().end()) continue;
    AtkObject* const outerObject = active;
    const GType outerType = activeType;
    active = accessible;
    activeType = type;
    AtkStateSet* states = found->second(accessible);
    active = outerObject;
    activeType = outerType;
    return states;
  }
  return nullptr;
}

void repair(GType type) {
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(type));
  if (klass->ref_state_set != stateSetOrDefunct && !originals().count(type)) {
    originals()[type] = klass->ref_state_set;
    klass->ref_state_set = stateSetOrDefunct;
  }
  // The class stays referenced: its function table must outlive every widget.
  guint n = 0;
  GType* children = g_type_children(type, &n);
  for (guint i = 0; i < n; ++i) repair(children[i]);
  g_free(children);
}

}  // namespace

void repairAccessibleStates() {
  if (!originals().empty()) return;
  // The toolkit registers its accessible types on first use: the ones whose
  // state set function forgets a destroyed widget, registered here first.
  for (GType type : {gtk_label_accessible_get_type(), gtk_button_accessible_get_type(),
                     gtk_toggle_button_accessible_get_type(), gtk_radio_button_accessible_get_type(),
                     gtk_link_button_accessible_get_type(), gtk_entry_accessible_get_type(),
                     gtk_spin_button_accessible_get_type(), gtk_switch_accessible_get_type(),
                     gtk_combo_box_accessible_get_type(), gtk_expander_accessible_get_type(),
                     gtk_text_view_accessible_get_type(), gtk_menu_item_accessible_get_type(),
                     gtk_image_accessible_get_type(), gtk_range_accessible_get_type()}) {
    g_type_ensure(type);
  }
  repair(GTK_TYPE_WIDGET_ACCESSIBLE);
}

}  // namespace talvero
