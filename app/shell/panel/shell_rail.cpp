/*
 * Builds the side rail: a scrolling list of section items above a footer that stays in place.
 * buildSideRail turns the ChromeState into one RailItemParams per item; later only the selection,
 * the icon and the hover look of an item change, so a new label or badge needs a new item. The
 * constructor, setSelected and hoverChanged all end in applyColours, which derives the look from
 * params_ and the pointer state. Items are also collected in visual order in one list, which is
 * linked for the arrow keys once the footer has added its own.
 */
#include "app/shell/panel/shell_rail.h"

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/shell/panel/shell_texts.h"
#include "app/shell/window/key_button.h"

namespace talvero {

namespace {

// Rounds only the pressed overlay; the background takes its shape from the stylesheet, so a change
// of rounding has to be made in both.
constexpr int kRailItemRadius = 16;

// A box that paints itself with a palette role (the rail's card background
// and its border on the end side toward the content).
class RailSurface : public Gtk::Box {
 public:
  // Tells GTK that the program paints this widget's background itself.
  RailSurface() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // Read on every draw, so a new palette shows with the next redraw.
    const auto& palette = paletteOf(*this);
    const double w = get_allocated_width(), h = get_allocated_height();
    setSourceColor(cr, palette.card);
    cr->rectangle(0, 0, w, h);
    cr->fill();
    // The end side: the left edge in right to left.
    const bool rtl = get_direction() == Gtk::TEXT_DIR_RTL;
    setSourceColor(cr, palette.border);
    // At a width of 264 the one-pixel border lies at x = 263 in left to right and at x = 0 in
    // right to left.
    cr->rectangle(rtl ? 0 : w - 1, 0, 1, h);
    cr->fill();
    // The children come last, or the card fill would cover them.
    return Gtk::Box::on_draw(cr);
  }
};

}  // namespace

// ---------------------------------------------------------------- RailItem

RailItem::RailItem(RailItemParams params)
    : Glib::ObjectBase("TalveroRailItem"),
      ChromeItem(params.name.empty() ? params.label : params.name, params.onTap),
      params_(std::move(params)) {
  // From here on only params_ may be read: params was moved into it after the base class had taken
  // the name and the tap handler.
  if (params_.selectable) setAccessibleSelected(*this, params_.selected);
  // The background comes from the stylesheet, which animates its changes.
  style::railItem(*this);
  // Neighbouring items stand 4 pixels apart, since GTK adds margins up and the list has no spacing
  // of its own.
  set_margin_top(2);
  set_margin_bottom(2);
  if (params_.compact) {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
    // The 12 taken off is the 6 above and the 6 below, so content and margins come to at least 56.
    column->set_size_request(-1, 56 - 12);
    setMargins(*column, 6, 4, 6, 4);
    if (params_.badge) {
      auto* dotted = Gtk::make_managed<DottedIcon>(params_.icon, 22, std::nullopt, 8, 2, 4);
      dotted->set_halign(Gtk::ALIGN_CENTER);
      // Points at the icon inside the DottedIcon, so setSelected and applyColours treat it like a
      // plain one.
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
    row->set_size_request(-1, 46 - 12);
    setMargins(*row, 6, 14, 6, 14);
    iconWidget_ = Gtk::make_managed<Icon>(params_.icon, 21);
    iconWidget_->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*iconWidget_, false, false);
    labelWidget_ = makeText(params_.label, labelStyle());
    // The label fills the row's spare width and would centre its text in it; 0 is the start side,
    // which GTK mirrors in right to left.
    labelWidget_->set_xalign(0);
    row->pack_start(*labelWidget_, true, true);
    if (params_.badge) row->pack_start(*params_.badge, false, false);
    add(*row);
  }
  // Needs both iconWidget_ and labelWidget_, so it follows the two branches.
  applyColours();
  show_all_children();
}

TextStyle RailItem::labelStyle() const {
  if (params_.compact) {
    return textStyle(params_.selected ? TextRole::railItemCompactSelected : TextRole::railItemCompact)
        .ellipsized()
        .centered();
  }
  return textStyle(params_.selected ? TextRole::railItemSelected : TextRole::railItem).ellipsized();
}

// The icon is compared as well because it can change alone: when the proxy connects, its item
// stays unselected but gets another icon. params_ is updated first, as labelStyle and applyColours
// read it.
void RailItem::setSelected(bool selected, IconCode icon) {
  if (selected == params_.selected && icon == params_.icon) return;
  params_.selected = selected;
  params_.icon = icon;
  if (params_.selectable) setAccessibleSelected(*this, selected);
  iconWidget_->setIcon(icon);
  styleLabel(*labelWidget_, labelStyle());
  // Set again as in the constructor, so the alignment does not depend on what styleLabel does to
  // it.
  if (!params_.compact) labelWidget_->set_xalign(0);
  applyColours();
  queue_draw();
}

