// The engine's view: a GTK widget that hands the application library a
// content slot. Realizing the view starts the application from the main
// loop (an idle callback), so whatever realized it (the runner's activation:
// plugins, channels) is complete before the entry point runs. Signal
// "first-frame" (no arguments) is emitted once the application's content is
// in the slot and the view is realized and allocated.
#pragma once

#include <gtk/gtk.h>

#include "engine/project.h"

namespace talvero::engine {

class BinaryMessenger;
class PluginRegistry;

}  // namespace talvero::engine

G_BEGIN_DECLS

#define TALVERO_TYPE_ENGINE_VIEW (talvero_engine_view_get_type())
G_DECLARE_FINAL_TYPE(TalveroEngineView, talvero_engine_view, TALVERO, ENGINE_VIEW, GtkEventBox)

G_END_DECLS

namespace talvero::engine {

using EngineView = TalveroEngineView;

// A new view (floating reference). The application gets messenger() and the
// process-wide plugin registry. When the library fails to load, the view
// prints the reason to stderr and exits the process with status 1.
EngineView* engine_view_new(const EngineProject& project);
// The runner's end of the connection (platformMessenger()).
BinaryMessenger* engine_view_get_messenger(EngineView* view);
PluginRegistry* engine_view_get_plugins(EngineView* view);
// The slot the application fills (a GtkBin).
GtkWidget* engine_view_get_slot(EngineView* view);
void engine_view_set_background(EngineView* view, const char* color);

}  // namespace talvero::engine
