// The program's GTK application: one instance per session, one undecorated
// window holding the engine view, and the window channel.
#pragma once

#include <gtk/gtk.h>

#include "engine/method_channel.h"

G_BEGIN_DECLS

G_DECLARE_FINAL_TYPE(MyApplication, my_application, MY, APPLICATION, GtkApplication)

G_END_DECLS

inline constexpr const char* kApplicationId = "com.velmarosh.quorvane";
inline constexpr const char* kWindowTitle = "پنل اشتراکی تالورو";
inline constexpr int kWindowWidth = 1280;
inline constexpr int kWindowHeight = 720;
inline constexpr int kWindowMinWidth = 420;
inline constexpr int kWindowMinHeight = 520;

MyApplication* my_application_new();

// Handler of the window channel "talvero/window".
void window_method_cb(const talvero::engine::MethodCall& call,
                      talvero::engine::MethodResult result);
// "window-state-event": reports changes of the maximised state.
gboolean window_state_cb(GtkWidget* window, GdkEventWindowState* event);
// Process-wide GDK event handler: keeps the last single button press.
void event_handler(GdkEvent* event, gpointer data);
// Starts a move (edge < 0) or a resize from a GDK window edge (0 to 7).
void begin_drag(int edge);
