// The process's one web context: ephemeral website data, web process sandbox
// on, created on first use.
#include "engine/webview/webkit_environment.h"

#include <webkit2/webkit2.h>

namespace talvero::engine {

namespace {

using Done = std::function<void(bool)>;

class WebKitEnvironment final : public WebViewEnvironment {
 public:
  bool hasContext() const override { return context_ != nullptr; }

  WebKitWebContext* context() override {
    if (!context_) {
      WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
      context_ = webkit_web_context_new_with_website_data_manager(data);
      g_object_unref(data);
      webkit_web_context_set_sandbox_enabled(context_, TRUE);
      applyProxy();
    }
    return context_;
  }

  void clearCookies(Done done) override {
    if (!context_) {
      // Nothing was ever stored in an ephemeral store that does not exist.
      if (done) done(true);
      return;
    }
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_);
    webkit_website_data_manager_clear(
        data, WEBKIT_WEBSITE_DATA_COOKIES, 0, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
          std::unique_ptr<Done> done(static_cast<Done*>(user));
          GError* error = nullptr;
          gboolean ok = webkit_website_data_manager_clear_finish(
              WEBKIT_WEBSITE_DATA_MANAGER(source), result, &error);
          if (error) g_error_free(error);
          if (*done) (*done)(ok);
        },
        new Done(std::move(done)));
  }

  void setProxyPort(std::optional<int> port, Done done) override {
    if (port && (*port < 1 || *port > 65535)) {
      if (done) done(false);
      return;
    }
    port_ = port;
    if (context_) applyProxy();
    if (done) done(true);
  }

 private:
  void applyProxy() {
    WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_);
    if (port_) {
      std::string uri = "http://127.0.0.1:" + std::to_string(*port_);
      static const char* const kBypass[] = {"127.0.0.1", "localhost", nullptr};
      WebKitNetworkProxySettings* settings = webkit_network_proxy_settings_new(uri.c_str(), kBypass);
      webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                             settings);
      webkit_network_proxy_settings_free(settings);
    } else {
      webkit_website_data_manager_set_network_proxy_settings(
          data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    }
  }

  WebKitWebContext* context_ = nullptr;  // lives as long as the process
  std::optional<int> port_;
};

}  // namespace

}  // namespace talvero::engine

extern "C" __attribute__((visibility("default"))) talvero::engine::WebViewEnvironment*
talvero_webview_create() {
  return new talvero::engine::WebKitEnvironment();
}
