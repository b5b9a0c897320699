// Opens URIs with the desktop's default handler (GIO; no shell involved).
#include <gio/gio.h>

#include "engine/plugins.h"

namespace talvero::engine {

namespace {

using Done = std::function<void(bool)>;

class GioUrlLauncher final : public UrlLauncher {
 public:
  void launch(const std::string& uri, Done done) override {
    // The call returns at once; the outcome arrives in the callback below, so done has to outlive
    // this frame and travels as a heap copy.
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          // Takes back the heap copy, so it is freed on success and failure alike.
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          gboolean ok = g_app_info_launch_default_for_uri_finish(result, &error);
          // The reason goes to the debug log only; the caller learns just true or false.
          if (error) {
            g_debug("launching a URI failed: %s", error->message);
            g_error_free(error);
          }
          if (*done) (*done)(ok);
        },
        new Done(std::move(done)));
  }
};

}  // namespace

void registerUrlLauncherPlugin(PluginRegistry& registry) {
  registry.setUrlLauncher(std::make_shared<GioUrlLauncher>());
}

}  // namespace talvero::engine
