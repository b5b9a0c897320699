/*
 * Runs a single-window GTK application whose undecorated window is controlled by the hosted view
 * through a method channel. The command line is stored first, then activation builds the window,
 * view, plugins and channels in that order, and the window appears only after the view's first
 * frame. Button presses pass through event_handler, which remembers the latest one so that
 * begin_drag can give the window manager a real press. The window, channel and press are file
 * globals, cleared on destroy or dispose.
 */
#include "runner/my_application.h"

#include <memory>
#include <string>
#include <vector>

#include "channels/window_channel.h"
#include "engine/app_loader.h"
#include "engine/view.h"
#include "runner/device_seal.h"
#include "runner/generated_plugin_registrant.h"

using talvero::engine::MethodCall;
using talvero::engine::MethodChannel;
using talvero::engine::MethodResult;
using talvero::engine::Value;
namespace win = talvero::channels::window;

struct _MyApplication {
  GtkApplication parent_instance;
  // Null-terminated and owned by the instance: replaced for each local command line, read on
  // activation and freed in dispose.
  char** entry_arguments;
};

G_DEFINE_TYPE(MyApplication, my_application, GTK_TYPE_APPLICATION)

namespace {

// Null before activation and again after the window is destroyed, so users of it test it first.
GtkWindow* g_window = nullptr;
MethodChannel* g_window_channel = nullptr;
// An owned copy, held from a button press until the release passes through event_handler.
GdkEvent* g_last_press = nullptr;

void window_destroyed_cb(GtkWidget*, gpointer) { g_window = nullptr; }

// Shows the view's top-level window once the application drew something.
void first_frame_cb(MyApplication*, GtkWidget* view) {
  GtkWidget* top = gtk_widget_get_toplevel(view);
  if (GTK_IS_WINDOW(top)) gtk_widget_show(top);
}

}  // namespace

// A negative edge moves the window; other values are taken as a GdkWindowEdge and resize it.
// Without a window or a remembered press nothing happens, since GTK needs the button, root
// position and time of the press.
void begin_drag(int edge) {
  if (!g_window || !g_last_press) return;
  const GdkEventButton* press = &g_last_press->button;
  const gint x = static_cast<gint>(press->x_root);
  const gint y = static_cast<gint>(press->y_root);
  if (edge < 0) {
    gtk_window_begin_move_drag(g_window, static_cast<gint>(press->button), x, y, press->time);
  } else {
    gtk_window_begin_resize_drag(g_window, static_cast<GdkWindowEdge>(edge),
                                 static_cast<gint>(press->button), x, y, press->time);
  }
  // The window manager takes the pointer: let the view see its release.
  GdkEvent* release = gdk_event_copy(g_last_press);
  // Press and release share the GdkEventButton layout, so changing the type is enough. The copy
  // goes straight to GTK, so event_handler does not see it and g_last_press is left as it was.
  release->type = GDK_BUTTON_RELEASE;
  gtk_main_do_event(release);
  gdk_event_free(release);
}

// Sees GDK events before GTK does. Each one must still reach gtk_main_do_event, or widgets would
// get no input or redraws.
void event_handler(GdkEvent* event, gpointer) {
  if (event->type == GDK_BUTTON_PRESS) {
    g_clear_pointer(&g_last_press, gdk_event_free);
    g_last_press = gdk_event_copy(event);
  } else if (event->type == GDK_BUTTON_RELEASE) {
    g_clear_pointer(&g_last_press, gdk_event_free);
  }
  gtk_main_do_event(event);
}

