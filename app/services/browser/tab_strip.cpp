/*
 * Lays out the row of chips from the tab model, with the new-tab button and the narrow layout's
 * menu, and reports what the user does through callbacks; the model is only read here. render
 * sizes the chips and rebuilds them only when the tabs, the current tab or the width changed, so
 * setWidth has to come before it. A drag runs from chipPressed through chipMoved or
 * chipLongPressed to chipReleased, with its state in chipDrag_. While that is set, render puts its
 * work off, and the release then either reports the new order or asks for the rendering that was
 * missed.
 */
#include "app/services/browser/tab_strip.h"

#include <algorithm>
#include <cmath>

#include "app/core/format/persian_format.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/services/browser/after_frame.h"
#include "app/services/browser/browser_texts.h"
#include "app/services/browser/tab_chip.h"

namespace talvero {

namespace {

// The widget's rectangle in the coordinates of ancestor.
std::optional<Gdk::Rectangle> rectIn(Gtk::Widget& widget, Gtk::Widget& ancestor) {
  // An unmapped widget has no usable position, so it yields no rectangle and callers pass over it.
  int x = 0, y = 0;
  if (!widget.get_mapped() || !widget.translate_coordinates(ancestor, 0, 0, x, y)) return std::nullopt;
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

bool inside(const Gdk::Rectangle& r, double x, double y) {
  // The right and bottom edges are excluded, so of two touching chips only one claims the shared
  // edge: with chips at 0 to 200 and 200 to 400, x = 200 belongs to the second.
  return x >= r.get_x() && y >= r.get_y() && x < r.get_x() + r.get_width() && y < r.get_y() + r.get_height();
}

// Scrolls the row so that the chip shows whole.
void showWhole(Gtk::Widget& chip, Gtk::Widget& strip, Gtk::ScrolledWindow& scroll) {
  int x = 0, y = 0;
  if (!chip.get_mapped() || !chip.translate_coordinates(strip, 0, 0, x, y)) return;
  auto adjustment = scroll.get_hadjustment();
  const double page = adjustment->get_page_size();
  const double right = x + chip.get_allocated_width();
  // Scrolls by the least amount needed. With a page of 500 at value 0, a chip from 450 to 570
  // moves the value to 70; a chip that already shows whole moves nothing.
  if (x < adjustment->get_value()) {
    adjustment->set_value(x);
  } else if (right > adjustment->get_value() + page) {
    adjustment->set_value(right - page);
  }
}

}  // namespace

TabStrip::TabStrip(const TabModel& model, TabStripActions actions)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), model_(model), actions_(std::move(actions)) {
  set_size_request(-1, 44);
  stripScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  // The scroller asks for as much width as its chips want, up to the maximum set in render, so the
  // new-tab button sits right after the last chip.
  stripScroll_.set_propagate_natural_width(true);
  stripScroll_.add(strip_);
  // A row that scrolls shows the current chip whole once its chips are laid
  // out after a change of tabs.
  strip_.signal_size_allocate().connect([this](Gtk::Allocation&) {
    if (!revealPending_) return;
    revealPending_ = false;
    // Scrolling waits until the allocation pass is over; the token covers a strip destroyed before
    // the idle call runs.
    Glib::signal_idle().connect_once([this, alive = lifetime_.token()] {
      if (alive) revealCurrentChip();
    });
  });
  setUpChipDrag();
  strip_.get_accessible()->set_role(Atk::ROLE_PAGE_TAB_LIST);
  pack_start(stripScroll_, false, false);
  // The kit's icon button takes the whole 44 of its room; its name tells it
  // from an empty tab's chip, titled the same.
  auto* newTabButton = Gtk::manage(new PanelIconButton(icons::add, browser_text::kNewTab, [this] { actions_.newTab(); }));
  newTabButton->get_accessible()->set_name(browser_text::kOpenNewTab);
  pack_start(*newTabButton, false, false);
  // The options menu, shown only while narrow.
  menuButton_.set_tooltip_text(browser_text::kOptions);
  menuButton_.get_accessible()->set_name(browser_text::kOptions);
  auto* more = Gtk::manage(new Icon(icons::more, 20, ColorRole::text));
  more->show();
  menuButton_.add(*more);
  // Keeps a show_all from a parent from revealing the button in the wide layout; renderMenu alone
  // decides.
  menuButton_.set_no_show_all(true);
  pack_end(menuButton_, false, false);
}

// Only stores the values; they take effect at the next render.
void TabStrip::setWidth(int width, bool wide) {
  barWidth_ = width;
  wide_ = wide;
}

// Returns false when a press or drag is in progress and nothing was rendered. Rebuilding then
// would destroy the chip being pressed, so the request is remembered in barsDeferred_ for
// chipReleased.
bool TabStrip::render() {
  if (chipDrag_) {
    barsDeferred_ = true;
    return false;
  }
  barsDeferred_ = false;
  // At least 1, so that an empty model does not divide by zero.
  const int n = std::max<int>(1, static_cast<int>(model_.tabs().size()));
  // The chips' row takes at most the bar less the new-tab button's room,
  // and scrolls when the chips need more.
  const int w = std::max(0, barWidth_ - 44);
  // Shares the room equally within limits. A wide bar of 1000 leaves 956: five tabs get 191 each,
  // one tab stops at 230, and ten tabs are held at 120, which makes 1200 and lets the row scroll.
  const int width = wide_ ? std::clamp(w / n, 120, 230) : std::clamp(w / n, 104, 190);
  stripScroll_.set_max_content_width(w);
  renderChips(width);
  set_size_request(-1, wide_ ? 44 : 48);
  renderMenu();
  strip_.show_all();
  return true;
}

// Compares the model with what the chips were last built from and replaces the whole row on a
// difference. The focus has to be noted before the old chips go, as it is lost with them.
void TabStrip::renderChips(int width) {
  const TabPtr& current = model_.current();
  if (chipTabs_ == model_.tabs() && chipCurrent_ == current && chipWidth_ == width) {
    // Only a status changed: the chips stay (and keep the focus).
    for (auto* child : strip_.get_children()) {
      if (auto* chip = dynamic_cast<TabChip*>(child)) chip->updateStatus();
    }
    return;
  }
  // The chip that had the focus, or the current one when its tab went,
  // takes it again.
  std::optional<TabPtr> focused;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (Gtk::Widget* focus = window ? window->get_focus() : nullptr; focus && focus->is_ancestor(strip_)) {
    // Three cases from here on: no value means the focus was outside the strip and is left alone,
    // an empty pointer means its tab is gone, and a tab is where it returns to.
    focused = TabPtr{};
    // The focus may be on a close button inside the chip, so the search climbs through the
    // parents.
    for (Gtk::Widget* w = focus; w && w != &strip_; w = w->get_parent()) {
      if (auto* chip = dynamic_cast<TabChip*>(w)) focused = chip->tab();
    }
  }
  discardChildren(strip_);
  for (const auto& tab : model_.tabs()) {
    // The callbacks hold the tab weakly, so one that fires after the tab is gone does nothing.
    std::weak_ptr<BrowserTab> weak = tab;
    TabChipActions actions{
        .select = [this, weak] { if (auto t = weak.lock()) actions_.select(t); },
        .close = [this, weak] { if (auto t = weak.lock()) actions_.close(t); },
        .tapAllowed = [this] { return tapAllowed(); },
        .moveFocus = [this, weak](int step) { if (auto t = weak.lock()) moveChipFocus(t, step); }};
    strip_.pack_start(*Gtk::manage(new TabChip(tab, width, tab == current, std::move(actions))), false, false);
  }
  chipTabs_ = model_.tabs();
  chipCurrent_ = current;
  chipWidth_ = width;
  if (focused) focusTab(model_.contains(*focused) ? *focused : current);
}

// Builds the menu anew at each narrow render, so the header and the reload item's state match the
// current tab at that time.
void TabStrip::renderMenu() {
  menuButton_.set_visible(!wide_);
  if (wide_) return;
  const TabPtr& current = model_.current();
  const bool ready = current && current->status->ready();
  auto* menu = Gtk::manage(new Gtk::Menu());
  if (current && current->subscription) {
    auto* header = Gtk::manage(new Gtk::MenuItem(tabTitle(*current) + browser_text::kMenuHeaderSeparator +
                                                 formatDaysLeft(current->subscription->daysRemaining)));
    header->set_sensitive(false);
    menu->append(*header);
  }
  auto item = [menu](const char* label, bool enabled, std::function<void()> action) {
    auto* entry = Gtk::manage(new Gtk::MenuItem(label));
    entry->set_sensitive(enabled);
    entry->signal_activate().connect(action);
    menu->append(*entry);
  };
  item(browser_text::kReload, ready, [this] { actions_.reload(); });
  item(browser_text::kNewTab, true, [this] { actions_.newTab(); });
  // Looks up the current tab when chosen, not when the menu was built.
  item(browser_text::kCloseThisTab, true, [this] { actions_.close(model_.current()); });
  item(browser_text::kBackToPanel, true, [this] { actions_.showPanel(); });
  menu->show_all();
  menuButton_.set_popup(*menu);
}

void TabStrip::focusTab(const TabPtr& tab) {
  auto* chip = dynamic_cast<TabChip*>(chipOf(tab));
  if (!chip) return;
  chip->grab_focus();
  // The chip shows whole in a row that scrolls.
  showWhole(*chip, strip_, stripScroll_);
}

void TabStrip::moveChipFocus(const TabPtr& from, int step) {
  const int n = static_cast<int>(model_.tabs().size());
  const int i = model_.indexOf(from);
  if (n == 0 || i < 0) return;
  // Wraps at both ends. C++ keeps the sign of a remainder, hence the added n: with four tabs, a
  // step of -1 from 0 gives -1, then 3, the last tab.
  focusTab(model_.tabs()[((i + step) % n + n) % n]);
}

void TabStrip::revealCurrentChip() {
  if (Gtk::Widget* chip = chipOf(model_.current())) showWhole(*chip, strip_, stripScroll_);
}

Gtk::Widget* TabStrip::chipOf(const TabPtr& tab) {
  if (!tab) return nullptr;
  for (auto* child : strip_.get_children()) {
    if (auto* chip = dynamic_cast<TabChip*>(child); chip && chip->tab() == tab) return chip;
  }
  return nullptr;
}

// ---------------------------------------------------------------- drag to reorder

// The strip is not rebuilt during a drag, and the views are never touched:
// dropping only reorders the tabs.
void TabStrip::setUpChipDrag() {
  stripDrag_ = Gtk::GestureDrag::create(strip_);
  // In the capture phase the strip sees a press before the chip under it, without taking it away:
  // the sequence is claimed only once a drag really starts.
  stripDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  stripDrag_->set_button(GDK_BUTTON_PRIMARY);
  stripDrag_->signal_drag_begin().connect([this](double x, double y) { chipPressed(x, y); });
  stripDrag_->signal_drag_update().connect([this](double dx, double dy) { chipMoved(dx, dy); });
  stripDrag_->signal_drag_end().connect([this](double, double) { chipReleased(true); });
  stripDrag_->signal_cancel().connect([this](GdkEventSequence*) { chipReleased(false); });
  stripLongPress_ = Gtk::GestureLongPress::create(strip_);
  stripLongPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  stripLongPress_->set_button(GDK_BUTTON_PRIMARY);
  stripLongPress_->signal_pressed().connect([this](double, double) { chipLongPressed(); });
}

// Empty for a press that has not become a drag yet.
TabPtr TabStrip::draggedTab() const { return chipDrag_ && chipDrag_->active ? chipDrag_->tab.lock() : nullptr; }

void TabStrip::chipPressed(double x, double y) {
  // The suppression left by an earlier drag ends with the next press.
  tapSuppressed_ = false;
  chipDrag_.reset();
  if (actions_.leaving()) return;
  for (auto* child : strip_.get_children()) {
    auto* chip = dynamic_cast<TabChip*>(child);
    auto rect = chip ? rectIn(*chip, strip_) : std::nullopt;
    if (!rect || !inside(*rect, x, y)) continue;
    auto close = rectIn(chip->closeButton(), strip_);
    // A press on the close button stays a plain click and never starts a drag.
    if (close && inside(*close, x, y)) return;
    TabPtr tab = chip->tab();
    if (!tab) return;
    ChipDrag drag;
    drag.tab = tab;
    drag.startX = drag.x = x;
    drag.startY = y;
    // Where in the chip it was grabbed, so the carried image keeps that point under the pointer.
    drag.grabX = x - rect->get_x();
    drag.top = rect->get_y();
    // In the wide layout movement alone may start the drag; in the narrow one it has to wait for a
    // long press.
    drag.armed = wide_;
    chipDrag_ = drag;
    return;
  }
}

void TabStrip::chipLongPressed() {
  if (!chipDrag_ || chipDrag_->active || wide_) return;
  chipDrag_->armed = true;
  startChipDrag();
}

void TabStrip::chipMoved(double dx, double dy) {
  if (!chipDrag_) return;
  // Recorded even before the drag starts, so the image first appears at the pointer's present
  // place and not where it was pressed.
  chipDrag_->x = chipDrag_->startX + dx;
  if (!chipDrag_->active) {
    if (!chipDrag_->armed) return;
    const int threshold = Gtk::Settings::get_default()->property_gtk_dnd_drag_threshold();
    // Small shakes stay a tap. With a threshold of 8, a move of 3 and 4 is a distance of 5 and is
    // ignored, while 6 and 8 gives 10 and starts the drag.
    if (std::hypot(dx, dy) < threshold) return;
    startChipDrag();
    // startChipDrag drops the drag when its tab no longer has a chip.
    if (!chipDrag_) return;
  }
  moveDragProxy(chipDrag_->x);
}

void TabStrip::startChipDrag() {
  Gtk::Widget* chip = chipOf(chipDrag_->tab.lock());
  if (!chip) {
    chipDrag_.reset();
    return;
  }
  chipDrag_->active = true;
  // Claiming the sequence cancels the other gestures on it, so the same movement cannot also
  // scroll the row.
  stripDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  showDragProxy(*chip);
}

// The chip as it is drawn, carried on a transparent surface without a
// shadow (a pop-up window: no frame from the window manager).
void TabStrip::showDragProxy(Gtk::Widget& chip) {
  const int w = chip.get_allocated_width(), h = chip.get_allocated_height();
  dragImage_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    auto cr = Cairo::Context::create(dragImage_);
    gtk_widget_draw(chip.gobj(), cr->cobj());
  }
  // Faded only after the picture was taken, so the carried copy is at full strength while the chip
  // left in the row marks where it came from.
  chip.set_opacity(0.35);
  dragProxy_ = std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP);
  Gtk::Window& proxy = *dragProxy_;
  proxy.set_type_hint(Gdk::WINDOW_TYPE_HINT_DND);
  if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel())) proxy.set_transient_for(*toplevel);
  // Transparency needs a visual with an alpha channel, and it has to be set before the window is
  // realised by show.
  if (auto visual = proxy.get_screen()->get_rgba_visual()) gtk_widget_set_visual(GTK_WIDGET(proxy.gobj()), visual->gobj());
  proxy.set_app_paintable(true);
  proxy.set_accept_focus(false);
  proxy.set_default_size(w, h);
  proxy.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        // Replaces the window's pixels with fully transparent ones before the chip is painted over
        // them; returning true keeps GTK from drawing its own background.
        cr->set_operator(Cairo::OPERATOR_SOURCE);
        cr->set_source_rgba(0, 0, 0, 0);
        cr->paint();
        cr->set_operator(Cairo::OPERATOR_OVER);
        if (dragImage_) {
          cr->set_source(dragImage_, 0, 0);
          cr->paint();
        }
        return true;
      },
      false);
  moveDragProxy(chipDrag_->x);
  proxy.show();
}

