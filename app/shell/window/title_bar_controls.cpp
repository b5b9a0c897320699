/*
 * Draws the bar's controls and turns clicks and keys into their actions. Mouse clicks copy the
 * action into an idle callback, because running it may rebuild the bar and delete the control that
 * was clicked; keys arrive through makeKeyButton, which defers by itself, and call activate
 * directly. Hover and selection are kept as flags from which colours are chosen. The switch pairs
 * two pills, and since each rebuild creates new ones, a pill is told its former state so that it
 * can fade from there.
 */
#include "app/shell/window/title_bar_controls.h"

#include "app/ui/kit/paint.h"
#include "app/ui/theme/easing.h"
#include "app/shell/window/key_button.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/title_bar_texts.h"

namespace talvero {

// ---------------------------------------------------------------- button

TitleBarButton::TitleBarButton(IconCode icon, int iconPx, const Glib::ustring& tooltip,
                               std::function<void()> action, bool danger, int width,
                               std::optional<ColorRole> iconColor, Gtk::Widget* customContent)
    : Glib::ObjectBase("TalveroTitleBarButton"),
      icon_(icon),
      tooltip_(tooltip),
      action_(std::move(action)),
      danger_(danger),
      iconColor_(iconColor) {
  set_visible_window(true);
  set_size_request(width, kTitleBarHeight);
  set_tooltip_text(tooltip);
  // Named by its tooltip; Space and Enter click it.
  makeKeyButton(*this, tooltip, [this] { activate(); });
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  // With custom content iconWidget_ stays null, and setHovered then changes only the background.
  if (customContent) {
    add(*customContent);
  } else {
    iconWidget_ = Gtk::make_managed<Icon>(icon, iconPx);
    add(*iconWidget_);
  }
  setHovered(false);
}

// No value means on_draw paints nothing and the bar shows through.
std::optional<Color> TitleBarButton::hoverBackground() const {
  if (!hovered_) return std::nullopt;
  if (danger_) return Color::hex(0xC42B1C);
  return AppPalette::current().strongBorder;
}

void TitleBarButton::setHovered(bool hovered) {
  hovered_ = hovered;
  if (iconWidget_) {
    // White is for the danger background alone. Otherwise the given colour holds under the pointer
    // too, so a connected proxy keeps its successColor while hovered.
    setColorRole(*iconWidget_, hovered_ && danger_ ? ColorRole::white : iconColor_.value_or(ColorRole::text));
  }
  queue_draw();
}

void TitleBarButton::activate() {
  if (action_) action_();
}

bool TitleBarButton::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The background goes first, since the base class draws the icon on top of it.
  if (auto bg = hoverBackground()) {
    setSourceColor(cr, *bg);
    cr->paint();
  }
  return Gtk::EventBox::on_draw(cr);
}

bool TitleBarButton::on_enter_notify_event(GdkEventCrossing* event) {
  // An inferior crossing means the pointer passed between the button and a child window inside it,
  // so it still counts as over the button.
  if (event->detail != GDK_NOTIFY_INFERIOR) setHovered(true);
  return false;
}

bool TitleBarButton::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    setHovered(false);
    // Leaving cancels the click: dragging out, back in and releasing does nothing.
    pressed_ = false;
  }
  return false;
}

bool TitleBarButton::on_button_press_event(GdkEventButton* event) {
  // GDK adds a GDK_2BUTTON_PRESS to the second press of a double click. It is ignored here, so a
  // double click gives two clicks, not three.
  if (event->button == 1 && event->type == GDK_BUTTON_PRESS) pressed_ = true;
  return true;  // a button is not part of the drag area
}

bool TitleBarButton::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || !pressed_) return true;
  pressed_ = false;
  // Coordinates are relative to the button, with the far edges excluded: at width 40, x may run
  // from 0 to just under 40.
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  if (inside) {
    // The action may rebuild the bar: run it after this event.
    auto action = action_;
    Glib::signal_idle().connect_once([action] {
      if (action) action();
    });
  }
  return true;
}

// ---------------------------------------------------------------- bell

