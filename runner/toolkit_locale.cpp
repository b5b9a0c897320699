#include "runner/toolkit_locale.h"

#include <gtk/gtk.h>

#include <clocale>

bool use_toolkit_locale(const char* locale) {
  // GTK would otherwise reset the locale from the environment.
  gtk_disable_setlocale();
  std::setlocale(LC_ALL, "");
  if (!std::setlocale(LC_MESSAGES, locale)) {
    g_warning("The locale %s is not installed: the toolkit's own texts follow the system language", locale);
    return false;
  }
  // gettext and GLib put a language list before the messages locale.
  g_setenv("LANGUAGE", "fa_IR:fa", TRUE);
  return true;
}
