/*
 * Builds the panel's navigation chrome from a ChromeState: side rail, bottom bar, phone app bar
 * and menu sheet. ChromeItem turns pointer events into hover, pressed and tap, and the rail, bar
 * and sheet items put their own looks on top of it. The build functions bind each section item's
 * tap to the caller's action with that item's index and link the items for the arrow keys. The
 * rail and the bottom bar can hand out their items, so a selection changes in place through
 * setSelected, while the sheet's content is rebuilt whenever its notifier fires.
 */
#include "app/shell/panel/shell_chrome.h"

#include <cmath>

#include "app/core/format/persian_format.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/panel/shell_texts.h"
#include "app/ui/theme/tone.h"
#include "app/shell/window/key_button.h"

namespace talvero {

namespace {

constexpr int kRailItemRadius = 16;
constexpr int kNavPillHeight = 30;
constexpr int kNavItemHeight = 54;
constexpr int kBottomBarRadius = 34;
// Both bar margins are measured to the painted edge; buildBottomBar takes the shadow's room off
// them.
constexpr int kBottomBarSideMargin = 16;
constexpr int kBottomBarBottomMargin = 14;


Gtk::Widget* divider(int marginStart, int marginEnd, int marginVertical) {
  auto* line = Gtk::make_managed<Gtk::DrawingArea>();
  line->set_size_request(-1, 1);
  line->set_margin_start(marginStart);
  line->set_margin_end(marginEnd);
  line->set_margin_top(marginVertical);
  line->set_margin_bottom(marginVertical);
  // The handler belongs to the line's own signal, so the captured pointer cannot outlive the
  // widget. The colour is looked up at each draw and so follows the palette in force.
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
  // A section without a badge gives null, which the callers test before packing anything.
  switch (badge.kind) {
    case SectionBadge::Kind::count: return countPill(badge.count);
    case SectionBadge::Kind::proxyOn: return Gtk::make_managed<Pill>(shell_text::kProxyOn, Tone::success, true);
    case SectionBadge::Kind::none: break;
  }
  return nullptr;
}

// The name of a section's item: its label and its count, when it has one
// (also where the compact rail draws only a dot).
Glib::ustring badgedName(int index, const Glib::ustring& label, const BadgeInputs& badges) {
  // The wide rail's badge is asked for whatever the layout, so the name does not depend on how the
  // badge is drawn. Only a count is added to the name; the proxy pill leaves the plain label.
  const SectionBadge badge = sectionBadge(index, badges, ItemPlace::railWide);
  return badge.kind == SectionBadge::Kind::count ? withBadge(label, countBadge(badge.count)) : label;
}

// A box that paints itself with a palette role (the rail's card background
// and its border on the end side toward the content).
class RailSurface : public Gtk::Box {
 public:
  RailSurface() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& palette = paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    setSourceColor(cr, palette.card);
    cr->rectangle(0, 0, w, h);
    cr->fill();
    // The end side: the left edge in right to left.
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    setSourceColor(cr, palette.border);
    // The border is one pixel inside the allocation: on a rail 200 wide it covers 199 to 200 from
    // left to right, and 0 to 1 from right to left.
    cr->rectangle(rtl ? 0 : w - 1, 0, 1, h);
    cr->fill();
    // The children are drawn by the base handler, so the background has to be painted before it.
    return Gtk::Box::on_draw(cr);
  }
};

// The floating bottom bar's surface.
class BottomBarSurface : public Gtk::Box {
 public:
  BottomBarSurface() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& palette = paletteOf(*this);
    // This compares addresses, not colours: it holds only while paletteOf and paletteFor return
    // references to the same palette object.
    const bool dark = &palette == &paletteFor(Brightness::dark);
    const double w = get_allocated_width(), h = get_allocated_height();
    const double inset = 12;  // room for the shadow inside the allocation
    // Shadows go first, then the fill, then the border, as each layer covers part of the one
    // before. The fill is not fully opaque, so some of what lies beneath shows through it.
    paintShadow(cr, Shadow{Color::hex(0x000000, dark ? 0.35 : 0.10), 0, 6, 18}, inset, inset, w - 2 * inset,
                h - 2 * inset, kBottomBarRadius);
    if (!dark) {
      paintShadow(cr, Shadow{kBrandDeep.withOpacity(0.06), 0, 2, 6}, inset, inset, w - 2 * inset, h - 2 * inset,
                  kBottomBarRadius);
    }
    roundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, kBottomBarRadius);
    setSourceColor(cr, palette.card, dark ? 0.86 : 0.92);
    // Filling without dropping the path lets the stroke below reuse the same rounded outline.
    cr->fill_preserve();
    setSourceColor(cr, dark ? Color::hex(0xFFFFFF, 0.10) : Color::hex(0x000000, 0.06));
    cr->set_line_width(0.8);
    cr->stroke();
    return Gtk::Box::on_draw(cr);
  }
};

