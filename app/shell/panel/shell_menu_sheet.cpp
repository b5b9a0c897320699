/*
 * Builds the phone menu and shows it as a modal sheet. The showMenuSheet functions end in one
 * routine that puts a scrolling holder on a surface and fills it with a brand band, the section
 * rows and the logout row. Each row's action is wrapped so that the tap first closes the modal by
 * its id. When a notifier is given, each notification while the sheet is open empties the holder
 * and fills it from a fresh state, while the surface, the scroller and the id stay the same.
 */
#include "app/shell/panel/shell_menu_sheet.h"

#include <algorithm>

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/paint.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/panel/shell_texts.h"
#include "app/shell/window/key_button.h"

namespace talvero {

namespace {

// The menu sheet's header band.
class GradientBand : public Gtk::Box {
 public:
  GradientBand() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { set_app_paintable(true); }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    const double w = get_allocated_width(), h = get_allocated_height();
    cr->rectangle(0, 0, w, h);
    fillGradient(cr, brandGradient, 0, 0, w, h);
    // The base class draws the children, so it comes after the gradient; the other way round the
    // band would cover the logo and the names.
    return Gtk::Box::on_draw(cr);
  }
};

}  // namespace

// ---------------------------------------------------------------- MenuSheetItem

MenuSheetItem::MenuSheetItem(IconCode icon, const Glib::ustring& label, Gtk::Widget* trailing,
                             std::optional<ColorRole> color, std::function<void()> onTap, const Glib::ustring& name)
    : Glib::ObjectBase("TalveroMenuSheetItem"),
      ChromeItem(name.empty() ? label : name, std::move(onTap)),
      trailing_(trailing),
      color_(color) {
  // Without a name the label is the accessible name, as for the logout row; section rows pass one
  // that includes their count. The text takes the spare width and is cut with an ellipsis, which
  // leaves the trailing widget its own size at the end.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->set_size_request(-1, 50);
  row->set_margin_start(12);
  row->set_margin_end(12);
  // Without a colour the icon is muted and the label has the normal text colour; a given colour
  // applies to both, and to the hover tint.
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
  if (pressed() || hovered()) {
    const auto& palette = paletteOf(*this);
    roundedRectPath(cr, 0, 0, get_allocated_width(), get_allocated_height(), 16);
    // A pressed row is usually hovered too, so pressed decides the strength: 0.08 against 0.04 for
    // hover alone. The tint goes down before the base class draws the row's content over it.
    setSourceColor(cr, color_ ? roleColor(palette, *color_) : palette.accentColor, pressed() ? 0.08 : 0.04);
    cr->fill();
  }
  return ChromeItem::on_draw(cr);
}

namespace {

// The sheet's surface; its content is built again on every notification of
// the source it follows.
class MenuSheetSurface : public Gtk::Box {
 public:
  MenuSheetSurface() : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0) { style::sheetSurface(*this); }
  // Kept in the surface, so the subscription lasts as long as the widget and not just for the call
  // that sets it.
  ScopedListener listening;
};

using CloseThen = std::function<std::function<void()>(std::function<void()>)>;

// The header band on the brand fill: the handle, the logo, the name and
// the phone number.
Gtk::Widget* menuSheetBand(const ChromeState& state) {
  auto* band = Gtk::make_managed<GradientBand>();
  auto* bandColumn = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*bandColumn, 10, 20, 20, 20);
  auto* handle = Gtk::make_managed<Gtk::DrawingArea>();
  handle->set_size_request(40, 4);
  handle->set_halign(Gtk::ALIGN_CENTER);
  handle->signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    // The numbers repeat the size request above and must change with it; the radius of 2 is half
    // the height, which rounds the ends fully.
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
  auto* name = makeText(state.userName, textStyle(TextRole::menuUserName).in(ColorRole::white).ellipsized());
  name->set_xalign(0);
  names->pack_start(*name, false, false);
  // A missing number and an empty one are treated alike: no label is packed, and the name alone is
  // centred beside the logo.
  if (state.phone && !state.phone->empty()) {
    auto* phone = makeText(*state.phone, textStyle(TextRole::menuUserPhone).in(ColorRole::white).oneLine());
    phone->set_opacity(0.8);
    // Left to right, aligned to the right.
    phone->set_direction(Gtk::TEXT_DIR_LTR);
    // GTK resolves the end by the label's own direction, so with left to right set it means the
    // right edge even in a right-to-left window.
    phone->set_halign(Gtk::ALIGN_END);
    phone->set_xalign(1);
    names->pack_start(*phone, false, false);
  }
  who->pack_start(*names, true, true);
  bandColumn->pack_start(*who, false, false);
  band->pack_start(*bandColumn, true, true);
  return band;
}

