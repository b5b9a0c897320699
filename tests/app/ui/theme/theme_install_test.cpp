// Start-up installs the light rules only; the dark ones come with the first
// window that turns dark, which must get them at once.
#include <gtest/gtest.h>

#include "app/ui/theme/palette.h"
#include "app/ui/theme/theme_install.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {


TEST(ThemeInstall, DarkRulesArriveBeforeTheFirstDarkWindow) {
  Gtk::Main::init_gtkmm_internals();
  installAppThemeLightFirst();
  Gtk::Window window;
  Gtk::Label label("متن");
  label.get_style_context()->add_class("fg-text");
  window.add(label);
  applyThemeClass(window, Brightness::light);
  EXPECT_EQ(uitest::computedColor(label, "color"), paletteFor(Brightness::light).text);
  applyThemeClass(window, Brightness::dark);  // no idle has run yet
  EXPECT_EQ(uitest::computedColor(label, "color"), paletteFor(Brightness::dark).text);
}

}  // namespace
}  // namespace talvero
