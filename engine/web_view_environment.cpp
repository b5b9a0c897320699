// The web view environment: what needs no web context is answered here; the
// WebKit half (lib/libtalvero_webview.so) is loaded on the first use of a
// context, so WebKitGTK is not loaded while the program starts.
#include <dlfcn.h>
#include <glib.h>
#include <limits.h>
#include <stdlib.h>

#include <deque>
#include <memory>
#include <string>

#include "engine/plugins.h"
#include "engine/webview/webkit_environment.h"

namespace talvero::engine {

namespace {

using Done = std::function<void(bool)>;

// No port is valid and means no proxy; otherwise 1 to 65535, so 0 and 65536 are refused.
bool validPort(const std::optional<int>& port) { return !port || (*port >= 1 && *port <= 65535); }

// libtalvero_webview.so beside the (real path of the) engine library.
const int kEngineAnchor = 0;
// dladdr() finds the file this code was loaded from by the address of kEngineAnchor, and
// realpath() follows symlinks to the real folder. If either fails, the bare file name leaves the
// search to the dynamic loader.
std::string defaultLibraryPath() {
  Dl_info info{};
  if (dladdr(&kEngineAnchor, &info) && info.dli_fname) {
    char resolved[PATH_MAX];
    if (realpath(info.dli_fname, resolved)) {
      gchar* dir = g_path_get_dirname(resolved);
      std::string path = std::string(dir) + "/" TALVERO_WEBVIEW_LIBRARY;
      g_free(dir);
      return path;
    }
  }
  return TALVERO_WEBVIEW_LIBRARY;
}

// Stands in for the WebKit half until that is needed. Settings made earlier are kept and replayed
// by load(); cookie operations go through a queue, the other calls do not.
class LazyWebViewEnvironment final : public WebViewEnvironment {
 public:
  explicit LazyWebViewEnvironment(std::string libraryPath) : libraryPath_(std::move(libraryPath)) {}

  bool hasContext() const override { return real_ && real_->hasContext(); }

  WebKitWebContext* context() override { return load() ? real_->context() : nullptr; }

  void clearCookies(Done done) override {
    enqueue([this](Done finished) {
      // Checked when the operation's turn comes, not when it was asked: a setCookie() queued
      // earlier may have created the context by then.
      if (!hasContext()) {
        // Nothing was ever stored in an ephemeral store that does not exist.
        finished(true);
        return;
      }
      real_->clearCookies(std::move(finished));
    }, std::move(done));
  }

  void setCookie(const WebCookie& cookie, Done done) override {
    enqueue([this, cookie](Done finished) {
      // Unlike clearing and deleting, setting needs a real store, so it loads the library.
      if (!load()) {
        finished(false);
        return;
      }
      real_->setCookie(cookie, std::move(finished));
    }, std::move(done));
  }

  void deleteCookie(const WebCookie& cookie, Done done) override {
    enqueue([this, cookie](Done finished) {
      if (!hasContext()) {
        finished(true);
        return;
      }
      real_->deleteCookie(cookie, std::move(finished));
    }, std::move(done));
  }

  std::unique_ptr<WebView> createWebView(WebViewOptions options) override {
    return load() ? real_->createWebView(std::move(options)) : nullptr;
  }

  void trustAuthority(const std::string& caPem) override {
    // Kept even when the library is loaded later; load() passes it on.
    authority_ = caPem;
    if (real_) real_->trustAuthority(caPem);
  }

  void setProxyPort(std::optional<int> port, Done done) override {
    // A refused port leaves the remembered one unchanged.
    if (!validPort(port)) {
      if (done) done(false);
      return;
    }
    port_ = port;
    if (real_) {
      real_->setProxyPort(port, std::move(done));
    } else if (done) {
      // With nothing loaded, remembering the port is all there is to do, so this reports success.
      done(true);
    }
  }

 private:
  // Loads the library once and creates the real environment. A failure is remembered, so later
  // calls return false without trying or warning again.
  bool load() {
    if (real_) return true;
    if (failed_) return false;
    // RTLD_NOW makes unresolved symbols fail here rather than in a later call; RTLD_LOCAL keeps
    // the library's symbols out of the lookup of others.
    void* library = dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    auto create = library ? reinterpret_cast<TalveroWebViewCreate>(dlsym(library, TALVERO_WEBVIEW_CREATE_SYMBOL))
                          : nullptr;
    if (!create) {
      const char* why = dlerror();
      g_warning("cannot load the web view library %s: %s", libraryPath_.c_str(), why ? why : "no entry point");
      failed_ = true;
      return false;
    }
    // The library stays loaded for the rest of the process.
    real_.reset(create());
    // Replayed before any caller reaches the real environment, so its first context can already
    // take these settings into account.
    if (port_) real_->setProxyPort(port_, nullptr);
    if (!authority_.empty()) real_->trustAuthority(authority_);
    return true;
  }

  // Cookie operations run strictly one after another, in the order asked.
  using Operation = std::function<void(Done finished)>;
  // Starts the operation at once when the queue is idle, so done may run before this returns.
  void enqueue(Operation operation, Done done) {
    queue_.push_back({std::move(operation), std::move(done)});
    if (!running_) runNext();
  }
  void runNext() {
    if (queue_.empty()) {
      running_ = false;
      return;
    }
    running_ = true;
    // Taken off the queue before it runs, because an operation that answers at once re-enters
    // runNext() from within the call.
    auto step = std::move(queue_.front());
    queue_.pop_front();
    auto answered = std::make_shared<bool>(false);
    step.first([this, answered, done = std::move(step.second)](bool ok) {
      // A second answer is dropped; it would call done again and start the next operation beside a
      // running one.
      if (*answered) return;
      *answered = true;
      // running_ is still true here, so an operation asked for inside done joins the end of the
      // queue instead of overtaking those waiting.
      if (done) done(ok);
      runNext();
    });
  }

  std::deque<std::pair<Operation, Done>> queue_;
  bool running_ = false;
  std::string authority_;

  std::string libraryPath_;
  // Null until load() succeeds; hasContext() answers false until then.
  std::unique_ptr<WebViewEnvironment> real_;
  std::optional<int> port_;
  bool failed_ = false;
};

}  // namespace

// Only settles the path; the library itself is not opened until load().
std::shared_ptr<WebViewEnvironment> makeWebViewEnvironment(std::string libraryPath) {
  if (libraryPath.empty()) libraryPath = defaultLibraryPath();
  return std::make_shared<LazyWebViewEnvironment>(std::move(libraryPath));
}

void registerWebViewPlugin(PluginRegistry& registry) { registry.setWebViewEnvironment(makeWebViewEnvironment()); }

}  // namespace talvero::engine
