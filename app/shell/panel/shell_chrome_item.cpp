/*
 * Builds the small widgets the chrome reuses and turns pointer and key input on an item into one
 * tap. Enter, leave, press and release only move the hovered and pressed flags and ask for a
 * redraw, so a subclass can paint its state from them. A release inside a pressed item queues
 * tap() on the main loop, while the key button calls it directly; both end in the callback given
 * at construction.
 */
#include "app/shell/panel/shell_chrome_item.h"

#include <cmath>

#include "app/core/format/persian_format.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/shell/panel/shell_texts.h"
#include "app/ui/theme/tone.h"
#include "app/shell/window/key_button.h"

namespace talvero {

Gtk::Widget* divider(int marginStart, int marginEnd, int marginVertical) {
  auto* line = Gtk::make_managed<Gtk::DrawingArea>();
  line->set_size_request(-1, 1);
  line->set_margin_start(marginStart);
  line->set_margin_end(marginEnd);
  line->set_margin_top(marginVertical);
  line->set_margin_bottom(marginVertical);
  line->signal_draw().connect([line](const Cairo::RefPtr<Cairo::Context>& cr) {
    setSourceColor(cr, paletteOf(*line).border);
    cr->rectangle(0, 0, line->get_allocated_width(), 1);
    cr->fill();
    return true;
  });
  return line;
}

// The pill a section's item carries, or none.
Gtk::Widget* badgeWidget(const SectionBadge& badge) {
  // A count is drawn as it comes, zero included; only the kind none gives nullptr, which a caller
  // must test before packing it.
  switch (badge.kind) {
    case SectionBadge::Kind::count: return countPill(badge.count);
    case SectionBadge::Kind::proxyOn: return Gtk::make_managed<Pill>(shell_text::kProxyOn, Tone::success, true);
    case SectionBadge::Kind::none: break;
  }
  return nullptr;
}

// The name of a section's item: its label and its count, when it has one
// (also where the compact rail draws only a dot).
Glib::ustring badgedName(Section section, const Glib::ustring& label, const BadgeInputs& badges) {
  // The place is fixed to railWide wherever the item sits, so the spoken name does not depend on
  // how the badge is drawn there. A proxyOn badge leaves the label as it is.
  const SectionBadge badge = sectionBadge(section, badges, ItemPlace::railWide);
  return badge.kind == SectionBadge::Kind::count ? withBadge(label, countBadge(badge.count)) : label;
}

// The overlay is measured by the icon and its margins alone, and the dot is pinned to that larger
// box. With px 24, above 2, beyond 4 and dot 8, an icon that is 24 square makes a box 32 wide and
// 26 high, and the dot covers the icon's last 4 pixels and the 4 beyond.
DottedIcon::DottedIcon(IconCode icon, int px, std::optional<ColorRole> color, int dot, int above, int beyond) {
  auto* i = Gtk::make_managed<Icon>(icon, px, color);
  i->set_margin_top(above);
  i->set_margin_start(beyond);
  i->set_margin_end(beyond);
  add(*i);
  icon_ = i;
  auto* d = Gtk::make_managed<Gtk::DrawingArea>();
  d->set_size_request(dot, dot);
  d->set_halign(Gtk::ALIGN_END);
  d->set_valign(Gtk::ALIGN_START);
  d->signal_draw().connect([d](const Cairo::RefPtr<Cairo::Context>& cr) {
    const double r = d->get_allocated_width() / 2.0;
    cr->arc(r, r, r, 0, 2 * M_PI);
    setSourceColor(cr, paletteOf(*d).dangerColor);
    cr->fill();
    return true;
  });
  add_overlay(*d);
  show_all_children();
}

Pill* countPill(int n) { return Gtk::make_managed<Pill>(toPersianDigits(n, true), Tone::danger, false); }

// ---------------------------------------------------------------- ChromeItem

ChromeItem::ChromeItem(const Glib::ustring& name, std::function<void()> onTap) : onTap_(std::move(onTap)) {
  set_visible_window(false);
  makeKeyButton(*this, name, [this] { tap(); });
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
}

void ChromeItem::tap() {
  if (onTap_) onTap_();
}

bool ChromeItem::on_enter_notify_event(GdkEventCrossing* event) {
  // Moving onto a child window reports an inferior crossing; the pointer is still over the item,
  // so the hover stays.
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = true;
    hoverChanged();
  }
  return false;
}

bool ChromeItem::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = false;
    // Leaving also cancels the press: dragging out, back in and then releasing does not tap.
    pressed_ = false;
    hoverChanged();
  }
  return false;
}

bool ChromeItem::on_button_press_event(GdkEventButton* event) {
  // GDK sends an extra double-press event after the second plain press; only the plain ones count.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  queue_draw();
  return true;
}

bool ChromeItem::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !pressed_) return false;
  pressed_ = false;
  queue_draw();
  // The press grabs the pointer, so the release arrives here even from outside. In an item 50
  // high, y from 0 to just under 50 is inside.
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  // The tap may replace this item: it runs from the main loop.
  if (inside) {
    // If the item is destroyed first, mem_fun on a trackable object empties the slot and the tap
    // is dropped.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ChromeItem::tap));
  }
  return true;
}

}  // namespace talvero
