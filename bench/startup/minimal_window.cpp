// The reference for the start-up benchmark: a bare undecorated GTK 3 window
// with a Persian label, shown at once. Under TALVERO_FIRST_FRAME_MARK (set by
// the benchmark) it prints the same first-frame line as the program once the
// frame that first drew the label is painted.
#include <gtk/gtk.h>

#include <cstdio>

namespace {

void afterPaint(GdkFrameClock* clock, gpointer) {
  std::printf("talvero-first-frame reference %lld\n", static_cast<long long>(g_get_monotonic_time()));
  std::fflush(stdout);
  g_signal_handlers_disconnect_by_func(clock, reinterpret_cast<gpointer>(afterPaint), nullptr);
}

gboolean drawn(GtkWidget* label, cairo_t*, gpointer) {
  g_signal_handlers_disconnect_by_func(label, reinterpret_cast<gpointer>(drawn), nullptr);
  if (GdkFrameClock* clock = gtk_widget_get_frame_clock(label)) {
    g_signal_connect(clock, "after-paint", G_CALLBACK(afterPaint), nullptr);
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "talvero-startup-reference");
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 720);
  GtkWidget* label = gtk_label_new("پنل اشتراکی تالورو");
  if (g_getenv("TALVERO_FIRST_FRAME_MARK")) g_signal_connect(label, "draw", G_CALLBACK(drawn), nullptr);
  gtk_container_add(GTK_CONTAINER(window), label);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