// The first match wins: white when selected, then the item's own colour, then the hover colours.
// The logout therefore keeps its danger colour under the pointer, and only its background reacts.
void RailItem::applyColours() {
  style::selected(*this, params_.selected);
  style::hovered(*this, hovered() && !params_.selected);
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

// Paints from back to front: the stylesheet's background, the pressed tint, then the content.
bool RailItem::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  get_style_context()->render_background(cr, 0, 0, w, h);
  if (pressed()) {
    roundedRectPath(cr, 0, 0, w, h, kRailItemRadius);
    // A tenth of white over the selected gradient, or of the accent colour over a plain item.
    setSourceColor(cr, params_.selected ? Color::hex(0xFFFFFF) : paletteOf(*this).accentColor, 0.10);
    cr->fill();
  }
  return ChromeItem::on_draw(cr);
}

void RailItem::hoverChanged() {
  applyColours();
  queue_draw();
}

// ---------------------------------------------------------------- layouts

namespace {

// A section's item; the secondary ones carry their badge.
RailItem* railSectionItem(Section section, bool compact, const ChromeState& state,
                          const std::function<void(Section)>& select) {
  const ItemPlace place = compact ? ItemPlace::railCompact : ItemPlace::railWide;
  const bool main = isMainSection(section);
  RailItemParams p;
  p.selected = state.section == section;
  // The selection changes the icon of main sections only, the connection that of the proxy only.
  p.icon = sectionIcon(section, p.selected, main ? false : state.badges.proxyConnected);
  p.label = sectionItemLabel(section, place);
  p.compact = compact;
  if (!main) {
    // For a connected proxy sectionBadge gives no badge in the compact rail; there the icon shows
    // the connection.
    p.badge = badgeWidget(sectionBadge(section, state.badges, place));
    p.name = badgedName(section, p.label, state.badges);
  }
  // Holds its own copy of select, so the item does not depend on the caller's RailActions staying
  // alive.
  p.onTap = [select, section] { select(section); };
  return Gtk::make_managed<RailItem>(std::move(p));
}

// The footer: the user's name (wide only) and the logout, which joins keyed.
Gtk::Widget* railFooter(bool compact, int pad, const ChromeState& state, const std::function<void()>& onLogout,
                        std::vector<Gtk::Widget*>& keyed) {
  auto* footer = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  setMargins(*footer, pad, pad, pad, pad);
  if (!compact) {
    auto* name = makeText(state.userName, textStyle(TextRole::captionHeavy).in(ColorRole::text).ellipsized());
    name->set_xalign(0);
    // Matches the side margin inside a wide item, so the name starts in line with the logout's
    // icon.
    name->set_margin_start(14);
    footer->pack_start(*name, false, false);
  }
  RailItemParams out;
  out.icon = icons::logout;
  out.label = shell_text::kLogout;
  out.compact = compact;
  out.color = ColorRole::dangerColor;
  out.onTap = onLogout;
  out.selectable = false;
  auto* logout = Gtk::make_managed<RailItem>(std::move(out));
  keyed.push_back(logout);
  footer->pack_start(*logout, false, false);
  return footer;
}

}  // namespace

// Returns a managed widget for the caller to put into a container. The pointers placed in items
// are borrowed from the rail and end with it.
Gtk::Widget* buildSideRail(bool compact, const ChromeState& state, const RailActions& actions,
                           std::vector<RailItem*>* items) {
  if (items) items->clear();
  std::vector<Gtk::Widget*> keyed;  // the arrow keys' column, the logout last
  auto* rail = Gtk::make_managed<RailSurface>();
  rail->set_size_request(compact ? kRailCompactWidth : kRailWideWidth, -1);
  rail->set_hexpand(false);
  auto* list = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  const int pad = compact ? 8 : 12;
  setMargins(*list, 12, pad, 8, pad);
  for (int i = 0; i < kSectionCount; ++i) {
    // The divider between the main and the secondary sections.
    if (i == kMainSectionCount) list->pack_start(*divider(0, 0, 8), false, false);
    RailItem* item = railSectionItem(sectionAt(i), compact, state, actions.select);
    if (items) items->push_back(item);
    keyed.push_back(item);
    list->pack_start(*item, false, false);
  }
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  // Without horizontal scrolling the list keeps its full width; a low window scrolls the sections
  // while the footer stays visible.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->add(*list);
  scroller->set_vexpand(true);
  // The focused item scrolls into view.
  list->set_focus_vadjustment(scroller->get_vadjustment());
  rail->pack_start(*scroller, true, true);
  rail->pack_start(*divider(0, 0, 0), false, false);
  rail->pack_start(*railFooter(compact, pad, state, actions.logout, keyed), false, false);
  // Comes after railFooter, which appends the logout to keyed; linked earlier, the logout would be
  // out of the arrow keys' reach.
  linkArrowKeys(keyed, Gtk::ORIENTATION_VERTICAL);
  rail->show_all();
  return rail;
}

}  // namespace talvero
