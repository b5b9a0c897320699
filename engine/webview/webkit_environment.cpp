// The process's web context: ephemeral website data, web process sandbox on,
// created on first use and given up once no web view has been left for
// kWebContextGrace and its cookie store is empty (WebKit's network process
// ends with it); its web processes load the page guard from
// lib/web-extensions/ (engine/webext/page_guard.h).
// The views share one web process: each is related to a view that lives.
// Without a GPU the views paint without compositing (software rendering).
#include "engine/webview/webkit_environment.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/webext/page_guard.h"

namespace talvero::engine {

namespace {

using Done = std::function<void(bool)>;
using StartTimer = WebViewOptions::StartTimer;

const int kLibraryAnchor = 0;  // an address inside this library

// Runs `fire` once after `after`: on the view's timer (the program's clock)
// when it has one, else on a GLib timeout. Returns what stops it.
std::function<void()> startOnce(const StartTimer& startTimer, std::chrono::milliseconds after,
                                std::function<void()> fire) {
  if (startTimer) return startTimer(after, std::move(fire));
  const auto ms = std::clamp<std::int64_t>(after.count(), 0, G_MAXUINT);
  auto* call = new std::function<void()>(std::move(fire));
  const guint id = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(ms),
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      call, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return [id] { g_source_remove(id); };
}

class WebKitEnvironment;

// One web view and its signal handlers; the owner's callbacks are called
// only while this object lives.
class WebKitView final : public WebView {
 public:
  WebKitView(WebKitEnvironment& environment, WebKitWebContext* context, WebViewOptions options);
  ~WebKitView() override;

  GtkWidget* widget() override { return GTK_WIDGET(view_); }
  void loadUri(const std::string& uri) override { webkit_web_view_load_uri(view_, uri.c_str()); }
  void reload() override { webkit_web_view_reload(view_); }
  bool canGoBack() override { return webkit_web_view_can_go_back(view_); }
  void goBack() override { webkit_web_view_go_back(view_); }
  void setDark(bool dark) override;
  void callAsyncScript(const std::string& body, const std::vector<ScriptArgument>& arguments,
                       std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override;
  void download(WebKitDownload* download);

  WebKitWebView* view() const { return view_; }
  const WebViewCallbacks& callbacks() const { return callbacks_; }

 private:
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                              gpointer self);
  static void onProgress(GObject*, GParamSpec*, gpointer self);
  static gboolean onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean onPageMessage(WebKitWebView*, WebKitUserMessage* message, gpointer self);
  static void onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
  // The navigation decision for a request; an allowed request's host is let
  // through the environment's filter.
  bool navigationAllowed(WebKitURIRequest* request, bool redirect, bool newWindow);
  static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
  }

  WebKitEnvironment& environment_;
  WebKitWebView* view_ = nullptr;  // a floating reference sunk and held here
  bool guarded_ = false;           // the page has a rule in the guards
  std::string refused_;            // the last main-frame address the guard refused
  WebViewCallbacks callbacks_;
  std::chrono::milliseconds downloadResponseLimit_;
  StartTimer startTimer_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

class WebKitEnvironment final : public WebViewEnvironment {
 public:
  ~WebKitEnvironment() override {
    stopGrace();
    if (releaseCheck_) g_source_remove(releaseCheck_);
  }

  bool hasContext() const override { return context_ != nullptr; }

