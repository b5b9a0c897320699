/*
 * Adds the web view, secure storage and URL launcher plugins to the registry that belongs to the
 * given view.
 */
#include "runner/generated_plugin_registrant.h"

#include "engine/plugins.h"

void register_plugins(talvero::engine::EngineView* view) {
  talvero::engine::PluginRegistry& registry = *talvero::engine::engine_view_get_plugins(view);
  talvero::engine::registerWebViewPlugin(registry);
  talvero::engine::registerSecureStoragePlugin(registry);
  talvero::engine::registerUrlLauncherPlugin(registry);
}
