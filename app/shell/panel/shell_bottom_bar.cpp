/*
 * Draws the phone's floating bar and builds its items. buildBottomBar packs one NavItem for each
 * main section into the painted surface, binds its tap to the caller's select with that item's
 * section, and links the items for the arrow keys. The caller can take the item pointers and move
 * the selection later through setSelected, with no need to build the bar again. The widgets are
 * managed by their container, so those pointers are good only as long as the bar is.
 */
#include "app/shell/panel/shell_bottom_bar.h"

#include <algorithm>

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/shell/window/key_button.h"

namespace talvero {

namespace {

constexpr int kNavPillHeight = 30;
constexpr int kNavItemHeight = 54;
constexpr int kBottomBarRadius = 34;
// The side and bottom margins are measured to the painted edge of the bar, not to its allocation.
constexpr int kBottomBarSideMargin = 16;
constexpr int kBottomBarBottomMargin = 14;

// The floating bottom bar's surface.
class BottomBarSurface : public Gtk::Box {
 public:
  BottomBarSurface() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const auto& palette = paletteOf(*this);
    // The theme is told by the palette's address, so paletteOf must return the very object that
    // paletteFor gives, not a copy.
    const bool dark = &palette == &paletteFor(Brightness::dark);
    const double w = get_allocated_width(), h = get_allocated_height();
    const double inset = 12;  // room for the shadow inside the allocation
    paintShadow(cr, Shadow{Color::hex(0x000000, dark ? 0.35 : 0.10), 0, 6, 18}, inset, inset, w - 2 * inset,
                h - 2 * inset, kBottomBarRadius);
    if (!dark) {
      paintShadow(cr, Shadow{kBrandDeep.withOpacity(0.06), 0, 2, 6}, inset, inset, w - 2 * inset, h - 2 * inset,
                  kBottomBarRadius);
    }
    roundedRectPath(cr, inset, inset, w - 2 * inset, h - 2 * inset, kBottomBarRadius);
    setSourceColor(cr, palette.card, dark ? 0.86 : 0.92);
    // The path is kept because the border stroke below follows the same outline.
    cr->fill_preserve();
    setSourceColor(cr, dark ? Color::hex(0xFFFFFF, 0.10) : Color::hex(0x000000, 0.06));
    cr->set_line_width(0.8);
    cr->stroke();
    // The base handler draws the items, so it comes last, over the surface.
    return Gtk::Box::on_draw(cr);
  }
};

}  // namespace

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
  style::navPill(pill_);
  pill_.set_size_request(-1, kNavPillHeight);
  style::navItem(*this);
  glyph_ = Gtk::make_managed<Icon>(icon, 21);
  pill_.pack_start(*glyph_, true, true);
  column->pack_start(pill_, false, false);
  text_ = Gtk::make_managed<Gtk::Label>(label);
  column->pack_start(*text_, false, false);
  add(*column);
  // selected_ was initialised to the opposite of the argument, so this first call gets past the
  // early return and sets the icon, colours and label style.
  setSelected(selected);
  show_all_children();
}

void NavItem::setSelected(bool selected) {
  if (selected == selected_) return;
  selected_ = selected;
  setAccessibleSelected(*this, selected);
  style::selected(pill_, selected);
  glyph_->setIcon(selected ? selectedIcon_ : icon_);
  setColorRole(*glyph_, selected ? ColorRole::white : ColorRole::mutedText);
  styleLabel(*text_, textStyle(selected ? TextRole::navItemSelected : TextRole::navItem)
                         .spaced(1.2)
                         .ellipsized()
                         .centered()
                         .in(selected ? ColorRole::accentColor : ColorRole::mutedText));
  queue_draw();
}

Gtk::Widget* buildBottomBar(const ChromeState& state, const std::function<void(Section section)>& select,
                            std::vector<NavItem*>* items) {
  if (items) items->clear();
  auto* bar = Gtk::make_managed<BottomBarSurface>();
  bar->set_homogeneous(true);
  // The shadow's room lies inside the allocation: the margins shrink by it.
  const int inset = 12;
  // With a margin of 16 and an inset of 12 the widget keeps 4, and the painted edge still ends up
  // 16 from the side.
  bar->set_margin_start(kBottomBarSideMargin - inset);
  bar->set_margin_end(kBottomBarSideMargin - inset);
  bar->set_margin_bottom(std::max(0, kBottomBarBottomMargin - inset));
  bar->set_valign(Gtk::ALIGN_END);
  std::vector<Gtk::Widget*> keyed;
  for (int i = 0; i < kMainSectionCount; ++i) {
    const auto& s = mainSections()[i];
    const Section section = sectionAt(i);
    // The callback is copied into the tap, since the item outlives this call and its reference
    // arguments.
    auto* item = Gtk::make_managed<NavItem>(s.label, s.icon, s.selectedIcon, state.section == section,
                                           [select, section] { select(section); });
    if (items) items->push_back(item);
    keyed.push_back(item);
    // The 12 of shadow room plus 4 keeps the item 16 from the allocation's edge, inside the
    // painted surface.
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

}  // namespace talvero