  WebKitWebContext* context() override {
    ++uses_;
    if (!context_) {
      WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
      context_ = webkit_web_context_new_with_website_data_manager(data);
      g_object_unref(data);
      webkit_web_context_set_sandbox_enabled(context_, TRUE);
      webkit_web_context_set_web_extensions_directory(context_, extensionsDirectory().c_str());
      g_signal_connect(context_, "initialize-web-extensions", G_CALLBACK(onInitializeExtensions), this);
      g_signal_connect(context_, "download-started", G_CALLBACK(onDownloadStarted), this);
      webkit_cookie_manager_set_accept_policy(webkit_website_data_manager_get_cookie_manager(
                                                  webkit_web_context_get_website_data_manager(context_)),
                                              WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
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
    std::weak_ptr<int> alive = alive_;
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
        new Done([this, alive, done = std::move(done)](bool ok) {
          if (!alive.expired()) scheduleRelease();
          if (done) done(ok);
        }));
  }

  void setCookie(const WebCookie& cookie, Done done) override {
    ++uses_;
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(
        webkit_web_context_get_website_data_manager(context()));
    SoupCookie* soup = soup_cookie_new(cookie.name.c_str(), cookie.value.c_str(), cookie.domain.c_str(),
                                       cookie.path.c_str(), cookie.maxAgeSeconds);
    soup_cookie_set_secure(soup, cookie.secure);
    soup_cookie_set_http_only(soup, cookie.httpOnly);
    soup_cookie_set_same_site_policy(soup, SOUP_SAME_SITE_POLICY_LAX);
    webkit_cookie_manager_add_cookie(
        manager, soup, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
          std::unique_ptr<Done> done(static_cast<Done*>(user));
          GError* error = nullptr;
          gboolean ok = webkit_cookie_manager_add_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          if (error) g_error_free(error);
          if (*done) (*done)(ok);
        },
        new Done(std::move(done)));
    soup_cookie_free(soup);
  }

  // Reads the cookies for the address, then deletes the one whose name,
  // domain and path match exactly.
  void deleteCookie(const WebCookie& cookie, Done done) override {
    if (!context_) {
      if (done) done(true);
      return;
    }
    struct Step {
      WebCookie cookie;
      Done done;
    };
    WebKitCookieManager* manager = webkit_website_data_manager_get_cookie_manager(
        webkit_web_context_get_website_data_manager(context_));
    webkit_cookie_manager_get_cookies(
        manager, cookie.uri.c_str(), nullptr,
        [](GObject* source, GAsyncResult* result, gpointer user) {
          std::unique_ptr<Step> step(static_cast<Step*>(user));
          auto* manager = WEBKIT_COOKIE_MANAGER(source);
          GError* error = nullptr;
          GList* cookies = webkit_cookie_manager_get_cookies_finish(manager, result, &error);
          if (error) g_error_free(error);
          SoupCookie* found = nullptr;
          for (GList* item = cookies; item; item = item->next) {
            auto* c = static_cast<SoupCookie*>(item->data);
            if (!found && step->cookie.name == soup_cookie_get_name(c) &&
                step->cookie.domain == soup_cookie_get_domain(c) && step->cookie.path == soup_cookie_get_path(c)) {
              found = soup_cookie_copy(c);
            }
          }
          g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          if (!found) {
            if (step->done) step->done(true);
            return;
          }
          Done done = std::move(step->done);
          webkit_cookie_manager_delete_cookie(
              manager, found, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer user) {
                std::unique_ptr<Done> done(static_cast<Done*>(user));
                GError* error = nullptr;
                gboolean ok =
                    webkit_cookie_manager_delete_cookie_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
                if (error) g_error_free(error);
                if (*done) (*done)(ok);
              },
              new Done(std::move(done)));
          soup_cookie_free(found);
        },
        new Step{cookie, std::move(done)});
  }

  std::unique_ptr<WebView> createWebView(WebViewOptions options) override {
    return std::make_unique<WebKitView>(*this, context(), std::move(options));
  }

  void trustAuthority(const std::string& caPem) override {
    GError* error = nullptr;
    GTlsCertificate* ca = g_tls_certificate_new_from_pem(caPem.c_str(), -1, &error);
    if (error) g_error_free(error);
    if (!ca) return;
    if (authority_) g_object_unref(authority_);
    authority_ = ca;
  }

