#include "app/ui/theme/theme_install.h"

#include <optional>

#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/card_shadow.h"
#include "app/ui/theme/text_direction.h"

namespace talvero {

namespace {

Brightness toplevelBrightness = Brightness::light;

void ensureDarkRules();

// The toplevel carries "focus-visible" while the toolkit shows keyboard focus,
// so that the stylesheet can draw the focus ring only then.
void syncFocusVisibleClass(GtkWindow* window) {
  GtkStyleContext* context = gtk_widget_get_style_context(GTK_WIDGET(window));
  if (gtk_window_get_focus_visible(window)) {
    gtk_style_context_add_class(context, kFocusVisibleClass);
  } else {
    gtk_style_context_remove_class(context, kFocusVisibleClass);
  }
}

void followFocusVisible(GtkWindow* window) {
  static const char* kKey = "talvero-follows-focus-visible";
  if (g_object_get_data(G_OBJECT(window), kKey)) return;
  g_object_set_data(G_OBJECT(window), kKey, GINT_TO_POINTER(1));
  g_signal_connect(window, "notify::focus-visible",
                   G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer) { syncFocusVisibleClass(GTK_WINDOW(object)); }),
                   nullptr);
  syncFocusVisibleClass(window);
}

// A pointer press or a touch hides the keyboard focus again: the control
// it lands on takes the focus without a ring.
gboolean onPointerPress(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (GTK_IS_WINDOW(top) && gtk_window_get_focus_visible(GTK_WINDOW(top))) {
    gtk_window_set_focus_visible(GTK_WINDOW(top), FALSE);
  }
  return TRUE;
}

std::optional<Brightness> themeClassOf(GtkWidget* widget) {
  if (!widget) return std::nullopt;
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  if (gtk_style_context_has_class(context, themeClass(Brightness::dark))) return Brightness::dark;
  if (gtk_style_context_has_class(context, themeClass(Brightness::light))) return Brightness::light;
  return std::nullopt;
}

// Toplevels that GTK makes on its own (tooltips, menus) appear after the
// theme was applied: each takes the brightness of the window it belongs to
// when it is shown, else the current one. A normal window keeps its class
// once it has one.
gboolean onWindowShown(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* widget = GTK_WIDGET(g_value_get_object(&params[0]));
  if (!GTK_IS_WINDOW(widget)) return TRUE;
  GtkWindow* window = GTK_WINDOW(widget);
  followFocusVisible(window);
  const bool popup = gtk_window_get_window_type(window) == GTK_WINDOW_POPUP;
  if (!popup && themeClassOf(widget)) return TRUE;
  std::optional<Brightness> brightness = themeClassOf(GTK_WIDGET(gtk_window_get_transient_for(window)));
  if (!brightness) {
    if (GtkWidget* attached = gtk_window_get_attached_to(window)) brightness = themeClassOf(gtk_widget_get_toplevel(attached));
  }
  GtkStyleContext* context = gtk_widget_get_style_context(widget);
  const Brightness b = brightness.value_or(toplevelBrightness);
  if (b == Brightness::dark) ensureDarkRules();
  gtk_style_context_remove_class(context, themeClass(b == Brightness::dark ? Brightness::light : Brightness::dark));
  gtk_style_context_add_class(context, themeClass(b));
  return TRUE;
}

}  // namespace

namespace {

Glib::RefPtr<Gtk::CssProvider> gBaseAndLight;
Glib::RefPtr<Gtk::CssProvider> gDark;
std::vector<std::string> gErrors;

// One application-priority provider on the default screen; later providers
// come after earlier ones, as the parts stood in one sheet.
Glib::RefPtr<Gtk::CssProvider> addProvider(const std::string& css) {
  auto provider = Gtk::CssProvider::create();
  provider->signal_parsing_error().connect(
      [](const Glib::RefPtr<const Gtk::CssSection>& section, const Glib::Error& error) {
        gErrors.push_back(std::to_string(section ? section->get_start_line() + 1 : 0) + ": " + error.what());
      });
  try {
    provider->load_from_data(css);
  } catch (const Glib::Error& error) {
    gErrors.push_back(error.what());
  }
  if (auto screen = Gdk::Screen::get_default()) {
    Gtk::StyleContext::add_provider_for_screen(screen, provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  return provider;
}

void installBaseAndLight() {
  if (gBaseAndLight) return;
  gBaseAndLight = addProvider(baseStylesheet() + lightTheme());
  installWidgetTextDirection();
  installCardShadows();
  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, onWindowShown, nullptr, nullptr);
  for (const char* press : {"button-press-event", "touch-event"}) {
    g_signal_add_emission_hook(g_signal_lookup(press, GTK_TYPE_WIDGET), 0, onPointerPress, nullptr, nullptr);
  }
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) followFocusVisible(window->gobj());
}

void ensureDarkRules() {
  if (gDark) return;
  gDark = addProvider(darkTheme());
}

}  // namespace

std::vector<std::string> installAppTheme() {
  installBaseAndLight();
  ensureDarkRules();
  return gErrors;
}

void installAppThemeLightFirst() { installBaseAndLight(); }

void applyThemeClass(Gtk::Window& window, Brightness brightness) {
  followFocusVisible(window.gobj());
  if (brightness == Brightness::dark) ensureDarkRules();
  auto context = window.get_style_context();
  context->remove_class(themeClass(brightness == Brightness::dark ? Brightness::light : Brightness::dark));
  context->add_class(themeClass(brightness));
}

void applyThemeClassToToplevels(Brightness brightness) {
  toplevelBrightness = brightness;
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) applyThemeClass(*window, brightness);
}

ScopedListener bindThemeToToplevels(ThemeController& controller) {
  applyThemeClassToToplevels(controller.isDark() ? Brightness::dark : Brightness::light);
  return controller.listen([&controller] {
    applyThemeClassToToplevels(controller.isDark() ? Brightness::dark : Brightness::light);
  });
}

}  // namespace talvero
