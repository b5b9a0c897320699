/*
 * Lets plain widgets act as buttons for the keyboard and for assistive technology. The activation
 * keys and the accessible click action both end in activateLater, which runs the function stored
 * on the GObject from an idle callback. Selection is object data too: setAccessibleSelected writes
 * it and notifies, and the custom accessible reads it when its state set is asked for.
 * linkArrowKeys works apart from this and moves the focus within a list of widgets.
 */
#include "app/shell/window/key_button.h"

#include <gtk/gtk-a11y.h>

#include <cstring>
#include <memory>

#include "app/core/format/persian_format.h"
#include "app/shell/window/title_bar_texts.h"

namespace talvero {

namespace {

constexpr const char* kSelectionKey = "talvero-key-button-selection";  // 0 none, 1 selectable, 2 selected
constexpr const char* kActivateKey = "talvero-key-button-activate";

using Activate = std::function<void()>;

// Runs the widget's activation from the main loop (it may replace the
// widget), while the widget is still shown.
void activateLater(GtkWidget* widget) {
  // Keeps the widget alive until the idle callback has run; the unref there balances it whether or
  // not the activation took place.
  g_object_ref(widget);
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* w = GTK_WIDGET(data);
        // Function, mapping and sensitivity are read when the callback runs, so a widget hidden or
        // disabled since the key press is not activated.
        auto* fn = static_cast<Activate*>(g_object_get_data(G_OBJECT(w), kActivateKey));
        if (fn && *fn && gtk_widget_get_mapped(w) && gtk_widget_is_sensitive(w)) {
          // The call may destroy the widget and with it the stored function, so a copy is run.
          Activate copy = *fn;
          copy();
        }
        g_object_unref(w);
        return G_SOURCE_REMOVE;
      },
      widget);
}

}  // namespace

}  // namespace talvero

extern "C" {

typedef struct {
  GtkContainerAccessible parent;
} TalveroKeyButtonAccessible;

typedef struct {
  GtkContainerAccessibleClass parent_class;
} TalveroKeyButtonAccessibleClass;

static void talvero_key_button_accessible_action_init(AtkActionIface* iface);

// The macro also defines the get_type function and the parent_class pointer used below. Deriving
// from the container accessible keeps the widget's children exposed.
G_DEFINE_TYPE_WITH_CODE(TalveroKeyButtonAccessible, talvero_key_button_accessible, GTK_TYPE_CONTAINER_ACCESSIBLE,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, talvero_key_button_accessible_action_init))

static AtkStateSet* talvero_key_button_accessible_ref_state_set(AtkObject* object) {
  // The parent returns a set that the caller owns; it is extended and passed on with that same
  // reference.
  AtkStateSet* set = ATK_OBJECT_CLASS(talvero_key_button_accessible_parent_class)->ref_state_set(object);
  // Null once the widget is gone; the set then holds just the parent's states.
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  if (widget) {
    const int selection = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(widget), talvero::kSelectionKey));
    if (selection > 0) atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
    if (selection > 1) atk_state_set_add_state(set, ATK_STATE_SELECTED);
  }
  return set;
}

static gboolean talvero_key_button_accessible_do_action(AtkAction* action, gint i) {
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(action));
  // Action 0 is the sole action. TRUE means that the activation was queued, and activateLater
  // checks the widget again before running it.
  if (i != 0 || !widget || !gtk_widget_is_sensitive(widget) || !gtk_widget_get_visible(widget)) return FALSE;
  talvero::activateLater(widget);
  return TRUE;
}

static gint talvero_key_button_accessible_get_n_actions(AtkAction*) { return 1; }

static const gchar* talvero_key_button_accessible_action_name(AtkAction*, gint i) {
  return i == 0 ? "click" : nullptr;
}

static void talvero_key_button_accessible_action_init(AtkActionIface* iface) {
  iface->do_action = talvero_key_button_accessible_do_action;
  iface->get_n_actions = talvero_key_button_accessible_get_n_actions;
  iface->get_name = talvero_key_button_accessible_action_name;
  iface->get_localized_name = talvero_key_button_accessible_action_name;
}

static void talvero_key_button_accessible_init(TalveroKeyButtonAccessible*) {}

static void talvero_key_button_accessible_class_init(TalveroKeyButtonAccessibleClass* klass) {
  ATK_OBJECT_CLASS(klass)->ref_state_set = talvero_key_button_accessible_ref_state_set;
}

}  // extern "C"