  // A server certificate that the trusted authority signed is allowed for
  // its host, and remembered for every later host the views visit.
  bool allowIfTrusted(GTlsCertificate* certificate, const std::string& host) {
    if (!authority_ || !certificate || host.empty()) return false;
    GSocketConnectable* identity = g_network_address_new(host.c_str(), 443);
    const GTlsCertificateFlags flags = g_tls_certificate_verify(certificate, identity, authority_);
    g_object_unref(identity);
    if (flags != 0) return false;
    if (leaf_ != certificate) {
      if (leaf_) g_object_unref(leaf_);
      leaf_ = G_TLS_CERTIFICATE(g_object_ref(certificate));
    }
    webkit_web_context_allow_tls_certificate_for_host(context(), certificate, host.c_str());
    return true;
  }
  void allowHost(const std::string& host) {
    if (leaf_ && !host.empty()) allowIfTrusted(leaf_, host);
  }

  void attach(WebKitWebView* view, WebKitView* owner) {
    stopGrace();
    views_[view] = owner;
  }
  // The last view to go starts the grace on its own timer (the program's
  // clock), or on a GLib timeout when it has none.
  void detach(WebKitWebView* view, const StartTimer& startTimer) {
    views_.erase(view);
    if (views_.empty()) startGrace(startTimer);
  }
  // A view that lives, for a new view to share its web process; null when
  // there is none.
  WebKitWebView* anyView() const { return views_.empty() ? nullptr : views_.begin()->first; }

  // The page guards learn a page's rule (empty: forget it): the running web
  // processes by a message, those started later from their initialization
  // data.
  void setPageRule(guint64 page, const std::string& rule) {
    if (rule.empty()) {
      rules_.erase(page);
    } else {
      rules_[page] = rule;
    }
    if (!context_) return;
    webkit_web_context_send_message_to_all_extensions(
        context_, webkit_user_message_new(TALVERO_PAGE_RULE_MESSAGE, g_variant_new("(ts)", page, rule.c_str())));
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
  // A view opened within the grace after the last one went reuses the
  // running context and network process; the release is checked once it
  // ends.
  void startGrace(const StartTimer& startTimer) {
    stopGrace();
    if (!context_) return;
    std::weak_ptr<int> alive = alive_;
    auto fire = [this, alive] {
      if (alive.expired()) return;
      stopGrace_ = nullptr;
      scheduleRelease();
    };
    stopGrace_ = startOnce(startTimer, kWebContextGrace, std::move(fire));
  }
  void stopGrace() {
    if (auto stop = std::exchange(stopGrace_, nullptr)) stop();
  }

  // Once no view is left and the grace has passed, the context is given up
  // when its cookie store is empty and nothing used it meanwhile: a store
  // that still holds cookies (a tab's session set before its view) keeps it.
  void scheduleRelease() {
    if (releaseCheck_ || stopGrace_ || !context_ || !views_.empty()) return;
    releaseCheck_ = g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* self = static_cast<WebKitEnvironment*>(data);
          self->releaseCheck_ = 0;
          self->checkRelease();
          return G_SOURCE_REMOVE;
        },
        this);
  }
  void checkRelease() {
    if (!context_ || !views_.empty()) return;
    struct Check {
      std::weak_ptr<int> alive;
      WebKitEnvironment* self;
      WebKitWebContext* context;
      unsigned long uses;
    };
    WebKitCookieManager* manager =
        webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(context_));
    webkit_cookie_manager_get_all_cookies(
        manager, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Check> check(static_cast<Check*>(data));
          GError* error = nullptr;
          GList* cookies = webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(source), result, &error);
          const bool empty = !error && !cookies;
          if (error) g_error_free(error);
          g_list_free_full(cookies, reinterpret_cast<GDestroyNotify>(soup_cookie_free));
          if (check->alive.expired()) return;
          WebKitEnvironment* self = check->self;
          if (empty && self->context_ == check->context && self->views_.empty() && self->uses_ == check->uses) {
            // Not inside WebKit's own callback: the context goes on a later turn.
            if (self->releaseCheck_) return;  // a newer check decides
            self->releaseCheck_ = g_idle_add(
                +[](gpointer data) -> gboolean {
                  auto* self = static_cast<WebKitEnvironment*>(data);
                  self->releaseCheck_ = 0;
                  if (self->context_ && self->views_.empty() && self->uses_ == self->releaseUses_) self->release();
                  return G_SOURCE_REMOVE;
                },
                self);
            self->releaseUses_ = check->uses;
          }
        },
        new Check{alive_, this, context_, uses_});
  }
  void release() {
    g_signal_handlers_disconnect_by_data(context_, this);
    g_object_unref(context_);
    context_ = nullptr;
  }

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

  // The guard's folder beside this library (its real path).
  static std::string extensionsDirectory() {
    Dl_info info{};
    std::string directory = ".";
    char resolved[PATH_MAX];
    if (dladdr(&kLibraryAnchor, &info) && info.dli_fname && realpath(info.dli_fname, resolved)) {
      gchar* dir = g_path_get_dirname(resolved);
      directory = dir;
      g_free(dir);
    }
    return directory + "/" TALVERO_WEB_EXTENSIONS_DIRECTORY;
  }

  // Before each web process starts: every page's rule.
  static void onInitializeExtensions(WebKitWebContext* context, gpointer data) {
    auto* self = static_cast<WebKitEnvironment*>(data);
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{ts}"));
    for (const auto& [page, rule] : self->rules_) g_variant_builder_add(&builder, "{ts}", page, rule.c_str());
    webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_builder_end(&builder));
  }

  WebKitWebContext* context_ = nullptr;  // null before the first use and after a release
  unsigned long uses_ = 0;               // context() and cookie writes: a release check is stale after either
  guint releaseCheck_ = 0;
  unsigned long releaseUses_ = 0;  // uses_ when the store was found empty
  std::function<void()> stopGrace_;  // set while the grace after the last view runs
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
  std::map<guint64, std::string> rules_;
  std::optional<int> port_;
  GTlsCertificate* authority_ = nullptr;
  GTlsCertificate* leaf_ = nullptr;
  std::map<WebKitWebView*, WebKitView*> views_;

  // Context-wide: the download goes to the view that started it.
  static void onDownloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    auto* self = static_cast<WebKitEnvironment*>(data);
    auto it = self->views_.find(webkit_download_get_web_view(download));
    if (it == self->views_.end()) {
      webkit_download_cancel(download);
      return;
    }
    it->second->download(download);
  }
};

