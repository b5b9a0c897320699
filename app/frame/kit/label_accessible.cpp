#include "app/frame/kit/label_accessible.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

namespace talvero {

namespace {

AtkStateSet* (*labelStateSet)(AtkObject*) = nullptr;

// A label's accessible answers no state set at all once its label is
// destroyed, where every other widget accessible answers "defunct". The
// accessibility bridge keeps an accessible in its tree cache until the last
// reference goes, and it holds references of its own for a while (objects
// it has handed to a client or named in an event), so a page rebuilt while a
// screen reader reads it leaves such labels behind: every read of the cache
// then asks for their states and fails. Answer "defunct" instead.
AtkStateSet* labelStateSetOrDefunct(AtkObject* accessible) {
  if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(accessible))) {
    AtkStateSet* states = atk_state_set_new();
    atk_state_set_add_state(states, ATK_STATE_DEFUNCT);
    return states;
  }
  return labelStateSet(accessible);
}

}  // namespace

void repairLabelAccessibleStates() {
  if (labelStateSet) return;
  auto* klass = static_cast<AtkObjectClass*>(g_type_class_ref(GTK_TYPE_LABEL_ACCESSIBLE));
  labelStateSet = klass->ref_state_set;
  klass->ref_state_set = labelStateSetOrDefunct;
  // The class stays referenced: its function table must outlive every label.
}

}  // namespace talvero