// The menu sheet's header band.
class GradientBand : public Gtk::Box {
 public:
  GradientBand() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->rectangle(0, 0, w, h);
    fillGradient(cr, brandGradient, 0, 0, w, h);
    return Gtk::Box::on_draw(cr);
  }
};

// An icon with the danger dot over its top end corner.
class DottedIcon : public Gtk::Overlay {
 public:
  // The margins around the glyph make room for the dot to stand partly off it. The compact rail
  // passes a 22 pixel icon, a dot of 8, 2 above and 4 beyond: the overlay is then 22 + 4 + 4 = 30
  // wide, and the dot takes the last 8 of it, half beyond the glyph and half over it.
  DottedIcon(IconCode icon, int px, std::optional<ColorRole> color, int dot, int above, int beyond) {
    auto* i = Gtk::make_managed<Icon>(icon, px, color);
    i->set_margin_top(above);
    i->set_margin_start(beyond);
    i->set_margin_end(beyond);
    add(*i);
    icon_ = i;
    auto* d = Gtk::make_managed<Gtk::DrawingArea>();
    d->set_size_request(dot, dot);
    // The end side follows the text direction, so the dot sits at the top left in a right to left
    // layout.
    d->set_halign(Gtk::ALIGN_END);
    d->set_valign(Gtk::ALIGN_START);
    d->signal_draw().connect([d](const Cairo::RefPtr<Cairo::Context>& cr) {
      // Half the allocated width serves as radius and as both centre coordinates, so the dot must
      // be allocated as a square; a dot of 8 is a circle of radius 4 around (4, 4).
      const double r = d->get_allocated_width() / 2.0;
      cr->arc(r, r, r, 0, 2 * M_PI);
      setSourceColor(cr, paletteOf(*d).dangerColor);
      cr->fill();
      return true;
    });
    add_overlay(*d);
    show_all_children();
  }
  Icon& icon() { return *icon_; }

 private:
  Icon* icon_;
};

}  // namespace

Pill* countPill(int n) { return Gtk::make_managed<Pill>(toPersianDigits(n, true), Tone::danger, false); }

// ---------------------------------------------------------------- ChromeItem

ChromeItem::ChromeItem(const Glib::ustring& name, std::function<void()> onTap) : onTap_(std::move(onTap)) {
  // Without a visible window the item only gets an input window, so the surface behind it shows
  // through and the subclasses paint their own background in on_draw.
  set_visible_window(false);
  makeKeyButton(*this, name, [this] { tap(); });
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK);
}

void ChromeItem::tap() {
  // An item may be built without an action; its tap then does nothing.
  if (onTap_) onTap_();
}

bool ChromeItem::on_enter_notify_event(GdkEventCrossing* event) {
  // An inferior crossing means the pointer moved between the item and a window inside it. It never
  // left the item, so the hover state stays as it is.
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = true;
    hoverChanged();
  }
  return false;
}

bool ChromeItem::on_leave_notify_event(GdkEventCrossing* event) {
  if (event->detail != GDK_NOTIFY_INFERIOR) {
    hovered_ = false;
    // Leaving also gives up the press: a button released after that no longer taps, even if the
    // pointer has come back in the meantime.
    pressed_ = false;
    hoverChanged();
  }
  return false;
}

