// The phone menu: a bottom sheet of the secondary sections and the logout.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <optional>

#include "app/ui/nav/modal_host.h"
#include "app/shell/panel/shell_chrome_item.h"

namespace talvero {

// A row of the phone menu.
class MenuSheetItem : public ChromeItem {
 public:
  MenuSheetItem(IconCode icon, const Glib::ustring& label, Gtk::Widget* trailing, std::optional<ColorRole> color,
                std::function<void()> onTap, const Glib::ustring& name = {});
  Gtk::Widget* trailing() const { return trailing_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  Gtk::Widget* trailing_;
  std::optional<ColorRole> color_;
};

struct MenuActions {
  // A secondary section's row.
  std::function<void(Section section)> open;
  std::function<void()> logout;
};

// The phone menu as a bottom sheet; every row closes the sheet, then acts.
ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, const ChromeState& state, MenuActions actions);
// The same, built again from state whenever rebuildOn notifies while it is open.
ModalHost::ModalId showMenuSheet(const Gtk::Widget& context, std::function<ChromeState()> state, MenuActions actions,
                                 ChangeNotifier* rebuildOn);

}  // namespace talvero
