/*
 * Runs the application inside a GTK event box. engine_view_new() fills in the AppHost and library
 * path, realizing the widget queues start_cb(), and that loads the library and hands its entry
 * point the host. Content arriving in the slot, a new size or the end of the start each queue a
 * first-frame check, which emits the signal at most once. The flags and source ids in the instance
 * keep these steps from running twice.
 */
#include "engine/view.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "engine/app_loader.h"
#include "engine/host.h"
#include "engine/messenger.h"
#include "engine/plugins.h"

using talvero::engine::AppHost;

// GObject allocates this zero-filled and runs no C++ constructors, so the C++ members are
// pointers, created in init and deleted in finalize. The two idle fields hold GLib source ids, 0
// meaning that nothing is queued.
struct _TalveroEngineView {
  GtkEventBox parent_instance;
  GtkWidget* slot;  // owned by the widget tree
  GtkCssProvider* css;
  AppHost* host;
  std::string* libraryPath;
  gboolean started;
  gboolean first_frame_sent;
  guint first_frame_idle;
  guint start_idle;
};

G_DEFINE_TYPE(TalveroEngineView, talvero_engine_view, GTK_TYPE_EVENT_BOX)

namespace {

guint first_frame_signal = 0;

[[noreturn]] void fail_load(const std::string& what) {
  std::fprintf(stderr, "talvero: cannot start the application: %s\n", what.c_str());
  std::fflush(stderr);
  std::exit(1);
}

// True once the slot has a child, the view is realized and, under a visible top-level, it has a
// real size.
bool view_ready(TalveroEngineView* self) {
  GtkWidget* widget = GTK_WIDGET(self);
  if (!gtk_bin_get_child(GTK_BIN(self->slot)) || !gtk_widget_get_realized(widget)) return false;
  // A hidden top-level is never allocated, so only a shown one must wait.
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  if (top && gtk_widget_get_visible(top)) {
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    // A GTK widget reports 1x1 until its first allocation, so 1x1 counts as not laid out yet while
    // 800x600 passes.
    return a.width > 1 && a.height > 1;
  }
  return true;
}

gboolean first_frame_check(gpointer data) {
  auto* self = TALVERO_ENGINE_VIEW(data);
  // Returning G_SOURCE_REMOVE ends this source, so its id is forgotten first. If the view is not
  // ready, a later add or allocation can then queue a new check.
  self->first_frame_idle = 0;
  if (!self->first_frame_sent && view_ready(self)) {
    self->first_frame_sent = TRUE;
    g_signal_emit(self, first_frame_signal, 0);
  }
  return G_SOURCE_REMOVE;
}

// Requests made while a check is queued fold into that one; after the signal has gone out they do
// nothing.
void schedule_first_frame(TalveroEngineView* self) {
  if (self->first_frame_sent || self->first_frame_idle) return;
  // The source holds a reference to the view, dropped when the source goes, so the view cannot be
  // freed under a pending check.
  self->first_frame_idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, first_frame_check,
                                           g_object_ref(self), g_object_unref);
}

void start_application(TalveroEngineView* self) {
  if (self->started) return;
  // Set before the entry point runs, so a second realize or a nested main loop cannot start the
  // application again.
  self->started = TRUE;
  const std::string& path = *self->libraryPath;
  if (path.empty()) fail_load("the program's own folder could not be found");
  std::string error;
  auto entry = reinterpret_cast<TalveroAppMain>(
      talvero::engine::loadApplicationSymbol(path, TALVERO_APP_MAIN_SYMBOL, error));
  if (!entry) fail_load(error);
  // Exceptions from the entry point stop here and end the process with a message, instead of
  // unwinding through GLib's C frames.
  try {
    entry(self->host);
  } catch (const std::exception& e) {
    fail_load(std::string("the entry point failed: ") + e.what());
  } catch (...) {
    fail_load("the entry point failed");
  }
  // Covers a view that already has its content and size, for which no further event might come.
  schedule_first_frame(self);
}

// The application starts from the main loop, after whatever realized the
// view (the runner's activation: plugins, channels) has returned.
gboolean start_cb(gpointer data) {
  auto* self = TALVERO_ENGINE_VIEW(data);
  self->start_idle = 0;
  start_application(self);
  return G_SOURCE_REMOVE;
}