// Mesa renders in software when the machine offers no GPU render node, or
// when it is told to (LIBGL_ALWAYS_SOFTWARE, read as Mesa reads it).
bool softwareRendering() {
  if (const char* forced = g_getenv("LIBGL_ALWAYS_SOFTWARE")) {
    for (const char* yes : {"1", "true", "yes", "y"}) {
      if (g_ascii_strcasecmp(forced, yes) == 0) return true;
    }
  }
  GDir* dir = g_dir_open("/dev/dri", 0, nullptr);
  if (!dir) return true;
  bool renderNode = false;
  while (const char* name = g_dir_read_name(dir)) renderNode = renderNode || g_str_has_prefix(name, "renderD");
  g_dir_close(dir);
  return !renderNode;
}

std::string hostOf(const char* uri) {
  std::string host;
  if (!uri) return host;
  if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
    if (g_uri_get_host(parsed)) host = g_uri_get_host(parsed);
    g_uri_unref(parsed);
  }
  return host;
}

WebKitView::WebKitView(WebKitEnvironment& environment, WebKitWebContext* context, WebViewOptions options)
    : environment_(environment),
      callbacks_(std::move(options.callbacks)),
      downloadResponseLimit_(options.downloadResponseLimit),
      startTimer_(std::move(options.startTimer)) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  for (const auto& source : options.scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_media_stream(settings, TRUE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Composited in software, every layer's tiles of a page would be held in
  // the web process's memory (about 100 MB more for one chat page, and more
  // for each tab); without a GPU the views paint without compositing.
  if (softwareRendering()) {
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  // Related to a view that lives, the view shares its web process: one
  // process for every tab (a crash of it is reported to each view).
  WebKitWebView* related = environment.anyView();
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                 "user-content-manager", content, "settings", settings, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                                 "user-content-manager", content, "settings", settings, nullptr));
  g_object_ref_sink(view_);
  g_object_unref(settings);
  g_object_unref(content);
  setDark(options.dark);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(onLoadChanged), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(onLoadFailed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(onTlsFailed), this);
  g_signal_connect(view_, "notify::estimated-load-progress", G_CALLBACK(onProgress), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(onPermission), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(onContextMenu), this);
  g_signal_connect(view_, "user-message-received", G_CALLBACK(onPageMessage), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onProcessTerminated), this);
  environment_.attach(view_, this);
  if (!options.mainFrameRule.empty()) {
    // Known to the guards before the first request of the page.
    guarded_ = true;
    environment_.setPageRule(webkit_web_view_get_page_id(view_), options.mainFrameRule);
  }
  environment_.allowHost(hostOf(options.uri.c_str()));
  if (!options.uri.empty()) webkit_web_view_load_uri(view_, options.uri.c_str());
}