bool ChromeItem::on_button_press_event(GdkEventButton* event) {
  // GTK sends a double click as an extra event of another type after the ordinary presses. The
  // type check keeps that extra event from counting as a press.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
  pressed_ = true;
  queue_draw();
  return true;
}

bool ChromeItem::on_button_release_event(GdkEventButton* event) {
  // Only a release that ends a press begun on this item counts; others are passed on.
  if (event->button != 1 || !pressed_) return false;
  pressed_ = false;
  queue_draw();
  // Event positions are relative to the item, so on an item 100 wide x from 0 up to, but not
  // including, 100 is inside. A release elsewhere ends the press without a tap.
  const bool inside = event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() &&
                      event->y < get_allocated_height();
  // The tap may replace this item: it runs from the main loop.
  if (inside) {
    // The slot made by mem_fun is tied to this object, so if the item is destroyed before the idle
    // call comes, the tap is dropped instead of reaching a dead widget.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &ChromeItem::tap));
  }
  return true;
}

// ---------------------------------------------------------------- NavItem

NavItem::NavItem(const Glib::ustring& label, IconCode icon, IconCode selectedIcon, bool selected,
                 std::function<void()> onTap)
    : Glib::ObjectBase("TalveroNavItem"),
      ChromeItem(label, std::move(onTap)),
      selected_(!selected),
      icon_(icon),
      selectedIcon_(selectedIcon),
      pill_(Gtk::ORIENTATION_VERTICAL, 0) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->set_size_request(-1, kNavItemHeight);
  column->set_valign(Gtk::ALIGN_CENTER);
  pill_.set_halign(Gtk::ALIGN_CENTER);
  // Fill, glow and width come from the stylesheet, which animates them.
  pill_.get_style_context()->add_class("nav-pill");
  pill_.set_size_request(-1, kNavPillHeight);
  get_style_context()->add_class("nav-item");
  glyph_ = Gtk::make_managed<Icon>(icon, 21);
  pill_.pack_start(*glyph_, true, true);
  column->pack_start(pill_, false, false);
  text_ = Gtk::make_managed<Gtk::Label>(label);
  column->pack_start(*text_, false, false);
  add(*column);
  // The member starts as the opposite of the argument, which makes this first call pass the early
  // return and apply the full look. Starting it at the argument's own value would leave the label
  // unstyled.
  setSelected(selected);
  show_all_children();
}

void NavItem::setSelected(bool selected) {
  // Repeating the current selection costs nothing, so a caller can set it on every item after each
  // change.
  if (selected == selected_) return;
  selected_ = selected;
  setAccessibleSelected(*this, selected);
  // The class alone carries the pill's look; the icon, its colour and the label are not covered by
  // it and are set below.
  if (selected) {
    pill_.get_style_context()->add_class("selected");
  } else {
    pill_.get_style_context()->remove_class("selected");
  }
  glyph_->setIcon(selected ? selectedIcon_ : icon_);
  setColorRole(*glyph_, selected ? ColorRole::white : ColorRole::mutedText);
  styleLabel(*text_, textStyle(TextRole::small)
                         .sized(11)
                         .weighted(selected ? 800 : 600)
                         .spaced(1.2)
                         .ellipsized()
                         .centered()
                         .in(selected ? ColorRole::accentColor : ColorRole::mutedText));
  queue_draw();
}

// ---------------------------------------------------------------- RailItem

