// What the application library's entry point receives from the engine.
#pragma once

#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace talvero::engine {

class BinaryMessenger;
class PluginRegistry;

struct AppHost {
  GtkWidget* slot = nullptr;  // a GtkBin: the application adds exactly one child
  BinaryMessenger* messenger = nullptr;
  PluginRegistry* plugins = nullptr;
  std::vector<std::string> arguments;
};

}  // namespace talvero::engine

extern "C" {
typedef void (*TalveroAppMain)(talvero::engine::AppHost*);
}

// Exported symbols of the application library.
#define TALVERO_APP_MAIN_SYMBOL "talvero_app_main"
#define TALVERO_APP_BLOCKED_MAIN_SYMBOL "talvero_app_blocked_main"
