/*
 * Loads the application's stylesheet into one CSS provider for the process and keeps a light or
 * dark class on the toplevel windows. The provider and its parse errors are function statics, so a
 * later call to installAppTheme only returns the first call's list. bindThemeToToplevels sets the
 * class once, then again on each notification from the controller.
 */
#include "app/frame/theme/theme_install.h"

#include "app/frame/theme/app_theme.h"

namespace talvero {

std::vector<std::string> installAppTheme() {
  static Glib::RefPtr<Gtk::CssProvider> provider;
  static std::vector<std::string> errors;
  if (provider) return errors;
  provider = Gtk::CssProvider::create();
  provider->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        errors.push_back(std::to_string(section ? section->get_start_line() + 1 : 0) + ": " + error.what());
      });
  try {
    provider->load_from_data(appStylesheet());
  } catch (const Glib::Error& error) {
    errors.push_back(error.what());
  }
  auto screen = Gdk::Screen::get_default();
  if (screen) {
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  return errors;
}

void applyThemeClass(Gtk::Window& window, Brightness brightness) {
  auto context = window.get_style_context();
  context->remove_class(themeClass(brightness == Brightness::dark ? Brightness::light : Brightness::dark));
  context->add_class(themeClass(brightness));
}

void applyThemeClassToToplevels(Brightness brightness) {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) applyThemeClass(*window, brightness);
}

ChangeNotifier::ListenerId bindThemeToToplevels(ThemeController& controller) {
  applyThemeClassToToplevels(controller.isDark() ? Brightness::dark : Brightness::light);
  return controller.addListener([&controller] {
    applyThemeClassToToplevels(controller.isDark() ? Brightness::dark : Brightness::light);
  });
}

}  // namespace talvero
