// The window channel through the real channel, in this process, with the
// test application library loaded from lib/libappcode.so beside the test.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "engine/method_channel.h"
#include "engine/project.h"
#include "engine/view.h"
#include "runner/my_application.h"
#include "tests/support/main_loop.h"

using namespace talvero::engine;

namespace {

bool spinUntil(const std::function<bool()>& done, int ms = 10000) {
  return talvero::testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

// What the display and the loop hold for us now: a round trip to the X
// server, then every queued event.
void syncDisplay() {
  gdk_display_sync(gdk_display_get_default());
  talvero::testsupport::runQueued();
}

std::string appEvents() {
  static auto fn = [] {
    std::string path = EngineProject().libraryPath();
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return lib ? reinterpret_cast<const char* (*)()>(dlsym(lib, "talvero_testapp_events"))
               : nullptr;
  }();
  return fn ? fn() : "<test application not loaded>";
}

MethodResponse call(const std::string& method, Value args = {}) {
  MethodChannel channel(messenger(), "talvero/window");
  std::optional<MethodResponse> response;
  channel.invokeMethod(method, std::move(args), [&](MethodResponse r) { response = std::move(r); });
  spinUntil([&] { return response.has_value(); });
  EXPECT_TRUE(response.has_value()) << method;
  return response.value_or(MethodResponse{});
}

void expectNullAnswer(const std::string& method, Value args = {}) {
  MethodResponse r = call(method, std::move(args));
  EXPECT_EQ(r.kind, MethodResponse::Kind::success) << method;
  EXPECT_TRUE(r.value.isNull()) << method;
}

// A button event as the display would deliver it, through the GDK queue.
void putButton(GdkEventType type, GtkWidget* target) {
  GdkEvent* event = gdk_event_new(type);
  GdkWindow* window = gtk_widget_get_window(target);
  event->button.window = GDK_WINDOW(g_object_ref(window));
  event->button.send_event = TRUE;
  event->button.time = GDK_CURRENT_TIME;
  event->button.x = event->button.y = 10;
  int ox = 0, oy = 0;
  gdk_window_get_origin(window, &ox, &oy);
  event->button.x_root = ox + 10;
  event->button.y_root = oy + 10;
  event->button.button = 1;
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default())));
  gdk_event_put(event);
  gdk_event_free(event);
  syncDisplay();
}

TEST(WindowChannel, CommandsAndMaximisedEvents) {
  MyApplication* app = my_application_new();
  GError* error = nullptr;
  ASSERT_TRUE(g_application_register(G_APPLICATION(app), nullptr, &error));
  ASSERT_FALSE(g_application_get_is_remote(G_APPLICATION(app)))
      << "another instance of the program runs in this session";
  g_application_activate(G_APPLICATION(app));

  GList* windows = gtk_application_get_windows(GTK_APPLICATION(app));
  ASSERT_EQ(g_list_length(windows), 1u);
  GtkWindow* window = GTK_WINDOW(windows->data);
  // Shown by the first frame, not before.
  ASSERT_TRUE(spinUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(window)); }));
  EXPECT_STREQ(gtk_window_get_title(window), kWindowTitle);
  EXPECT_FALSE(gtk_window_get_decorated(window));
  int w = 0, h = 0;
  gtk_window_get_default_size(window, &w, &h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
  gtk_widget_get_size_request(GTK_WIDGET(window), &w, &h);
  EXPECT_EQ(w, 420);
  EXPECT_EQ(h, 520);
  EXPECT_EQ(appEvents(), "");

  // "toggle" twice: maximised, then restored, reported once each.
  expectNullAnswer("toggle");
  ASSERT_TRUE(spinUntil([] { return appEvents() == "maximized true"; })) << appEvents();
  EXPECT_TRUE(gtk_window_is_maximized(window));
  expectNullAnswer("toggle");
  ASSERT_TRUE(spinUntil([] { return appEvents() == "maximized true,maximized false"; }))
      << appEvents();
  EXPECT_FALSE(gtk_window_is_maximized(window));

  // Minimise sends nothing.
  expectNullAnswer("minimize");
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(window));
  EXPECT_TRUE(spinUntil([&] { return gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED; }));
  syncDisplay();
  EXPECT_EQ(appEvents(), "maximized true,maximized false");
  gtk_window_present(window);
  ASSERT_TRUE(spinUntil([&] { return !(gdk_window_get_state(gdkWindow) & GDK_WINDOW_STATE_ICONIFIED); }));
  syncDisplay();
  EXPECT_EQ(appEvents(), "maximized true,maximized false");

  // The application's content: the releases it sees show when a drag began.
  GtkWidget* view = gtk_bin_get_child(GTK_BIN(window));
  GtkWidget* content = gtk_bin_get_child(GTK_BIN(engine_view_get_slot(TALVERO_ENGINE_VIEW(view))));
  ASSERT_NE(content, nullptr);
  const std::string before = appEvents();

  putButton(GDK_BUTTON_PRESS, content);
  const Value ignored[] = {Value(8), Value(-1), Value("4"), Value(), Value(4.0), Value(int64_t{1} << 33)};
  for (const Value& edge : ignored) expectNullAnswer("resize", edge);
  expectNullAnswer("focus");
  expectNullAnswer("noSuchMethod", Value(1));
  syncDisplay();
  EXPECT_EQ(appEvents(), before) << "an ignored resize started a drag";

  // After the real release no press is kept: a drag does nothing.
  putButton(GDK_BUTTON_RELEASE, content);
  EXPECT_EQ(appEvents(), before + ",release");
  expectNullAnswer("drag");
  expectNullAnswer("resizeTop");
  syncDisplay();
  EXPECT_EQ(appEvents(), before + ",release");

  // With a kept press a valid edge starts the resize and the view gets the release.
  putButton(GDK_BUTTON_PRESS, content);
  expectNullAnswer("resize", Value(4));
  EXPECT_TRUE(spinUntil([&] { return appEvents() == before + ",release,release"; })) << appEvents();

  // Once the window is gone every call is answered null without effect.
  const std::string last = appEvents();
  gtk_widget_destroy(GTK_WIDGET(window));
  syncDisplay();
  for (const char* method : {"toggle", "minimize", "close", "drag", "resizeTop"}) {
    expectNullAnswer(method);
  }
  expectNullAnswer("resize", Value(4));
  syncDisplay();
  EXPECT_EQ(appEvents(), last);

  g_object_unref(app);
}

}  // namespace
