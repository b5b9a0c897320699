// A small application library for the runner's tests: shows a label in the
// view's slot, answers the window channel and records what it observes
// ("maximized" calls, button releases) on stdout and in a log.
#include <gtk/gtk.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/host.h"
#include "engine/method_channel.h"

namespace {

// The events so far in order, joined by commas, for example "maximized true,release".
std::string g_events;
// Held globally so that the channel and its handler outlive talvero_app_main, which returns once
// the widgets are in place.
std::unique_ptr<talvero::engine::MethodChannel> g_channel;

void record(const std::string& event) {
  if (!g_events.empty()) g_events += ",";
  g_events += event;
  std::printf("testapp: %s\n", event.c_str());
  // Standard output is fully buffered when it is a pipe, so without the flush a waiting test would
  // not see the line in time.
  std::fflush(stdout);
}

}  // namespace

// The pointer refers to the live string, so it is good only until the next recorded event; a
// caller should copy the text.
extern "C" __attribute__((visibility("default"))) const char* talvero_testapp_events() {
  return g_events.c_str();
}

extern "C" __attribute__((visibility("default"))) void talvero_app_main(
    talvero::engine::AppHost* host) {
  std::printf("testapp: started\n");
  std::fflush(stdout);

  g_channel = std::make_unique<talvero::engine::MethodChannel>(*host->messenger, "talvero/window");
  g_channel->setMethodCallHandler(
      [](const talvero::engine::MethodCall& call, talvero::engine::MethodResult result) {
        if (call.method == "maximized" && call.arguments.isBool()) {
          record(std::string("maximized ") + (call.arguments.asBool() ? "true" : "false"));
        }
        // Each call is answered with success, including those that are not recorded.
        result.success();
      });

  // A label has no input window of its own; the event box supplies one for button events.
  GtkWidget* box = gtk_event_box_new();
  gtk_widget_set_name(box, "testapp-content");
  gtk_widget_add_events(box, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect(box, "button-release-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventButton*, gpointer) -> gboolean {
                     record("release");
                     // FALSE lets the release travel on to the widgets above.
                     return FALSE;
                   }),
                   nullptr);
  GtkWidget* label = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(label),
                       "<span foreground='#ffffff' size='xx-large'>برنامهٔ آزمایشی تالورو</span>");
  gtk_container_add(GTK_CONTAINER(box), label);
  g_signal_connect(label, "map", G_CALLBACK(+[](GtkWidget*, gpointer) {
                     std::printf("testapp: shown\n");
                     std::fflush(stdout);
                   }),
                   nullptr);
  // After the first frame has reached the display: what a screenshot waits for.
  g_signal_connect_after(label, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer) -> gboolean {
                           // Draw runs for each repaint, but the line is printed only for the
                           // first.
                           static bool drawn = false;
                           if (!drawn) {
                             drawn = true;
                             // The idle callback runs after the current draw has returned to the
                             // main loop, and the sync then waits until the display has handled
                             // the requests sent so far.
                             g_idle_add(+[](gpointer) -> gboolean {
                               gdk_display_sync(gdk_display_get_default());
                               std::printf("testapp: drawn\n");
                               std::fflush(stdout);
                               return G_SOURCE_REMOVE;
                             }, nullptr);
                           }
                           return FALSE;
                         }),
                         nullptr);
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "#testapp-content { background-color: #1b1340; }", -1,
                                  nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(box), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference to the provider.
  g_object_unref(css);
  gtk_widget_show_all(box);
  // Added last, with the handlers already connected, so the first map and draw are not missed.
  gtk_container_add(GTK_CONTAINER(host->slot), box);
}
