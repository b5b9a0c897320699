/*
 * Builds one chip of the strip and turns pointer and key input into the callbacks it was given; it
 * changes no tab itself. The title, width and current state are fixed at construction, so a change
 * in them needs a new chip, while the leading widget can be swapped later through updateStatus.
 * The tab is held weakly, so a chip never keeps a closed tab alive. The selected state travels as
 * a flag on the GObject, which a registered accessible type reads whenever its states are asked
 * for.
 */
#include "app/services/browser/tab_chip.h"

#include <gtk/gtk-a11y.h>

#include <cmath>

#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/style_classes.h"
#include "app/services/browser/browser_texts.h"

namespace talvero {

namespace {

// The chip's accessible: a container's, with the selectable and selected
// states of a page tab.
constexpr const char* kSelectedKey = "talvero-tab-selected";

// Set once by the class initialiser, before an accessible of the type can exist, so the state
// function may use it unchecked.
AtkObjectClass* chipAccessibleParent = nullptr;

// Extends the parent's answer instead of replacing it, so focus, visibility and the other usual
// states stay. The set comes with a reference that passes on to the caller.
AtkStateSet* chipRefStateSet(AtkObject* object) {
  AtkStateSet* states = chipAccessibleParent->ref_state_set(object);
  GtkWidget* widget = gtk_accessible_get_widget(GTK_ACCESSIBLE(object));
  // The accessible can outlive its widget; it then reports the parent's states alone.
  if (widget) {
    atk_state_set_add_state(states, ATK_STATE_SELECTABLE);
    if (g_object_get_data(G_OBJECT(widget), kSelectedKey)) atk_state_set_add_state(states, ATK_STATE_SELECTED);
  }
  return states;
}

void chipAccessibleClassInit(gpointer klass, gpointer) {
  chipAccessibleParent = ATK_OBJECT_CLASS(g_type_class_peek_parent(klass));
  ATK_OBJECT_CLASS(klass)->ref_state_set = chipRefStateSet;
}

// Registers the type on the first call and returns the same one afterwards, since a type name can
// be registered only once. The subclass adds no fields, so it takes its sizes from the parent as
// queried at run time.
GType chipAccessibleType() {
  static const GType type = [] {
    GTypeQuery query;
    g_type_query(GTK_TYPE_CONTAINER_ACCESSIBLE, &query);
    return g_type_register_static_simple(GTK_TYPE_CONTAINER_ACCESSIBLE, "TalveroTabChipAccessible", query.class_size,
                                         chipAccessibleClassInit, query.instance_size, nullptr, GTypeFlags(0));
  }();
  return type;
}

TextStyle titleStyle(bool current) {
  return current ? textStyle(TextRole::tabTitleCurrent).ellipsized().in(ColorRole::text)
                 : textStyle(TextRole::tabTitle).ellipsized().in(ColorRole::mutedText);
}

}  // namespace

std::string closeTabName(const BrowserTab& tab) {
  if (tab.empty()) return browser_text::kCloseNewTab;
  return std::string(browser_text::kCloseTab) + " " + tabTitle(tab);
}

// The type name given to ObjectBase gives chips a GObject class of their own, so the accessible
// type set on that class reaches no other event box.
TabChip::TabChip(const TabPtr& tab, int width, bool current, TabChipActions actions)
    : Glib::ObjectBase("TalveroTabChip"), tab_(tab), current_(current), actions_(std::move(actions)) {
  // Before the first accessible of the class is made.
  gtk_widget_class_set_accessible_type(GTK_WIDGET_GET_CLASS(gobj()), chipAccessibleType());
  style::tabChip(*this);
  set_size_request(width, -1);
  // Without a visible window the chip paints straight onto its parent, and the corners outside its
  // rounded shape show what lies behind.
  set_visible_window(false);
  set_can_focus(true);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK | Gdk::KEY_PRESS_MASK);
  setMargins(row_, 4, 8, 4, 10);
  setLeading();
  auto* title = makeText(tabTitle(*tab), titleStyle(current));
  title->set_xalign(0);
  row_.pack_start(*title, true, true);
  auto* close = Gtk::make_managed<PanelIconButton>(icons::close, browser_text::kCloseTab, [this] {
    if (actions_.close) actions_.close();
  });
  close->get_accessible()->set_name(closeTabName(*tab));
  close_ = close;
  row_.pack_start(*close_, false, false);
  add(row_);
  // The flag 0 is stored as a null pointer, which the state function reads as not selected.
  g_object_set_data(G_OBJECT(gobj()), kSelectedKey, GINT_TO_POINTER(current ? 1 : 0));
  get_accessible()->set_role(Atk::ROLE_PAGE_TAB);
  get_accessible()->set_name(tabTitle(*tab));
  show_all_children();
}