WebKitView::~WebKitView() {
  environment_.detach(view_, startTimer_);
  if (guarded_) environment_.setPageRule(webkit_web_view_get_page_id(view_), {});
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_web_view_stop_loading(view_);
  if (GtkWidget* parent = gtk_widget_get_parent(GTK_WIDGET(view_))) {
    gtk_container_remove(GTK_CONTAINER(parent), GTK_WIDGET(view_));
  }
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

void WebKitView::setDark(bool dark) {
  // WebKitGTK 4.1 has no forced dark rendering: the page keeps its own
  // colours; what shows before the page paints follows the theme.
  GdkRGBA background = dark ? GdkRGBA{0.07, 0.08, 0.1, 1} : GdkRGBA{1, 1, 1, 1};
  background.alpha = 0;  // transparent: the page background of the program shows
  webkit_web_view_set_background_color(view_, &background);
}

// A download of a view until it is handed over or given up; it lives as
// long as the download.
struct PendingDownload {
  std::weak_ptr<int> alive;
  WebKitView* view;
  std::function<void()> stopTimer;  // the wait for the answer
  bool settled = false;  // handed over, or given up
};

constexpr char kPendingKey[] = "talvero-pending-download";

std::string downloadUri(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  return uri ? uri : "";
}

void settle(PendingDownload* pending) {
  pending->settled = true;
  if (auto stop = std::exchange(pending->stopTimer, nullptr)) stop();
}

// Tells the view's owner that the download has no answer; WebKit's download
// is cancelled first unless it has already failed.
void giveUp(PendingDownload* pending, WebKitDownload* download, bool cancel) {
  settle(pending);
  WebViewCallbacks::Download info;
  info.uri = downloadUri(download);
  info.unanswered = true;
  const std::weak_ptr<int> alive = pending->alive;
  WebKitView* view = pending->view;
  // The cancel may release the download and its pending state with it.
  if (cancel) webkit_download_cancel(download);
  if (!alive.expired() && view->callbacks().download) view->callbacks().download(info);
}

void WebKitView::download(WebKitDownload* download) {
  auto* pending = new PendingDownload{alive_, this, {}};
  g_object_set_data_full(G_OBJECT(download), kPendingKey, pending, [](gpointer data) {
    auto* pending = static_cast<PendingDownload*>(data);
    if (pending->stopTimer) pending->stopTimer();
    delete pending;
  });
  // WebKit's own request has no time limit: without an answer by the view's
  // limit the download is given up.
  // The pending state, and with it the timer, ends with the download.
  auto expired = [download] {
    auto* pending = static_cast<PendingDownload*>(g_object_get_data(G_OBJECT(download), kPendingKey));
    pending->stopTimer = nullptr;  // this call is the timer's last
    g_object_ref(download);
    giveUp(pending, download, true);
    g_object_unref(download);
  };
  pending->stopTimer = startOnce(startTimer_, downloadResponseLimit_, std::move(expired));
  g_signal_connect(download, "failed",
                   G_CALLBACK(+[](WebKitDownload* download, GError*, gpointer data) {
                     auto* pending = static_cast<PendingDownload*>(data);
                     if (!pending->settled) giveUp(pending, download, false);
                   }),
                   pending);
  g_signal_connect(
      download, "decide-destination",
      G_CALLBACK(+[](WebKitDownload* download, gchar* suggested, gpointer data) -> gboolean {
        auto* pending = static_cast<PendingDownload*>(data);
        if (pending->settled) return TRUE;
        settle(pending);
        WebViewCallbacks::Download info;
        info.uri = downloadUri(download);
        if (suggested && *suggested) info.suggestedName = suggested;
        if (WebKitURIResponse* response = webkit_download_get_response(download)) {
          const char* mime = webkit_uri_response_get_mime_type(response);
          if (mime && *mime) info.mimeType = mime;
          if (SoupMessageHeaders* headers = webkit_uri_response_get_http_headers(response)) {
            const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
            if (disposition) info.contentDisposition = disposition;
          }
        }
        // The program fetches the file itself; the "failed" signal that
        // follows the cancel is not reported.
        const std::weak_ptr<int> alive = pending->alive;
        WebKitView* view = pending->view;
        webkit_download_cancel(download);
        if (!alive.expired() && view->callbacks().download) view->callbacks().download(info);
        return TRUE;
      }),
      pending);
}

void WebKitView::callAsyncScript(const std::string& body, const std::vector<ScriptArgument>& arguments,
                                 std::function<void(std::optional<std::string>, std::optional<std::string>)> done) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  for (const auto& argument : arguments) {
    g_variant_builder_add(&builder, "{sv}", argument.name.c_str(),
                          argument.text ? g_variant_new_string(argument.text->c_str())
                                        : g_variant_new_double(argument.number));
  }
  using Done = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
  webkit_web_view_call_async_javascript_function(
      view_, body.c_str(), -1, g_variant_builder_end(&builder), nullptr, nullptr, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Done> done(static_cast<Done*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
        if (!value) {
          std::string message = error ? error->message : "script failed";
          if (error) g_error_free(error);
          (*done)(std::nullopt, message);
          return;
        }
        char* json = jsc_value_to_json(value, 0);
        g_object_unref(value);
        if (!json) {
          (*done)(std::nullopt, std::string("value is not JSON"));
          return;
        }
        std::string text = json;
        g_free(json);
        (*done)(text, std::nullopt);
      },
      new Done(std::move(done)));
}