void on_slot_add(GtkContainer*, GtkWidget*, gpointer data) {
  schedule_first_frame(TALVERO_ENGINE_VIEW(data));
}

void on_size_allocate(GtkWidget* widget, GdkRectangle*, gpointer) {
  auto* self = TALVERO_ENGINE_VIEW(widget);
  // Allocations before the start are ignored; start_application() queues its own check.
  if (self->started) schedule_first_frame(self);
}

}  // namespace

static void talvero_engine_view_realize(GtkWidget* widget) {
  GTK_WIDGET_CLASS(talvero_engine_view_parent_class)->realize(widget);
  auto* self = TALVERO_ENGINE_VIEW(widget);
  // A widget can be unrealized and realized again; only the first time queues the start.
  if (self->started || self->start_idle) return;
  self->start_idle = g_idle_add_full(G_PRIORITY_DEFAULT, start_cb, g_object_ref(self), g_object_unref);
}

// May run more than once for an object, so each handle is cleared as it is released. Removing a
// pending source also drops the reference it holds.
static void talvero_engine_view_dispose(GObject* object) {
  auto* self = TALVERO_ENGINE_VIEW(object);
  g_clear_handle_id(&self->start_idle, g_source_remove);
  g_clear_handle_id(&self->first_frame_idle, g_source_remove);
  g_clear_object(&self->css);
  G_OBJECT_CLASS(talvero_engine_view_parent_class)->dispose(object);
}

// The C++ members go here and not in dispose, since the view can still be used between the two.
static void talvero_engine_view_finalize(GObject* object) {
  auto* self = TALVERO_ENGINE_VIEW(object);
  delete self->host;
  delete self->libraryPath;
  G_OBJECT_CLASS(talvero_engine_view_parent_class)->finalize(object);
}

static void talvero_engine_view_class_init(TalveroEngineViewClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = talvero_engine_view_dispose;
  G_OBJECT_CLASS(klass)->finalize = talvero_engine_view_finalize;
  GTK_WIDGET_CLASS(klass)->realize = talvero_engine_view_realize;
  first_frame_signal = g_signal_new("first-frame", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_LAST, 0,
                                    nullptr, nullptr, nullptr, G_TYPE_NONE, 0);
}

static void talvero_engine_view_init(TalveroEngineView* self) {
  self->host = new AppHost();
  self->libraryPath = new std::string();
  self->slot = gtk_event_box_new();
  gtk_widget_set_name(GTK_WIDGET(self), "talvero-engine-view");
  // Without a window of its own the slot paints no background, and the view's color shows through.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(self->slot), FALSE);
  gtk_widget_show(self->slot);
  gtk_container_add(GTK_CONTAINER(self), self->slot);
  g_signal_connect(self->slot, "add", G_CALLBACK(on_slot_add), self);
  g_signal_connect(self, "size-allocate", G_CALLBACK(on_size_allocate), nullptr);
}

namespace talvero::engine {

EngineView* engine_view_new(const EngineProject& project) {
  // g_object_new() runs the init function, so host, libraryPath and slot exist from here on. The
  // host must be complete before the view is realized, because the entry point receives it as it
  // is.
  auto* self = TALVERO_ENGINE_VIEW(g_object_new(TALVERO_TYPE_ENGINE_VIEW, nullptr));
  *self->libraryPath = project.libraryPath();
  self->host->slot = self->slot;
  self->host->messenger = &messenger();
  self->host->plugins = &plugins();
  self->host->arguments = project.arguments();
  return self;
}

BinaryMessenger* engine_view_get_messenger(EngineView*) { return &platformMessenger(); }

PluginRegistry* engine_view_get_plugins(EngineView* view) { return view->host->plugins; }

GtkWidget* engine_view_get_slot(EngineView* view) { return view->slot; }

void engine_view_set_background(EngineView* view, const char* color) {
  // One provider is attached on the first call and reloaded later, so repeated changes do not pile
  // up style providers.
  if (!view->css) {
    view->css = gtk_css_provider_new();
    gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(view)),
                                   GTK_STYLE_PROVIDER(view->css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  // The selector matches the widget name set in init. color is CSS text: "#202020" gives
  // "background-color: #202020;".
  std::string css = std::string("#talvero-engine-view { background-color: ") + color + "; }";
  gtk_css_provider_load_from_data(view->css, css.c_str(), -1, nullptr);
}

}  // namespace talvero::engine