// Asks through ATK rather than reading current_, so the answer passes through the registered state
// function. The returned set is owned here and must be released.
bool TabChip::accessibleSelected(Gtk::Widget& widget) {
  AtkObject* object = gtk_widget_get_accessible(widget.gobj());
  AtkStateSet* states = atk_object_ref_state_set(object);
  const bool selected = atk_state_set_contains_state(states, ATK_STATE_SELECTED);
  g_object_unref(states);
  return selected;
}

// Shows a ring while a ready tab is loading (progress 0.4, say), else the service's logo, or a
// globe for a tab without a subscription. Does nothing if the tab is gone.
void TabChip::setLeading() {
  TabPtr tab = tab_.lock();
  if (!tab) return;
  const bool ring = tab->status->ready() && tab->status->progress() < 1;
  // Progress changes call this often; the widget is replaced only when the choice between ring and
  // logo flips.
  if (leading_ && ring == showsRing_) return;
  if (leading_) {
    row_.remove(*leading_);
    // Removing a managed child from its container does not destroy it in gtkmm, hence the delete.
    delete leading_;
  }
  showsRing_ = ring;
  if (ring) {
    leading_ = Gtk::make_managed<ProgressRing>(18, 2, true);
  } else if (tab->subscription) {
    const Product& product = tab->subscription->product;
    leading_ = Gtk::make_managed<ServiceLogo>(product.iconSvg, product.slug, product.name, 18);
  } else {
    leading_ = Gtk::make_managed<Icon>(icons::globe, 18, ColorRole::mutedText);
  }
  row_.pack_start(*leading_, false, false);
  // On a later swap the title and close button are already packed, so the new widget has to be
  // moved to the front.
  row_.reorder_child(*leading_, 0);
  leading_->show();
}

void TabChip::updateStatus() { setLeading(); }

bool TabChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // The background goes down before the children are drawn: round top corners of radius 12, square
  // at the bottom. In a chip 200 wide the straight top edge runs from 12 to 188.
  if (current_ || hover_) {
    const PaletteRoles& palette = paletteOf(*this);
    const double r = 12;
    cr->begin_new_path();
    cr->move_to(0, h);
    cr->arc(r, r, r, M_PI, 1.5 * M_PI);
    cr->arc(w - r, r, r, 1.5 * M_PI, 2 * M_PI);
    cr->line_to(w, h);
    cr->close_path();
    setSourceColor(cr, current_ ? palette.card : palette.softBackground);
    cr->fill();
  }
  const bool drawn = Gtk::EventBox::on_draw(cr);
  if (has_visible_focus()) get_style_context()->render_focus(cr, 1, 1, w - 2, h - 2);
  return drawn;
}

// A tap selects on release, so that a press can become a drag of the chip.
bool TabChip::on_button_press_event(GdkEventButton* event) {
  // GTK sends extra double and triple press events after the plain ones; dropping them keeps a
  // quick double click from counting twice.
  if (event->type != GDK_BUTTON_PRESS) return false;
  if (event->button == 2) {
    if (actions_.close) actions_.close();
  } else if (event->button == 1) {
    pressed_ = true;
  }
  return true;
}

bool TabChip::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !pressed_) return false;
  pressed_ = false;
  // The pointer grab delivers the release here even when the pointer has left the chip, so sliding
  // off before letting go cancels the tap.
  const bool inside =
      event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() && event->y < get_allocated_height();
  if (inside && (!actions_.tapAllowed || actions_.tapAllowed()) && actions_.select) actions_.select();
  return true;
}

bool TabChip::on_enter_notify_event(GdkEventCrossing*) {
  if (auto window = get_window()) window->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
  hover_ = !current_;
  queue_draw();
  return false;
}

bool TabChip::on_leave_notify_event(GdkEventCrossing*) {
  hover_ = false;
  queue_draw();
  return false;
}

bool TabChip::on_key_press_event(GdkEventKey* event) {
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  // Combinations with Ctrl, Alt or Shift are left to the default handler; Num Lock and Caps Lock
  // are outside this mask and do not get in the way.
  if (modifiers != 0) return Gtk::EventBox::on_key_press_event(event);
  switch (event->keyval) {
    case GDK_KEY_space:
    case GDK_KEY_KP_Space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter:
      if (actions_.select) actions_.select();
      return true;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right: {
      // Reading order: leftwards is forwards in right to left.
      const bool left = event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left;
      const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
      // Left in a left-to-right row gives -1 and Right gives +1; in a right-to-left row the two
      // swap.
      if (actions_.moveFocus) actions_.moveFocus(left == rtl ? +1 : -1);
      return true;
    }
    default:
      return Gtk::EventBox::on_key_press_event(event);
  }
}

}  // namespace talvero
