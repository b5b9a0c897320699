// Platform plugins the application depends on, behind small interfaces.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _GtkWidget GtkWidget;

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

// A cookie for the web views' store (path "/", secure, HTTP-only, same-site
// Lax unless told otherwise).
struct WebCookie {
  std::string uri;  // the address the cookie is set for
  std::string name;
  std::string value;
  std::string domain;
  std::string path = "/";
  int maxAgeSeconds = 3600;
  bool secure = true;
  bool httpOnly = true;
};

// What a web view asks its owner; every callback runs on the main loop.
struct WebViewCallbacks {
  struct Navigation {
    std::string uri;
    // Known only for new-window requests and for main-frame requests the
    // view's rule refused (mainFrameRefused); other navigations are decided
    // as any frame's, the main frame's rule being applied in the web process.
    bool mainFrame = false;
    bool redirect = false;
    bool newWindow = false;
  };
  struct Response {
    std::string uri;
    int status = 0;
    bool mainFrame = false;  // the main frame's main resource
  };
  struct Permission {
    std::string origin;                  // the page's address
    std::vector<std::string> resources;  // "microphone", "camera", "geolocation", "notifications", ...
  };
  struct Download {
    std::string uri;
    std::optional<std::string> suggestedName;
    std::optional<std::string> mimeType;
    std::optional<std::string> contentDisposition;
    // The download got no answer: none within the view's limit, or it
    // failed before one. Only the address is known.
    bool unanswered = false;
  };
  // Answers allow (true) or cancel.
  std::function<bool(const Navigation&)> decideNavigation;
  // A main-frame request that the view's mainFrameRule refused: cancelled in
  // the web process before it was sent (a redirect's too); the owner carries
  // out what follows.
  std::function<void(const Navigation&)> mainFrameRefused;
  // Answers use (true) or ignore.
  std::function<bool(const Response&)> decideResponse;
  std::function<void()> loadStarted;
  std::function<void()> loadFinished;
  std::function<void(double progress)> progress;  // 0 to 1
  // A failed main-frame load; policy interruptions and cancellations are
  // flagged `quiet`.
  std::function<void(const std::string& uri, bool quiet)> loadFailed;
  // The web process that showed the page ended (a crash, or ended from
  // outside); the views share one, so each of them hears it. The page is
  // gone until it is loaded or reloaded.
  std::function<void()> processEnded;
  std::function<bool(const Permission&)> decidePermission;
  // A download of this web view: cancelled once its name is known, or once
  // it is known to have no answer, and handed here; the failure that follows
  // the cancel is not reported.
  std::function<void(const Download&)> download;
};

struct WebViewOptions {
  std::string uri;                   // first address
  std::vector<std::string> scripts;  // document start, main frame, every origin, in order
  bool dark = false;
  // Handed to the web process's page guard (lib/web-extensions/), which
  // decides from it alone, before each main-frame request of this view is
  // sent, whether the request may leave; empty: every request leaves.
  std::string mainFrameRule;
  // How long a download may wait for its answer.
  std::chrono::milliseconds downloadResponseLimit{120000};
  // Calls fire once after a span on the program's clock and returns what
  // cancels the call; unset: a GLib timeout.
  using StartTimer = std::function<std::function<void()>(std::chrono::milliseconds, std::function<void()> fire)>;
  StartTimer startTimer;
  WebViewCallbacks callbacks;
};

// One web view on the process's web context; the views share one web process.
class WebView {
 public:
  virtual ~WebView() = default;
  virtual GtkWidget* widget() = 0;  // owned by the view; never re-parented
  virtual void loadUri(const std::string& uri) = 0;
  virtual void reload() = 0;
  virtual bool canGoBack() = 0;
  virtual void goBack() = 0;
  virtual void setDark(bool dark) = 0;
  // Runs an async function body in the page's main frame with named
  // arguments (text or number); done gets the value as JSON text, or an error.
  struct ScriptArgument {
    std::string name;
    std::optional<std::string> text;
    double number = 0;
  };
  virtual void callAsyncScript(const std::string& body, const std::vector<ScriptArgument>& arguments,
                               std::function<void(std::optional<std::string> json, std::optional<std::string> error)>
                                   done) = 0;
};

// How long the web context outlives its last web view: a view opened within
// it reuses the running context and its network process. Short: the network
// process holds 30-50 MB while it waits, and a new page pays mostly for its
// new web process either way (bench/browser); long enough to close the last
// tab and open another service from the panel.
inline constexpr std::chrono::milliseconds kWebContextGrace{10000};

// The process's web context, created on first use and given up again once no
// web view has been left for kWebContextGrace (counted on the last view's
// startTimer, else a GLib timeout) and its cookie store is empty (the next
// use creates it anew). WebKitGTK itself is loaded on the first use
// (lib/libtalvero_webview.so).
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
  // Cookie operations run one after another in the order asked, clearing
  // included. Deleting without a context is ok at once.
  virtual void setCookie(const WebCookie&, std::function<void(bool ok)> done) {
    if (done) done(false);
  }
  virtual void deleteCookie(const WebCookie&, std::function<void(bool ok)> done) {
    if (done) done(false);
  }
  // A web view on the context (created on first use); null when WebKit is missing.
  virtual std::unique_ptr<WebView> createWebView(WebViewOptions options) {
    (void)options;
    return nullptr;
  }
  // Demo and test builds only: a certificate authority the context trusts.
  virtual void trustAuthority(const std::string& caPem) { (void)caPem; }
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