gboolean WebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    WebKitURIResponse* answer = webkit_response_policy_decision_get_response(response);
    WebViewCallbacks::Response info;
    const char* uri = webkit_uri_response_get_uri(answer);
    info.uri = uri ? uri : "";
    info.status = static_cast<int>(webkit_uri_response_get_status_code(answer));
    info.mainFrame = webkit_response_policy_decision_is_main_frame_main_resource(response);
    if (self->callbacks_.decideResponse && !self->callbacks_.decideResponse(info)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    if (!webkit_response_policy_decision_is_mime_type_supported(response) && info.mainFrame) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!self->navigationAllowed(request, webkit_navigation_action_is_redirect(action), newWindow)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (newWindow) {
    // A new window opens in the same view.
    webkit_policy_decision_ignore(decision);
    webkit_web_view_load_request(self->view_, request);
    return TRUE;
  }
  webkit_policy_decision_use(decision);
  return TRUE;
}

// window.open: no window either; the address goes through the same decision
// as a new-window link and loads in this view.
GtkWidget* WebKitView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri || !*uri || g_str_equal(uri, "about:blank")) return nullptr;
  if (self->navigationAllowed(request, false, true)) webkit_web_view_load_request(self->view_, request);
  return nullptr;
}

gboolean WebKitView::onPageMessage(WebKitWebView*, WebKitUserMessage* message, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || std::string(name) != TALVERO_MAIN_FRAME_REFUSED_MESSAGE || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) {
    return FALSE;
  }
  const char* uri = nullptr;
  gboolean redirect = FALSE;
  g_variant_get(parameters, "(&sb)", &uri, &redirect);
  WebViewCallbacks::Navigation info;
  info.uri = uri ? uri : "";
  info.mainFrame = true;
  info.redirect = redirect;
  self->refused_ = info.uri;
  if (self->callbacks_.mainFrameRefused) self->callbacks_.mainFrameRefused(info);
  return TRUE;
}

