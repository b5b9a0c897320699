/*
 * Holds the process-wide plugin registry, built on the first call and never destroyed.
 */
#include "engine/plugins.h"

namespace talvero::engine {

PluginRegistry& plugins() {
  static PluginRegistry* registry = new PluginRegistry();
  return *registry;
}

}  // namespace talvero::engine