Gtk::Widget* menuSheetContent(const ChromeState& state, const MenuActions& actions, const CloseThen& closeThen) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  column->pack_start(*menuSheetBand(state), false, false);

  auto* items = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  setMargins(*items, 8, 12, 8, 12);
  // One list for both boxes, in visual order with the logout last, so that linkArrowKeys gets the
  // rows as a single column across the divider.
  std::vector<Gtk::Widget*> keyed;
  for (Section section : kMenuOrder) {
    Gtk::Widget* trailing = badgeWidget(sectionBadge(section, state.badges, ItemPlace::phoneMenu));
    const std::string label = sectionItemLabel(section, ItemPlace::phoneMenu);
    // The action copies open and the section, because it runs long after this call, whose
    // parameters are only references.
    auto* item = Gtk::make_managed<MenuSheetItem>(sectionIcon(section, false, state.badges.proxyConnected), label,
                                                  trailing, std::nullopt,
                                                  closeThen([open = actions.open, section] { open(section); }),
                                                  badgedName(section, label, state.badges));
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
  // The state is copied into the function and there is no notifier, so this sheet keeps showing
  // what it was opened with.
  return showMenuSheet(context, [state] { return state; }, std::move(actions), nullptr);
}

ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, std::function<ChromeState()> state, MenuActions actions,
                                 ChangeNotifier* rebuildOn) {
  ModalHost* host = ModalHost::of(context);
  // Without a modal host nothing is built, and the caller gets 0 as the id.
  if (!host) return 0;
  auto* surface = Gtk::make_managed<MenuSheetSurface>();
  // The sizes are read once, when the sheet opens. A host of 360 by 800 gives a width of 360 and a
  // height limit of 680; one not laid out yet gives the minimums, 200 and 100.
  surface->set_size_request(std::max(200, host->get_allocated_width()), -1);
  auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  // A short menu makes a short sheet; only content above the limit scrolls.
  scroller->set_propagate_natural_height(true);
  scroller->set_max_content_height(std::max(100, static_cast<int>(host->get_allocated_height() * 0.85)));
  // The rows are built before showModal returns the id, so their actions share this cell and read
  // it when tapped. A plain copy would stay 0.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  const LifetimeToken hostAlive = host->lifetime();
  // Closes the sheet, then acts.
  CloseThen closeThen = [host, hostAlive, id](std::function<void()> act) {
    // The lifetime token guards the raw host pointer. If the host is gone the closing is skipped,
    // but act still runs; an empty act only closes.
    return [host, hostAlive, id, act] {
      if (hostAlive) host->closeModal(*id);
      if (act) act();
    };
  };
  // The content's own holder: it is built again inside.
  auto* holder = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  holder->pack_start(*menuSheetContent(state(), actions, closeThen), false, false);
  scroller->add(*holder);
  // Scrolls a row into view when the keyboard focus reaches it. It is set on the holder because
  // the content inside is replaced on a rebuild.
  holder->set_focus_vadjustment(scroller->get_vadjustment());
  surface->pack_start(*scroller, true, true);
  if (rebuildOn) {
    surface->listening = rebuildOn->listen([host, hostAlive, id, holder, state, actions, closeThen] {
      // A closed sheet's widgets may already be gone.
      if (!hostAlive || !host->isOpen(*id)) return;
      discardChildren(*holder);
      holder->pack_start(*menuSheetContent(state(), actions, closeThen), false, false);
      // New GTK widgets start hidden, and the show_all at the end of this function covers only the
      // first build.
      holder->show_all();
    });
  }
  surface->get_accessible()->set_name(shell_text::kMenu);
  *id = host->showModal(*surface, ModalKind::sheet, true, {});
  surface->show_all();
  return *id;
}

}  // namespace talvero