bool WebKitView::navigationAllowed(WebKitURIRequest* request, bool redirect, bool newWindow) {
  WebViewCallbacks::Navigation info;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  info.uri = uri ? uri : "";
  info.redirect = redirect;
  info.newWindow = newWindow;
  info.mainFrame = newWindow;
  if (callbacks_.decideNavigation && !callbacks_.decideNavigation(info)) return false;
  environment_.allowHost(hostOf(uri));
  return true;
}

void WebKitView::onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (event == WEBKIT_LOAD_STARTED && self->callbacks_.loadStarted) self->callbacks_.loadStarted();
  if (event == WEBKIT_LOAD_FINISHED && self->callbacks_.loadFinished) self->callbacks_.loadFinished();
}

gboolean WebKitView::onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  // A request the page guard refused fails under another address: reported
  // as the refused address, quietly.
  if (uri && g_str_equal(uri, TALVERO_REFUSED_URI)) {
    if (self->callbacks_.loadFailed) self->callbacks_.loadFailed(self->refused_, true);
    return TRUE;
  }
  bool quiet = g_error_matches(error, WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
               g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
               g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER);
  if (self->callbacks_.loadFailed) self->callbacks_.loadFailed(uri ? uri : "", quiet);
  return TRUE;  // no built-in error page
}

gboolean WebKitView::onTlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                                 gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (self->environment_.allowIfTrusted(certificate, hostOf(uri))) {
    webkit_web_view_load_uri(self->view_, uri);
    return TRUE;
  }
  if (self->callbacks_.loadFailed) self->callbacks_.loadFailed(uri ? uri : "", false);
  return TRUE;
}

void WebKitView::onProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (self->callbacks_.processEnded) self->callbacks_.processEnded();
}

void WebKitView::onProgress(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  if (self->callbacks_.progress) self->callbacks_.progress(webkit_web_view_get_estimated_load_progress(self->view_));
}

gboolean WebKitView::onPermission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<WebKitView*>(data);
  WebViewCallbacks::Permission info;
  const char* uri = webkit_web_view_get_uri(self->view_);
  info.origin = uri ? uri : "";
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_audio_device(media)) info.resources.push_back("microphone");
    if (webkit_user_media_permission_is_for_video_device(media)) info.resources.push_back("camera");
    if (webkit_user_media_permission_is_for_display_device(media)) info.resources.push_back("display");
  } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
    info.resources.push_back("geolocation");
  } else if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    info.resources.push_back("notifications");
  } else if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    info.resources.push_back("protected-media");
  } else {
    info.resources.push_back("other");
  }
  bool grant = self->callbacks_.decidePermission && self->callbacks_.decidePermission(info);
  if (grant) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  return TRUE;
}

}  // namespace

}  // namespace talvero::engine

extern "C" __attribute__((visibility("default"))) talvero::engine::WebViewEnvironment*
talvero_webview_create() {
  return new talvero::engine::WebKitEnvironment();
}