RailItem::RailItem(RailItemParams params)
    : Glib::ObjectBase("TalveroRailItem"),
      ChromeItem(params.name.empty() ? params.label : params.name, params.onTap),
      params_(std::move(params)) {
  // The base class has already read the name and the action from params before params_ takes the
  // rest over; the base is initialised first, so the move does not empty them too early. An item
  // that is not selectable reports no selected state to accessibility tools.
  if (params_.selectable) setAccessibleSelected(*this, params_.selected);
  // The background comes from the stylesheet, which animates its changes.
  get_style_context()->add_class("rail-item");
  set_margin_top(2);
  set_margin_bottom(2);
  if (params_.compact) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    // The 12 taken off comes back as the margins of 6 above and below, so the content asks for 44
    // + 12 = 56 in height. The item's own outer margins of 2 are added to that.
    column->set_size_request(-1, 56 - 12);
    setMargins(*column, 6, 4, 6, 4);
    if (params_.badge) {
      auto* dotted = Gtk::make_managed<DottedIcon>(params_.icon, 22, std::nullopt, 8, 2, 4);
      dotted->set_halign(Gtk::ALIGN_CENTER);
      // The glyph inside the dotted icon is kept here, so later icon and colour changes work the
      // same with and without a dot.
      iconWidget_ = &dotted->icon();
      column->pack_start(*dotted, false, false);
    } else {
      iconWidget_ = Gtk::make_managed<Icon>(params_.icon, 22);
      iconWidget_->set_halign(Gtk::ALIGN_CENTER);
      column->pack_start(*iconWidget_, false, false);
    }
    labelWidget_ = makeText(params_.label, labelStyle());
    column->pack_start(*labelWidget_, false, false);
    add(*column);
  } else {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    // As in the compact layout, the two margins of 6 bring the 34 back up to 46.
    row->set_size_request(-1, 46 - 12);
    setMargins(*row, 6, 14, 6, 14);
    iconWidget_ = Gtk::make_managed<Icon>(params_.icon, 21);
    iconWidget_->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*iconWidget_, false, false);
    labelWidget_ = makeText(params_.label, labelStyle());
    labelWidget_->set_xalign(0);
    row->pack_start(*labelWidget_, true, true);
    if (params_.badge) row->pack_start(*params_.badge, false, false);
    add(*row);
  }
  // This dereferences the icon and the label, so it must come after the layout branch that creates
  // them.
  applyColours();
  show_all_children();
}

TextStyle RailItem::labelStyle() const {
  // The weight depends on the selection, so the style is worked out anew on each call and
  // setSelected has to apply it again after changing params_.
  TextStyle style = textStyle(TextRole::bodySmall).weighted(params_.selected ? 800 : 600).ellipsized();
  return params_.compact ? style.sized(10.5).centered() : style;
}

void RailItem::setSelected(bool selected, IconCode icon) {
  // The icon is compared too, because a section's icon can change with the proxy's state while its
  // selection stays the same.
  if (selected == params_.selected && icon == params_.icon) return;
  params_.selected = selected;
  params_.icon = icon;
  if (params_.selectable) setAccessibleSelected(*this, selected);
  iconWidget_->setIcon(icon);
  styleLabel(*labelWidget_, labelStyle());
  // Only the wide layout aligns its label to the start. That is set again here so that it holds
  // whatever the fresh style does to the alignment.
  if (!params_.compact) labelWidget_->set_xalign(0);
  applyColours();
  queue_draw();
}

void RailItem::applyColours() {
  auto context = get_style_context();
  // The two classes are never on together: an item both selected and hovered carries only
  // "selected", and gains "hovered" if it loses the selection under the pointer.
  for (auto [name, on] : {std::pair{"selected", params_.selected}, std::pair{"hovered", hovered() && !params_.selected}}) {
    if (on) {
      context->add_class(name);
    } else {
      context->remove_class(name);
    }
  }
  // The first match wins: white on the selected item, then the item's own colour, then the hover
  // or muted colour. The logout has its own colour, so hovering does not change its text.
  std::optional<ColorRole> role;
  if (params_.selected) {
    role = ColorRole::white;
  } else if (params_.color) {
    role = params_.color;
  } else {
    role = hovered() ? ColorRole::text : ColorRole::mutedText;
  }
  setColorRole(*iconWidget_, role);
  setColorRole(*labelWidget_, role);
}

bool RailItem::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  // An event box without a visible window does not paint its stylesheet background by itself, so
  // it is rendered here.
  get_style_context()->render_background(cr, 0, 0, w, h);
  // The press tint lies over the background and under the content. It is white on a selected item
  // and the accent colour elsewhere, at a tenth of full strength.
  if (pressed()) {
    roundedRectPath(cr, 0, 0, w, h, kRailItemRadius);
    setSourceColor(cr, params_.selected ? Color::hex(0xFFFFFF) : paletteOf(*this).accentColor, 0.10);
    cr->fill();
  }
  return ChromeItem::on_draw(cr);
}