NotificationBell::NotificationBell(int unread) : unread_(unread) {
  set_size_request(24, 24);  // the 24 x 22 box, and 2 above it for the badge
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

bool NotificationBell::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const PaletteRoles& p = AppPalette::current();
  const double boxTop = 2, boxW = 24, boxH = 22;
  auto layout = create_pango_layout(iconText(icons::bell));
  Pango::FontDescription iconFont;
  iconFont.set_family(kIconFontFamily);
  // An absolute size is in device units, so the glyph stays 19 pixels whatever the font
  // resolution.
  iconFont.set_absolute_size(19 * PANGO_SCALE);
  layout->set_font_description(iconFont);
  Pango::Rectangle ink, logical;
  layout->get_pixel_extents(ink, logical);
  setSourceColor(cr, p.text);
  // Sets the glyph's logical box 1 pixel from the right and on the bottom edge. For a 19 x 19 box
  // at offset 0 that is x = 24 - 1 - 19 = 4 and y = 2 + 22 - 19 = 5.
  cr->move_to(boxW - 1 - logical.get_width() - logical.get_x(), boxTop + boxH - logical.get_height() - logical.get_y());
  layout->show_in_cairo_context(cr);

  const std::string badge = bellBadgeText(unread_);
  // An empty text means no badge. It is drawn after the glyph so that it covers the glyph's
  // corner.
  if (!badge.empty()) {
    auto text = create_pango_layout(badge);
    Pango::FontDescription font("Vazirmatn");
    font.set_absolute_size(8.5 * PANGO_SCALE);
    font.set_weight(Pango::Weight(800));
    text->set_font_description(font);
    int tw = 0, th = 0;
    text->get_pixel_size(tw, th);
    // Text 5 wide needs 11, so the badge stays at 14, a circle; text 12 wide stretches it to 18
    // with 3 on each side.
    const double w = std::max(14.0, tw + 6.0), h = 14;
    setSourceColor(cr, p.dangerColor);
    roundedRectPath(cr, 0, 0, w, h, h / 2);
    cr->fill();
    cr->set_source_rgb(1, 1, 1);
    cr->move_to((w - tw) / 2.0, (h - th) / 2.0);
    text->show_in_cairo_context(cr);
  }
  return true;
}

// ---------------------------------------------------------------- switch

TitleBarSwitchPill::TitleBarSwitchPill(const Glib::ustring& label, IconCode icon, bool selected, bool compact,
                                       std::optional<std::string> count, std::function<void()> action,
                                       bool wasSelected)
    : Glib::ObjectBase("TalveroTitleBarSwitchPill"),
      label_(label),
      selected_(selected),
      action_(std::move(action)),
      from_(wasSelected ? 1 : 0),
      fill_(from_) {
  set_visible_window(true);
  set_size_request(-1, 24);
  set_tooltip_text(label);
  // A button with its selection; the tab count is part of its name.
  makeKeyButton(*this, count ? withBadge(label, *count + titlebar_text::kCountTail) : label,
                [this] { activate(); });
  // Comes after makeKeyButton, which sets up the accessible that holds the selection.
  setAccessibleSelected(*this, selected);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK |
             Gdk::LEAVE_NOTIFY_MASK);
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  // Compact drops the label below as well, leaving it to the tooltip and the accessible name; a
  // count is still shown.
  const int pad = compact ? 9 : 12;
  row->set_margin_start(pad);
  row->set_margin_end(pad);
  auto* glyph = Gtk::make_managed<Icon>(icon, 15);
  row->pack_start(*glyph, false, false);
  // Whatever is put in content_ is recoloured together by applyContentColour.
  content_.push_back(glyph);
  if (!compact) {
    auto* text = makeText(label, textStyle(TextRole::smallHeavy).oneLine());
    text->set_margin_start(6);
    row->pack_start(*text, false, false);
    content_.push_back(text);
  }
  if (count) {
    auto* text = makeText(*count, textStyle(TextRole::titleBarCount).oneLine());
    text->set_margin_start(5);
    row->pack_start(*text, false, false);
    content_.push_back(text);
  }
  add(*row);
  applyContentColour();
}

