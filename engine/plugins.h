// Platform plugins the application depends on, behind small interfaces.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

typedef struct _WebKitWebContext WebKitWebContext;

namespace talvero::engine {

// Secrets in the desktop keyring. Callbacks run on the main loop.
class SecureStorage {
 public:
  virtual ~SecureStorage() = default;
  // A missing item reads as value = nullopt, error = nullopt.
  virtual void read(const std::string& key,
                    std::function<void(std::optional<std::string> value,
                                       std::optional<std::string> error)> done) = 0;
  virtual void write(const std::string& key, const std::string& value,
                     std::function<void(std::optional<std::string> error)> done) = 0;
  virtual void remove(const std::string& key,
                      std::function<void(std::optional<std::string> error)> done) = 0;
};

// Opens a URI in the desktop's default handler.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual void launch(const std::string& uri, std::function<void(bool launched)> done) = 0;
};

// The process's one web context, created on first use. WebKitGTK itself is
// loaded only then (lib/libtalvero_webview.so).
class WebViewEnvironment {
 public:
  virtual ~WebViewEnvironment() = default;
  virtual bool hasContext() const = 0;
  // Creates the context on first use (ephemeral data manager, sandbox on).
  virtual WebKitWebContext* context() = 0;
  // Without a context: ok at once, nothing is created.
  virtual void clearCookies(std::function<void(bool ok)> done) = 0;
  // http://127.0.0.1:port for every scheme, or no proxy; remembered for a
  // context created later.
  virtual void setProxyPort(std::optional<int> port, std::function<void(bool ok)> done) = 0;
};

class PluginRegistry {
 public:
  void setSecureStorage(std::shared_ptr<SecureStorage> plugin) { secureStorage_ = std::move(plugin); }
  SecureStorage* secureStorage() const { return secureStorage_.get(); }
  void setUrlLauncher(std::shared_ptr<UrlLauncher> plugin) { urlLauncher_ = std::move(plugin); }
  UrlLauncher* urlLauncher() const { return urlLauncher_.get(); }
  void setWebViewEnvironment(std::shared_ptr<WebViewEnvironment> plugin) { webView_ = std::move(plugin); }
  WebViewEnvironment* webViewEnvironment() const { return webView_.get(); }

 private:
  std::shared_ptr<SecureStorage> secureStorage_;
  std::shared_ptr<UrlLauncher> urlLauncher_;
  std::shared_ptr<WebViewEnvironment> webView_;
};

// The process-wide registry.
PluginRegistry& plugins();

// The real implementations.
void registerWebViewPlugin(PluginRegistry& registry);
// The web view environment registerWebViewPlugin installs, loading its WebKit
// half from libraryPath (empty: libtalvero_webview.so beside the engine
// library). A library that cannot be loaded leaves context() null.
std::shared_ptr<WebViewEnvironment> makeWebViewEnvironment(std::string libraryPath = {});
void registerSecureStoragePlugin(PluginRegistry& registry);
void registerUrlLauncherPlugin(PluginRegistry& registry);

}  // namespace talvero::engine
