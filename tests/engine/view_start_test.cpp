// The view starts the application from the main loop: realizing it runs no
// application code, so whatever realized it (the runner registering its
// plugins and channels) is complete before the entry point runs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "engine/plugins.h"
#include "engine/project.h"
#include "engine/view.h"
#include "tests/support/main_loop.h"

using namespace talvero::engine;

namespace {

TEST(EngineViewStart, TheEntryPointRunsFromTheMainLoopAfterRealize) {
  EngineView* view = engine_view_new(EngineProject({}, TALVERO_TESTAPP_PATH));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  bool firstFrame = false;
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(+[](bool* seen) { *seen = true; }), &firstFrame);
  gtk_widget_realize(GTK_WIDGET(view));
  GtkWidget* slot = engine_view_get_slot(view);
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(slot)), nullptr) << "the application ran inside realize";

  ASSERT_TRUE(talvero::testsupport::waitFor([&] { return gtk_bin_get_child(GTK_BIN(slot)) != nullptr; },
                                            std::chrono::seconds(10)))
      << "the application never started";
  EXPECT_TRUE(talvero::testsupport::waitFor([&] { return firstFrame; }, std::chrono::seconds(5)));
  gtk_widget_destroy(window);
}

TEST(EngineViewStart, AViewDestroyedBeforeItsStartRunsNothing) {
  EngineView* view = engine_view_new(EngineProject({}, "/nonexistent/libappcode.so"));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_realize(GTK_WIDGET(view));
  gtk_widget_destroy(window);
  // The start would be an idle call of default priority queued at realize; a
  // like call queued after it runs after it. A start that ran would fail to
  // load the library and end the process before the marker runs.
  bool marker = false;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer seen) -> gboolean {
        *static_cast<bool*>(seen) = true;
        return G_SOURCE_REMOVE;
      },
      &marker, nullptr);
  ASSERT_TRUE(talvero::testsupport::waitFor([&] { return marker; }, std::chrono::seconds(10)));
}

}  // namespace