void TitleBarSwitchPill::on_map() {
  Gtk::EventBox::on_map();
  const double target = selected_ ? 1 : 0;
  // An unchanged pill already has its target fill and never starts. After a finished run the two
  // are equal as well, so mapping the pill again does not replay it.
  if (fill_ == target || tick_.running()) return;
  animStart_ = g_get_monotonic_time();
  tick_.start(*this, [this, target] {
    // Microseconds to milliseconds, then to a share of kFillMs: 0 at the start, 1 when the time is
    // up. Returning true asks for another tick.
    const double x = (g_get_monotonic_time() - animStart_) / 1000.0 / kFillMs;
    fill_ = from_ + (target - from_) * easeOut(x);
    queue_draw();
    if (x < 1) return true;
    // Lands on the exact target, which the equality test at the top of on_map relies on.
    fill_ = target;
    return false;
  });
}

void TitleBarSwitchPill::on_realize() {
  Gtk::EventBox::on_realize();
  // The selected pill ignores clicks, so it keeps the ordinary cursor.
  if (!selected_) get_window()->set_cursor(Gdk::Cursor::create(get_display(), "pointer"));
}

void TitleBarSwitchPill::applyContentColour() {
  // Selection wins over hover: the selected pill's content stays white under the pointer.
  const ColorRole role = selected_ ? ColorRole::white : hovered_ ? ColorRole::text : ColorRole::mutedText;
  for (Gtk::Widget* w : content_) setColorRole(*w, role);
}

void TitleBarSwitchPill::activate() {
  if (!selected_ && action_) action_();
}

bool TitleBarSwitchPill::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  if (fill_ > 0) {
    // fill_ is the opacity of the accent colour, so a pill losing its selection fades from 1 to 0
    // while the other rises.
    setSourceColor(cr, AppPalette::current().accentColor, fill_);
    roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), 999);
    cr->fill();
  }
  return Gtk::EventBox::on_draw(cr);
}

bool TitleBarSwitchPill::on_enter_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = true;
    applyContentColour();
  }
  return false;
}

bool TitleBarSwitchPill::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = false;
    applyContentColour();
  }
  return false;
}

bool TitleBarSwitchPill::on_button_release_event(GdkEventButton* event) {
  if (event->button != 1 || selected_) return true;
  // Bringing the other layer in front can rebuild the bar and delete this pill, so the copied
  // action runs after the event.
  auto action = action_;
  Glib::signal_idle().connect_once([action] {
    if (action) action();
  });
  return true;
}

TitleBarSwitch::TitleBarSwitch(bool servicesInFront, int tabCount, bool compact,
                               std::function<void()> panelAction, std::function<void()> servicesAction,
                               bool wasServicesInFront) {
  set_visible_window(true);
  set_size_request(-1, 28);
  set_valign(Gtk::ALIGN_CENTER);
  set_halign(Gtk::ALIGN_CENTER);
  // 2 above and below the 24-pixel pills make up the requested height of 28.
  row_.set_margin_top(2);
  row_.set_margin_bottom(2);
  row_.set_margin_start(2);
  row_.set_margin_end(2);
  // Both pills derive from the same two flags, so exactly one is selected and exactly one was
  // selected before. Only the services pill gets a count.
  panel_ = Gtk::make_managed<TitleBarSwitchPill>(titlebar_text::kSwitchPanel, icons::panel, !servicesInFront,
                                                 compact, std::nullopt, std::move(panelAction), !wasServicesInFront);
  services_ = Gtk::make_managed<TitleBarSwitchPill>(titlebar_text::kSwitchServices, icons::subscriptions,
                                                    servicesInFront, compact, servicesCountText(tabCount),
                                                    std::move(servicesAction), wasServicesInFront);
  // Panel goes first; the bar sets the switch right to left, which puts it at the right.
  row_.pack_start(*panel_, false, false);
  row_.pack_start(*services_, false, false);
  add(row_);
}

bool TitleBarSwitch::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // The frame is painted before the base class draws the pills over it.
  paintSoftFrame(cr, get_allocated_width(), get_allocated_height(), 999, AppPalette::current());
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace talvero