namespace talvero {

void makeKeyButton(Gtk::Widget& widget, const Glib::ustring& name, std::function<void()> activate) {
  GtkWidget* w = widget.gobj();
  // Only a class of its own: the shared wrapper type serves every event box.
  if (std::strncmp(G_OBJECT_TYPE_NAME(w), "gtkmm__CustomObject_", 20) == 0) {
    // The accessible type belongs to the class, not to the instance, and must be set before
    // get_accessible() below creates the object. Other widgets get the keys, name and role but
    // keep their usual accessible, without the click action and selection states defined here.
    gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(w), talvero_key_button_accessible_get_type());
  }
  // The object owns the function: the destroy notify deletes it when the data is replaced or the
  // widget is finalized.
  g_object_set_data_full(G_OBJECT(w), kActivateKey, new Activate(std::move(activate)),
                         [](gpointer p) { delete static_cast<Activate*>(p); });
  widget.set_can_focus(true);
  widget.add_events(Gdk::KEY_PRESS_MASK);
  // The final false connects this ahead of the class's own key handler, so a handled key does not
  // reach that one.
  widget.signal_key_press_event().connect(
      [w](GdkEventKey* event) {
        // The mask leaves out lock keys: Return with Num Lock on still activates, while
        // Ctrl+Return passes through.
        const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        if (modifiers != 0) return false;
        switch (event->keyval) {
          case GDK_KEY_space:
          case GDK_KEY_KP_Space:
          case GDK_KEY_Return:
          case GDK_KEY_KP_Enter:
          case GDK_KEY_ISO_Enter:
            activateLater(w);
            return true;
          default:
            return false;
        }
      },
      false);
  auto accessible = widget.get_accessible();
  accessible->set_name(name);
  accessible->set_role(Atk::ROLE_PUSH_BUTTON);
}

// A first call makes the widget selectable even when selected is false: 0 becomes 1 and only
// SELECTABLE is announced. A first call with true goes from 0 to 2 and announces both states;
// later calls announce SELECTED only when it changes.
void setAccessibleSelected(Gtk::Widget& widget, bool selected) {
  GObject* object = G_OBJECT(widget.gobj());
  const int before = GPOINTER_TO_INT(g_object_get_data(object, kSelectionKey));
  const int after = selected ? 2 : 1;
  if (before == after) return;
  // Stored before the notifications, so a listener that asks for the state set in response already
  // sees the new value.
  g_object_set_data(object, kSelectionKey, GINT_TO_POINTER(after));
  AtkObject* accessible = gtk_widget_get_accessible(widget.gobj());
  if (before == 0) atk_object_notify_state_change(accessible, ATK_STATE_SELECTABLE, TRUE);
  if ((before == 2) != selected) atk_object_notify_state_change(accessible, ATK_STATE_SELECTED, selected);
}

bool accessibleSelected(Gtk::Widget& widget) {
  // Asks the accessible object instead of the stored number, so the answer is what assistive
  // technology sees. The returned set is a reference to release.
  AtkStateSet* set = atk_object_ref_state_set(gtk_widget_get_accessible(widget.gobj()));
  const bool selected = set && atk_state_set_contains_state(set, ATK_STATE_SELECTED);
  if (set) g_object_unref(set);
  return selected;
}

void linkArrowKeys(const std::vector<Gtk::Widget*>& items, Gtk::Orientation orientation) {
  // The handlers share one copy of the list, so the caller's vector may go. The widgets are raw
  // pointers and must stay alive as long as any of them can receive keys.
  auto shared = std::make_shared<std::vector<Gtk::Widget*>>(items);
  for (std::size_t i = 0; i < items.size(); ++i) {
    Gtk::Widget* item = items[i];
    item->add_events(Gdk::KEY_PRESS_MASK);
    item->signal_key_press_event().connect(
        [shared, i, item, orientation](GdkEventKey* event) {
          if ((event->state & gtk_accelerator_get_default_mod_mask()) != 0) return false;
          int step = 0;
          // Read at each press, so a changed text direction takes effect at once.
          const bool rtl = item->get_direction() == Gtk::TEXT_DIR_RTL;
          if (orientation == Gtk::ORIENTATION_VERTICAL) {
            if (event->keyval == GDK_KEY_Up || event->keyval == GDK_KEY_KP_Up) step = -1;
            if (event->keyval == GDK_KEY_Down || event->keyval == GDK_KEY_KP_Down) step = 1;
          } else {
            // In right-to-left the list starts at the right, so Left goes from item 0 to item 1;
            // in left-to-right it goes back from 1 to 0.
            if (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) step = rtl ? 1 : -1;
            if (event->keyval == GDK_KEY_Right || event->keyval == GDK_KEY_KP_Right) step = rtl ? -1 : 1;
          }
          if (step == 0) return false;
          // The nearest shown neighbour that way; none: the focus stays.
          for (long j = static_cast<long>(i) + step; j >= 0 && j < static_cast<long>(shared->size()); j += step) {
            Gtk::Widget* next = (*shared)[static_cast<std::size_t>(j)];
            if (next->is_visible() && next->get_can_focus() && next->is_sensitive()) {
              next->grab_focus();
              break;
            }
          }
          // Consumed even when no neighbour took the focus, which keeps GTK's own arrow navigation
          // from moving it out of the list.
          return true;
        },
        false);
  }
}

Glib::ustring withBadge(const Glib::ustring& label, const Glib::ustring& badge) {
  // Without a badge the label stands alone, with no trailing separator.
  if (badge.empty()) return label;
  return label + titlebar_text::kBadgeSeparator + badge;
}

Glib::ustring countBadge(int count) { return toPersianDigits(count, true) + titlebar_text::kCountTail; }

}  // namespace talvero