gboolean window_state_cb(GtkWidget*, GdkEventWindowState* event) {
  // Other state changes, such as focus, are filtered out by the mask. The channel is still null
  // while activation is building the window.
  if ((event->changed_mask & GDK_WINDOW_STATE_MAXIMIZED) && g_window_channel) {
    const bool maximized = (event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
    g_window_channel->invokeMethod(win::kMaximized, Value(maximized));
  }
  // FALSE lets further handlers of the signal run.
  return FALSE;
}

// Replies with success in every case, including an unknown method, a refused edge or no window, so
// the caller learns nothing about the effect.
void window_method_cb(const MethodCall& call, MethodResult result) {
  const std::string& method = call.method;
  if (g_window) {
    if (method == win::kDrag) {
      begin_drag(-1);
    } else if (method == win::kResizeTop) {
      begin_drag(win::edge::north);
    } else if (method == win::kResize) {
      const Value& edge = call.arguments;
      // The number comes from the channel, so it is checked before begin_drag casts it to the
      // enum.
      if (edge.isInt() && win::edge::valid(edge.asInt64())) {
        begin_drag(static_cast<int>(edge.asInt64()));
      }
    } else if (method == win::kToggle) {
      if (gtk_window_is_maximized(g_window)) {
        gtk_window_unmaximize(g_window);
      } else {
        gtk_window_maximize(g_window);
      }
    } else if (method == win::kMinimize) {
      gtk_window_iconify(g_window);
    } else if (method == win::kClose) {
      gtk_window_close(g_window);
    }
    // "focus" and anything else: no effect.
  }
  result.success();
}

static void my_application_activate(GApplication* application) {
  MyApplication* self = MY_APPLICATION(application);
  // A second activation, for example from another launch, only raises the existing window.
  if (g_window) {
    gtk_window_present(g_window);
    return;
  }

  GtkWindow* window = GTK_WINDOW(gtk_application_window_new(GTK_APPLICATION(application)));
  g_window = window;
  gtk_window_set_title(window, kWindowTitle);
  // With no frame from the window manager, moving, resizing and closing are offered through
  // window_method_cb.
  gtk_window_set_decorated(window, FALSE);
  gtk_window_set_default_size(window, kWindowWidth, kWindowHeight);
  gtk_widget_set_size_request(GTK_WIDGET(window), kWindowMinWidth, kWindowMinHeight);
  gtk_window_set_icon_name(window, kApplicationId);

  std::string dir = talvero::engine::EngineProject::executableDir();
  if (!dir.empty()) {
    gchar* icon = g_build_filename(dir.c_str(), "data", "app_icon.png", nullptr);
    gtk_window_set_icon_from_file(window, icon, nullptr);
    g_free(icon);
  }

  g_signal_connect(window, "window-state-event", G_CALLBACK(window_state_cb), nullptr);
  g_signal_connect(window, "destroy", G_CALLBACK(window_destroyed_cb), nullptr);

  std::vector<std::string> arguments;
  for (char** arg = self->entry_arguments; arg && *arg; ++arg) arguments.emplace_back(*arg);
  talvero::engine::EngineProject project(std::move(arguments));
  talvero::engine::EngineView* view = talvero::engine::engine_view_new(project);
  talvero::engine::engine_view_set_background(view, "#000000");
  // Shows only the view; its top-level window stays hidden until first_frame_cb.
  gtk_widget_show(GTK_WIDGET(view));
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  // The swapped connection passes `self` first and the view last, which matches the parameters of
  // first_frame_cb.
  g_signal_connect_swapped(view, "first-frame", G_CALLBACK(first_frame_cb), self);
  // The window is still hidden and waits for the first frame, so the view is realized explicitly.
  gtk_widget_realize(GTK_WIDGET(view));

  register_plugins(view);
  talvero::engine::BinaryMessenger* messenger = talvero::engine::engine_view_get_messenger(view);

  g_window_channel = new MethodChannel(*messenger, win::kName);
  g_window_channel->setMethodCallHandler(window_method_cb);

  // Replaces GTK's own event handler for the whole process, not just for this window.
  gdk_event_handler_set(event_handler, nullptr, nullptr);

  device_seal_register(messenger);

  gtk_widget_grab_focus(GTK_WIDGET(view));
}

static gboolean my_application_local_command_line(GApplication* application, gchar*** arguments,
                                                  int* exit_status) {
  MyApplication* self = MY_APPLICATION(application);
  g_strfreev(self->entry_arguments);
  // Drops the program name: {"app", "a", "b"} is stored as {"a", "b"}. An empty vector is copied
  // as it is, without stepping past its end.
  self->entry_arguments = g_strdupv(**arguments ? *arguments + 1 : *arguments);

  GError* error = nullptr;
  // Registration decides whether this process is the primary instance; if another one already is,
  // the activation below is forwarded to it.
  if (!g_application_register(application, nullptr, &error)) {
    g_warning("Failed to register: %s", error->message);
    g_error_free(error);
    *exit_status = 1;
    return TRUE;
  }
  // A running instance carries out the activation and presents its window.
  g_application_activate(application);
  *exit_status = 0;
  // TRUE tells GApplication that the command line is fully handled and that exit_status holds the
  // result.
  return TRUE;
}

static void my_application_startup(GApplication* application) {
  // The application library loads on a worker while GTK initialises.
  talvero::engine::preloadApplicationLibrary(talvero::engine::EngineProject().libraryPath());
  // The parent's startup initialises GTK, so it must run before any widget is created.
  G_APPLICATION_CLASS(my_application_parent_class)->startup(application);
}

static void my_application_shutdown(GApplication* application) {
  G_APPLICATION_CLASS(my_application_parent_class)->shutdown(application);
}

// GObject may run dispose more than once, so each pointer is cleared after its release and a
// repeat finds nothing to free.
static void my_application_dispose(GObject* object) {
  MyApplication* self = MY_APPLICATION(object);
  g_clear_pointer(&self->entry_arguments, g_strfreev);
  delete g_window_channel;
  g_window_channel = nullptr;
  g_clear_pointer(&g_last_press, gdk_event_free);
  g_window = nullptr;
  G_OBJECT_CLASS(my_application_parent_class)->dispose(object);
}

static void my_application_class_init(MyApplicationClass* klass) {
  G_APPLICATION_CLASS(klass)->activate = my_application_activate;
  G_APPLICATION_CLASS(klass)->local_command_line = my_application_local_command_line;
  G_APPLICATION_CLASS(klass)->startup = my_application_startup;
  G_APPLICATION_CLASS(klass)->shutdown = my_application_shutdown;
  G_OBJECT_CLASS(klass)->dispose = my_application_dispose;
}

// GObject zero-fills the instance, so entry_arguments already starts as null.
static void my_application_init(MyApplication*) {}

MyApplication* my_application_new() {
  // The program name is the identifier too (window class, icon name).
  g_set_prgname(kApplicationId);
  // The application id is also what GApplication uses to find an instance that is already running.
  return MY_APPLICATION(g_object_new(my_application_get_type(), "application-id", kApplicationId,
                                     "flags", G_APPLICATION_DEFAULT_FLAGS, nullptr));
}