void RailItem::hoverChanged() {
  // The hover shows both in the stylesheet class and in the icon and label colours, and
  // applyColours sets all of them.
  applyColours();
  queue_draw();
}

// ---------------------------------------------------------------- MenuSheetItem

MenuSheetItem::MenuSheetItem(IconCode icon, const Glib::ustring& label, Gtk::Widget* trailing,
                             std::optional<ColorRole> color, std::function<void()> onTap, const Glib::ustring& name)
    : Glib::ObjectBase("TalveroMenuSheetItem"),
      ChromeItem(name.empty() ? label : name, std::move(onTap)),
      trailing_(trailing),
      color_(color) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_size_request(-1, 50);
  row->set_margin_start(12);
  row->set_margin_end(12);
  auto* glyph = Gtk::make_managed<Icon>(icon, 21, color ? *color : ColorRole::mutedText);
  glyph->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*glyph, false, false);
  auto* text = makeText(label, textStyle(TextRole::bodyStrong).in(color ? *color : ColorRole::text).ellipsized());
  text->set_xalign(0);
  row->pack_start(*text, true, true);
  if (trailing) row->pack_start(*trailing, false, false);
  add(*row);
  show_all_children();
}

bool MenuSheetItem::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // A press outranks the hover: the tint is 0.08 while pressed and 0.04 while only hovered. An
  // item with its own colour, such as the logout, is tinted with that colour instead of the
  // accent.
  if (pressed() || hovered()) {
    const auto& palette = paletteOf(*this);
    roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), 16);
    setSourceColor(cr, color_ ? roleColor(palette, *color_) : palette.accentColor, pressed() ? 0.08 : 0.04);
    cr->fill();
  }
  return ChromeItem::on_draw(cr);
}

// ---------------------------------------------------------------- layouts