void TabStrip::moveDragProxy(double x) {
  if (!dragProxy_ || !chipDrag_ || !strip_.get_window()) return;
  int ox = 0, oy = 0;
  strip_.get_window()->get_origin(ox, oy);
  // A box has no window of its own, so the origin is that of the window it is drawn in and the
  // strip's offset must be added. Grabbed 50 into the chip with the pointer at 300, the image
  // starts 250 into the strip.
  const Gtk::Allocation a = strip_.get_allocation();
  dragProxy_->move(ox + a.get_x() + static_cast<int>(x - chipDrag_->grabX), oy + a.get_y() + chipDrag_->top);
}

// The drop slot: after every chip whose middle the pointer has passed in
// reading order.
int TabStrip::dropSlot(double x) {
  int slot = 0;
  const bool rtl = strip_.get_direction() == Gtk::TEXT_DIR_RTL;
  for (int i = 0; i < static_cast<int>(model_.tabs().size()); ++i) {
    Gtk::Widget* chip = chipOf(model_.tabs()[i]);
    auto rect = chip ? rectIn(*chip, strip_) : std::nullopt;
    if (!rect) continue;
    const double middle = rect->get_x() + rect->get_width() / 2.0;
    // With chips 200 wide from 0, the middles lie at 100, 300 and 500, so x = 350 gives slot 2.
    // Slots run from 0 to the number of tabs, counted with the dragged tab still in its place.
    if (rtl ? x < middle : x > middle) slot = i + 1;
  }
  return slot;
}

void TabStrip::chipReleased(bool drop) {
  if (!chipDrag_) return;
  const ChipDrag drag = *chipDrag_;
  // Cleared first, so that an end and a cancel for the same press are handled once and a render
  // from the callbacks is no longer put off.
  chipDrag_.reset();
  int from = -1, slot = -1;
  if (drag.active) {
    // Keeps the release that ends a drag from also selecting the chip.
    tapSuppressed_ = true;
    dragProxy_.reset();
    dragImage_.clear();
    TabPtr tab = drag.tab.lock();
    if (Gtk::Widget* chip = chipOf(tab)) chip->set_opacity(1);
    from = tab ? model_.indexOf(tab) : -1;
    // A cancelled drag, or one whose tab has gone, leaves the slot at -1 and reorders nothing.
    if (drop && from >= 0) slot = dropSlot(drag.x);
  }
  // After the event: the chip under the pointer must outlive its dispatch.
  afterFrame(lifetime_.token(), [this, from, slot] {
    if (from >= 0 && slot >= 0) {
      actions_.reorder(from, slot);
    } else if (barsDeferred_) {
      actions_.renderAgain();
    }
  });
}

}  // namespace talvero
