/*
 * Builds the phone's app bar as a single row: the back or menu button, then the section's label,
 * then a fixed gap. The row is made from the state as it is at the call and keeps no link to it,
 * so a change of section or badges shows once the row is built again.
 */
#include "app/shell/panel/shell_app_bar.h"

#include "app/ui/kit/style_classes.h"
#include "app/shell/panel/shell_texts.h"

namespace talvero {

Gtk::Widget* buildPhoneAppBar(const ChromeState& state, const AppBarActions& actions) {
  auto* bar = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  style::appBar(*bar);
  bar->set_size_request(-1, 56);
  if (!isMainSection(state.section)) {
    bar->pack_start(*Gtk::make_managed<PanelIconButton>(icons::back, shell_text::kBack, actions.back), false, false);
  } else {
    const bool dot = menuDot(state.badges);
    // The cast gives both branches one pointer type, which the conditional needs as DottedIcon and
    // Icon differ.
    Gtk::Widget* glyph = dot ? static_cast<Gtk::Widget*>(
                                   Gtk::make_managed<DottedIcon>(icons::menu, 24, ColorRole::text, 9, 0, 0))
                             : Gtk::make_managed<Icon>(icons::menu, 24, ColorRole::text);
    auto* menu = Gtk::make_managed<PanelIconButton>(icons::menu, shell_text::kMenu, actions.menu, glyph);
    menu->set_name(dot ? "menu-with-dot" : "menu");
    bar->pack_start(*menu, false, false);
  }
  auto* title = makeText(sectionLabel(state.section),
                         textStyle(TextRole::appBarTitle).in(ColorRole::text).ellipsized());
  title->set_xalign(0);
  bar->pack_start(*title, true, true);
  auto* space = Gtk::make_managed<Gtk::Box>();
  space->set_size_request(8, -1);
  bar->pack_start(*space, false, false);
  bar->show_all();
  return bar;
}

}  // namespace talvero