Gtk::Widget* buildSideRail(bool compact, const ChromeState& state, const RailActions& actions,
                           std::vector<RailItem*>* items) {
  // The caller's list is emptied first, so no pointers to the items of an earlier rail stay in it.
  if (items) items->clear();
  std::vector<Gtk::Widget*> keyed;  // the arrow keys' column, the logout last
  const ItemPlace place = compact ? ItemPlace::railCompact : ItemPlace::railWide;
  auto* rail = Gtk::make_managed<RailSurface>();
  rail->set_size_request(compact ? kRailCompactWidth : kRailWideWidth, -1);
  rail->set_hexpand(false);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const int pad = compact ? 8 : 12;
  setMargins(*list, 12, pad, 8, pad);
  for (int i = 0; i < kMainSectionCount; ++i) {
    RailItemParams p;
    p.selected = state.section == i;
    p.icon = sectionIcon(i, p.selected, false);
    p.label = sectionItemLabel(i, place);
    p.compact = compact;
    // The action and the index are copied into the closure, as the item is tapped long after the
    // loop and the arguments are gone.
    p.onTap = [select = actions.select, i] { select(i); };
    auto* item = Gtk::make_managed<RailItem>(std::move(p));
    if (items) items->push_back(item);
    keyed.push_back(item);
    list->pack_start(*item, false, false);
  }
  list->pack_start(*divider(0, 0, 8), false, false);
  for (int i = kMainSectionCount; i < kSectionCount; ++i) {
    RailItemParams p;
    p.selected = state.section == i;
    p.icon = sectionIcon(i, p.selected, state.badges.proxyConnected);
    p.label = sectionItemLabel(i, place);
    p.compact = compact;
    p.badge = badgeWidget(sectionBadge(i, state.badges, place));
    p.name = badgedName(i, p.label, state.badges);
    p.onTap = [select = actions.select, i] { select(i); };
    auto* item = Gtk::make_managed<RailItem>(std::move(p));
    // The second loop goes on where the first stopped, so the list holds section i at place i. The
    // logout is left out of it and is only reached through the arrow keys' list.
    if (items) items->push_back(item);
    keyed.push_back(item);
    list->pack_start(*item, false, false);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // With no horizontal scrolling the list has to fit the rail's width; only the height scrolls
  // when the window is too low for all sections.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list);
  // The scroller takes up the spare height, which keeps the footer at the bottom of the rail.
  scroller->set_vexpand(true);
  // The focused item scrolls into view.
  list->set_focus_vadjustment(scroller->get_vadjustment());
  rail->pack_start(*scroller, true, true);
  rail->pack_start(*divider(0, 0, 0), false, false);
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  setMargins(*footer, pad, pad, pad, pad);
  if (!compact) {
    auto* name = makeText(state.userName, textStyle(TextRole::caption).weighted(800).in(ColorRole::text).ellipsized());
    name->set_xalign(0);
    name->set_margin_start(14);
    footer->pack_start(*name, false, false);
  }
  RailItemParams out;
  out.icon = icons::logout;
  out.label = shell_text::kLogout;
  out.compact = compact;
  out.color = ColorRole::dangerColor;
  out.onTap = actions.logout;
  // The logout is an action, not a place, so it takes no part in the selection.
  out.selectable = false;
  auto* logout = Gtk::make_managed<RailItem>(std::move(out));
  keyed.push_back(logout);
  footer->pack_start(*logout, false, false);
  // The linking waits until the logout is in the list, so that the arrow keys reach it after the
  // last section.
  linkArrowKeys(keyed, Gtk::ORIENTATION_VERTICAL);
  rail->pack_start(*footer, false, false);
  rail->show_all();
  return rail;
}

Gtk::Widget* buildBottomBar(const ChromeState& state, const std::function<void(int index)>& select,
                            std::vector<NavItem*>* items) {
  if (items) items->clear();
  auto* bar = Gtk::make_managed<BottomBarSurface>();
  bar->set_homogeneous(true);
  // The shadow's room lies inside the allocation: the margins shrink by it.
  const int inset = 12;
  // The margin of 16 less the inset of 12 leaves 4 here, and the bar's painted edge stands 16 from
  // the side. The bottom works the same way: 14 - 12 = 2.
  bar->set_margin_start(kBottomBarSideMargin - inset);
  bar->set_margin_end(kBottomBarSideMargin - inset);
  bar->set_margin_bottom(std::max(0, kBottomBarBottomMargin - inset));
  bar->set_valign(Gtk::ALIGN_END);
  std::vector<Gtk::Widget*> keyed;
  for (int i = 0; i < kMainSectionCount; ++i) {
    const auto& s = mainSections()[i];
    auto* item = Gtk::make_managed<NavItem>(s.label, s.icon, s.selectedIcon, state.section == i,
                                           [select, i] { select(i); });
    if (items) items->push_back(item);
    keyed.push_back(item);
    // Items keep clear of the shadow's room by 4, so their content stays on the painted surface.
    // The first and last keep 12 + 6 = 18 at the bar's ends.
    item->set_margin_top(inset + 4);
    item->set_margin_bottom(inset + 4);
    if (i == 0) item->set_margin_start(inset + 6);
    if (i == kMainSectionCount - 1) item->set_margin_end(inset + 6);
    bar->pack_start(*item, true, true);
  }
  linkArrowKeys(keyed, Gtk::ORIENTATION_HORIZONTAL);
  bar->show_all();
  return bar;
}

Gtk::Widget* buildPhoneAppBar(const ChromeState& state, const AppBarActions& actions) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  bar->get_style_context()->add_class("app-bar");
  bar->set_size_request(-1, 56);
  // Indexes below kMainSectionCount are the main sections, which the bottom bar also offers; from
  // there on a section needs a way back.
  if (state.section >= kMainSectionCount) {
    bar->pack_start(*Gtk::make_managed<PanelIconButton>(icons::back, shell_text::kBack, actions.back), false, false);
  } else {
    const bool dot = menuDot(state.badges);
    // Without the cast the conditional would have two unrelated pointer types and no common one.
    Gtk::Widget* glyph = dot ? static_cast<Gtk::Widget*>(
                                   Gtk::make_managed<DottedIcon>(icons::menu, 24, ColorRole::text, 9, 0, 0))
                             : Gtk::make_managed<Icon>(icons::menu, 24, ColorRole::text);
    auto* menu = Gtk::make_managed<PanelIconButton>(icons::menu, shell_text::kMenu, actions.menu, glyph);
    menu->set_name(dot ? "menu-with-dot" : "menu");
    bar->pack_start(*menu, false, false);
  }
  auto* title = makeText(sectionLabel(state.section),
                         textStyle(TextRole::subtitle).sized(15).weighted(800).in(ColorRole::text).ellipsized());
  title->set_xalign(0);
  bar->pack_start(*title, true, true);
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_size_request(8, -1);
  bar->pack_start(*space, false, false);
  bar->show_all();
  return bar;
}

