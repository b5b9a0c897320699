// Start-up installs the light rules first and the dark ones later: a window
// that turns dark before the loop went idle must still get the dark rules.
#include <gtest/gtest.h>

#include <cmath>

#include "app/frame/theme/palette.h"
#include "app/frame/theme/theme_install.h"

namespace talvero {
namespace {

Color textColour(Gtk::Widget& widget) {
  GtkStyleContext* context = gtk_widget_get_style_context(widget.gobj());
  GdkRGBA* rgba = nullptr;
  gtk_style_context_get(context, gtk_style_context_get_state(context), "color", &rgba, nullptr);
  Color c{std::uint8_t(std::lround(rgba->red * 255)), std::uint8_t(std::lround(rgba->green * 255)),
          std::uint8_t(std::lround(rgba->blue * 255)), 1.0};
  gdk_rgba_free(rgba);
  return c;
}

TEST(ThemeInstall, DarkRulesArriveBeforeTheFirstDarkWindow) {
  Gtk::Main::init_gtkmm_internals();
  installAppThemeLightFirst();
  Gtk::Window window;
  Gtk::Label label("متن");
  label.get_style_context()->add_class("fg-text");
  window.add(label);
  applyThemeClass(window, Brightness::light);
  EXPECT_EQ(textColour(label), paletteFor(Brightness::light).text);
  applyThemeClass(window, Brightness::dark);  // no idle has run yet
  EXPECT_EQ(textColour(label), paletteFor(Brightness::dark).text);
}

}  // namespace
}  // namespace talvero
