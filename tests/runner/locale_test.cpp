// The toolkit's own texts in Persian: a missing locale only warns, and with
// the Persian locale an entry's context menu speaks Persian (screenshot).
// GTK is initialised here, after the locale is chosen, as the program does.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

#include "runner/toolkit_locale.h"
#include "tests/support/main_loop.h"

namespace {

bool spinUntil(const std::function<bool()>& done, int ms = 5000) {
  return talvero::testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

// Filled by the log handler below, which is a plain function and can capture nothing.
std::vector<std::string> g_warnings;

void recordWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  g_warnings.emplace_back(message);
}

// One character of the script is enough, so a label that mixes Persian with Latin passes; an empty
// text does not. The text must be valid UTF-8, as it is walked by code point.
bool hasArabicScript(const std::string& text) {
  for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
    if (g_unichar_get_script(g_utf8_get_char(p)) == G_UNICODE_SCRIPT_ARABIC) return true;
  }
  return false;
}

// The visible menus GTK has popped up.
GtkMenu* shownMenu() {
  GtkMenu* found = nullptr;
  GList* tops = gtk_window_list_toplevels();
  for (GList* l = tops; l; l = l->next) {
    // GTK puts a popped-up menu inside a toplevel window of its own. The mapped check leaves out
    // menus that exist but are not on screen.
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
    if (GTK_IS_MENU(child) && gtk_widget_get_mapped(child)) found = GTK_MENU(child);
  }
  // The caller owns the list but not the windows in it.
  g_list_free(tops);
  return found;
}

std::vector<std::string> itemLabels(GtkMenu* menu) {
  std::vector<std::string> out;
  GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = items; l; l = l->next) {
    // Entries without text, such as separators, are left out, or the script check would fail on
    // them.
    const char* label = GTK_IS_MENU_ITEM(l->data) ? gtk_menu_item_get_label(GTK_MENU_ITEM(l->data)) : nullptr;
    if (label && *label) out.emplace_back(label);
  }
  g_list_free(items);
  return out;
}

TEST(ToolkitLocale, AMissingLocaleWarnsThenThePersianOneTranslatesTheEntryMenu) {
  // The handler is in place just for the failing call, so warnings logged later by GTK cannot
  // change the count of one.
  guint handler = g_log_set_handler(nullptr, G_LOG_LEVEL_WARNING, recordWarning, nullptr);
  EXPECT_FALSE(use_toolkit_locale("xx_XX.UTF-8"));
  g_log_remove_handler(nullptr, handler);
  ASSERT_EQ(g_warnings.size(), 1u);
  EXPECT_NE(g_warnings[0].find("xx_XX.UTF-8"), std::string::npos) << g_warnings[0];

  ASSERT_TRUE(use_toolkit_locale()) << "run scripts/install-deps: the locale " << kToolkitLocale
                                    << " is not installed";
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  // GTK takes its default direction from a translated string at initialisation, so right-to-left
  // shows that its Persian catalogue was found.
  EXPECT_EQ(gtk_widget_get_default_direction(), GTK_TEXT_DIR_RTL) << "GTK did not take the Persian texts";

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), "۰۹۱۲۱۲۳۴۵۶۷");
  gtk_container_add(GTK_CONTAINER(window), entry);
  gtk_widget_show_all(window);
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(entry); }));
  gtk_widget_grab_focus(entry);
  // An end of -1 selects the whole text, which makes cut, copy and delete available in the menu.
  gtk_editable_select_region(GTK_EDITABLE(entry), 0, -1);
  gboolean handled = FALSE;
  // This is the signal the keyboard's menu key triggers, so no pointer event is needed. GTK asks
  // for the clipboard's contents before it builds the menu, hence the wait that follows.
  g_signal_emit_by_name(entry, "popup-menu", &handled);
  GtkMenu* menu = nullptr;
  ASSERT_TRUE(spinUntil([&] { return (menu = shownMenu()) != nullptr; })) << "no context menu";
  // A frame of the menu drawn from now on, and on the display.
  bool drawn = false;
  GtkWidget* menuWindow = gtk_widget_get_toplevel(GTK_WIDGET(menu));
  // Connected after the default handler, so the flag is set once the menu's content has been
  // painted.
  const gulong drawHandler = g_signal_connect_after(
      menuWindow, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer seen) -> gboolean {
        *static_cast<bool*>(seen) = true;
        // FALSE lets the draw emission continue.
        return FALSE;
      }),
      &drawn);
  // The menu may have been painted before the handler was connected; without a new request the
  // wait could see no frame.
  gtk_widget_queue_draw(menuWindow);
  ASSERT_TRUE(spinUntil([&] { return drawn; })) << "the menu was never drawn";
  // The handler writes to a local variable, so it must not stay connected past this test.
  g_signal_handler_disconnect(menuWindow, drawHandler);
  // Waits until the display server has processed the drawing requests, so the screenshot below
  // reads finished pixels.
  gdk_display_sync(gdk_display_get_default());

  const std::vector<std::string> labels = itemLabels(menu);
  // Without a minimum, an empty list would pass the loop below unchecked.
  ASSERT_GE(labels.size(), 4u);  // cut, copy, paste, delete, select all...
  for (const std::string& label : labels) {
    EXPECT_TRUE(hasArabicScript(label)) << "not in Persian: " << label;
  }

  GdkWindow* shown = gtk_widget_get_window(gtk_widget_get_toplevel(GTK_WIDGET(menu)));
  // Returns a new pixbuf owned by this test, or null when the window cannot be read.
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(shown, 0, 0, gdk_window_get_width(shown),
                                               gdk_window_get_height(shown));
  ASSERT_NE(shot, nullptr);
  const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
  ASSERT_NE(artifacts, nullptr);
  g_mkdir_with_parents(artifacts, 0755);
  const std::string png = std::string(artifacts) + "/runner-entry-menu-fa.png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);
  gtk_widget_destroy(window);
}

}  // namespace