namespace {

// The sheet's surface; its content is built again on every notification of
// the source it follows.
class MenuSheetSurface : public Gtk::Box {
 public:
  MenuSheetSurface() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { get_style_context()->add_class("sheet-surface"); }
  // As a member the subscription is destroyed along with the surface.
  ScopedListener listening;
};

using CloseThen = std::function<std::function<void()>(std::function<void()>)>;

// Builds the whole sheet, header band and items, from one state. Every action is passed through
// closeThen, so the content itself knows nothing about the modal host or the sheet's id.
Gtk::Widget* menuSheetContent(const ChromeState& state, const MenuActions& actions, const CloseThen& closeThen) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* band = Gtk::make_managed<GradientBand>();
  auto* bandColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*bandColumn, 10, 20, 20, 20);
  auto* handle = Gtk::make_managed<Gtk::DrawingArea>();
  handle->set_size_request(40, 4);
  handle->set_halign(Gtk::ALIGN_CENTER);
  handle->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    roundedRectPath(cr, 0, 0, 40, 4, 2);
    setSourceColor(cr, Color::hex(0xFFFFFF), 0.35);
    cr->fill();
    return true;
  });
  bandColumn->pack_start(*handle, false, false);
  auto* who = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  who->set_margin_top(16);
  auto* square = Gtk::make_managed<Gtk::DrawingArea>();
  auto* logoBox = Gtk::make_managed<Gtk::Overlay>();
  square->set_size_request(42, 42);
  square->signal_draw().connect([square](const Cairo::RefPtr<Cairo::Context>& cr) {
    roundedRectPath(cr, 0, 0, square->get_allocated_width(), square->get_allocated_height(), 12);
    setSourceColor(cr, Color::hex(0xFFFFFF));
    cr->fill();
    return true;
  });
  logoBox->add(*square);
  auto* logo = Gtk::make_managed<AppLogo>(34);
  logo->set_halign(Gtk::ALIGN_CENTER);
  logo->set_valign(Gtk::ALIGN_CENTER);
  logoBox->add_overlay(*logo);
  logoBox->set_valign(Gtk::ALIGN_CENTER);
  who->pack_start(*logoBox, false, false);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  names->set_valign(Gtk::ALIGN_CENTER);
  auto* name = makeText(state.userName, textStyle(TextRole::subtitle).weighted(900).in(ColorRole::white).ellipsized());
  name->set_xalign(0);
  names->pack_start(*name, false, false);
  // A missing number and an empty one are treated alike: the line is left out and the name stands
  // alone.
  if (state.phone && !state.phone->empty()) {
    auto* phone = makeText(*state.phone, textStyle(TextRole::label).weighted(500).in(ColorRole::white).oneLine());
    phone->set_opacity(0.8);
    // Left to right, aligned to the right.
    phone->set_direction(Gtk::TEXT_DIR_LTR);
    // The end is resolved against the label's own direction, set just above, so it is the right
    // side even when the rest of the sheet runs right to left.
    phone->set_halign(Gtk::ALIGN_END);
    phone->set_xalign(1);
    names->pack_start(*phone, false, false);
  }
  who->pack_start(*names, true, true);
  bandColumn->pack_start(*who, false, false);
  band->pack_start(*bandColumn, true, true);
  column->pack_start(*band, false, false);

  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*items, 8, 12, 8, 12);
  std::vector<Gtk::Widget*> keyed;
  for (int index : kMenuOrder) {
    Gtk::Widget* trailing = badgeWidget(sectionBadge(index, state.badges, ItemPlace::phoneMenu));
    const std::string label = sectionItemLabel(index, ItemPlace::phoneMenu);
    // The icon is asked for as not selected, since the sheet lists places to open and marks none
    // as current.
    auto* item = Gtk::make_managed<MenuSheetItem>(sectionIcon(index, false, state.badges.proxyConnected), label,
                                                  trailing, std::nullopt,
                                                  closeThen([open = actions.open, index] { open(index); }),
                                                  badgedName(index, label, state.badges));
    keyed.push_back(item);
    items->pack_start(*item, false, false);
  }
  column->pack_start(*items, false, false);
  column->pack_start(*divider(24, 24, 0), false, false);
  auto* bottom = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*bottom, 8, 12, 16, 12);
  auto* logout = Gtk::make_managed<MenuSheetItem>(icons::logout, shell_text::kLogout, nullptr, ColorRole::dangerColor,
                                                 closeThen(actions.logout));
  keyed.push_back(logout);
  linkArrowKeys(keyed, Gtk::ORIENTATION_VERTICAL);
  bottom->pack_start(*logout, false, false);
  column->pack_start(*bottom, false, false);
  return column;
}

}  // namespace

ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, const ChromeState& state, MenuActions actions) {
  // The state is copied into a function that returns the same value each time, and without a
  // notifier the sheet stays as first built.
  return showMenuSheet(context, [state] { return state; }, std::move(actions), nullptr);
}

ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, std::function<ChromeState()> state, MenuActions actions,
                                 ChangeNotifier* rebuildOn) {
  ModalHost* host = ModalHost::of(context);
  // With no modal host around the context nothing is shown and the caller gets 0 as the id.
  if (!host) return 0;
  auto* surface = Gtk::make_managed<MenuSheetSurface>();
  // The sheet is as wide as the host at this moment, but at least 200, which also covers a host
  // that has no allocation yet.
  surface->set_size_request(std::max(200, host->get_allocated_width()), -1);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(true);
  // The sheet grows with its content up to 85 percent of the host's height and scrolls beyond
  // that: a host 800 high allows 680, while one 100 high would give 85 and gets the floor of 100.
  scroller->set_max_content_height(std::max(100, static_cast<int>(host->get_allocated_height() * 0.85)));
  // The closures below are made before showModal returns the id. Sharing the value lets them read
  // the real id later, when they run.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  const LifetimeToken hostAlive = host->lifetime();
  // Closes the sheet, then acts.
  CloseThen closeThen = [host, hostAlive, id](std::function<void()> act) {
    return [host, hostAlive, id, act] {
      // The token is checked before the host pointer is used, because a tap can come after the
      // host is gone. The action runs in either case.
      if (hostAlive) host->closeModal(*id);
      if (act) act();
    };
  };
  // The content's own holder: it is built again inside.
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  holder->pack_start(*menuSheetContent(state(), actions, closeThen), false, false);
  scroller->add(*holder);
  holder->set_focus_vadjustment(scroller->get_vadjustment());
  surface->pack_start(*scroller, true, true);
  if (rebuildOn) {
    // The listener runs after this function has returned, so it takes copies of the state
    // function, the actions and the shared id. Only widget and host pointers are taken raw, and
    // the check below guards them.
    surface->listening = rebuildOn->listen([host, hostAlive, id, holder, state, actions, closeThen] {
      // A closed sheet's widgets may already be gone.
      if (!hostAlive || !host->isOpen(*id)) return;
      discardChildren(*holder);
      // The state function is called again here, which is how new badges get into an open sheet.
      holder->pack_start(*menuSheetContent(state(), actions, closeThen), false, false);
      // New widgets start hidden in GTK, so the rebuilt content has to be shown explicitly.
      holder->show_all();
    });
  }
  surface->get_accessible()->set_name(shell_text::kMenu);
  *id = host->showModal(*surface, ModalKind::sheet, true, {});
  surface->show_all();
  return *id;
}

}  // namespace talvero
