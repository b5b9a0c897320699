// The web view environment loads WebKitGTK (through lib/libtalvero_webview.so)
// only when a web context is first needed.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <gio/gio.h>
#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/object_watch.h"
#include "tests/support/process/process_tree.h"

namespace talvero::engine {
namespace {

bool webKitLoaded() {
  gchar* maps = nullptr;
  if (!g_file_get_contents("/proc/self/maps", &maps, nullptr, nullptr)) return false;
  const bool loaded = std::string(maps).find("libwebkit2gtk") != std::string::npos;
  g_free(maps);
  return loaded;
}

bool spinUntil(const std::function<bool()>& done) {
  return talvero::testsupport::waitFor(done, std::chrono::seconds(20));
}

std::optional<bool> setPort(WebViewEnvironment& web, std::optional<int> port) {
  std::optional<bool> result;
  web.setProxyPort(port, [&](bool ok) { result = ok; });
  return result;
}

// One process: WebKit must not be there before the context is asked for.
TEST(WebViewEnvironment, LoadsWebKitOnlyForAContext) {
  PluginRegistry registry;
  registerWebViewPlugin(registry);
  WebViewEnvironment* web = registry.webViewEnvironment();
  ASSERT_NE(web, nullptr);

  std::optional<bool> cleared;
  web->clearCookies([&](bool ok) { cleared = ok; });
  EXPECT_EQ(cleared, true);
  EXPECT_EQ(setPort(*web, 0), false);
  EXPECT_EQ(setPort(*web, 8080), true);  // remembered for the context
  EXPECT_FALSE(web->hasContext());
  EXPECT_FALSE(webKitLoaded()) << "WebKitGTK was loaded without a web context";

  WebKitWebContext* context = web->context();
  ASSERT_NE(context, nullptr);
  EXPECT_TRUE(web->hasContext());
  EXPECT_TRUE(webKitLoaded());
  EXPECT_EQ(web->context(), context) << "one context per process";

  // With a context the calls reach WebKit: a port change is applied, an
  // invalid one still refused, and cookies are cleared asynchronously.
  EXPECT_EQ(setPort(*web, std::nullopt), true);
  EXPECT_EQ(setPort(*web, 65536), false);
  cleared.reset();
  web->clearCookies([&](bool ok) { cleared = ok; });
  EXPECT_TRUE(spinUntil([&] { return cleared.has_value(); })) << "cookie clearing never finished";
  EXPECT_EQ(cleared, true);
}

TEST(WebViewEnvironment, AMissingWebKitLibraryLeavesNoContext) {
  const char* tmp = g_getenv("TALVERO_TEST_TMP");
  ASSERT_NE(tmp, nullptr);
  auto web = makeWebViewEnvironment(std::string(tmp) + "/missing/libtalvero_webview.so");
  EXPECT_EQ(setPort(*web, 8080), true);
  EXPECT_EQ(web->context(), nullptr);
  EXPECT_EQ(web->context(), nullptr);  // a second try fails the same way
  EXPECT_FALSE(web->hasContext());
  std::optional<bool> cleared;
  web->clearCookies([&](bool ok) { cleared = ok; });
  EXPECT_EQ(cleared, true);
  EXPECT_EQ(setPort(*web, -1), false);
}

// A view's main-frame rule reaches the page guard in the web process: a
// main-frame request it refuses is reported and never leaves, and the page
// stays; a view without a rule is not guarded.
TEST(WebViewEnvironment, ThePageGuardRefusesMainFrameRequestsByTheViewsRule) {
  auto web = makeWebViewEnvironment();
  // A port nothing listens on: a request that left fails as a network error.
  GSocketListener* listener = g_socket_listener_new();
  const guint16 port = g_socket_listener_add_any_inet_port(listener, nullptr, nullptr);
  g_socket_listener_close(listener);
  g_object_unref(listener);
  ASSERT_NE(port, 0);
  const std::string refused = "https://www.talvero.localhost:" + std::to_string(port) + "/x";
  const std::string page = "data:text/html,<title>start</title>";
  struct Seen {
    std::vector<WebViewCallbacks::Navigation> refused;
    std::vector<std::pair<std::string, bool>> failed;
    bool loaded = false;
  };
  auto open = [&](Seen& seen, const std::string& rule) {
    WebViewOptions options;
    options.uri = page;
    options.mainFrameRule = rule;
    options.callbacks.mainFrameRefused = [&seen](const WebViewCallbacks::Navigation& n) { seen.refused.push_back(n); };
    options.callbacks.loadFailed = [&seen](const std::string& uri, bool quiet) { seen.failed.push_back({uri, quiet}); };
    options.callbacks.loadFinished = [&seen] { seen.loaded = true; };
    auto view = web->createWebView(std::move(options));
    EXPECT_TRUE(spinUntil([&] { return seen.loaded; })) << "the first page never loaded";
    return view;
  };
  auto title = [](WebView& view) {
    std::optional<std::string> json;
    view.callAsyncScript("return document.title;", {}, [&](std::optional<std::string> value, std::optional<std::string>) {
      json = value.value_or("?");
    });
    spinUntil([&] { return json.has_value(); });
    return json.value_or("");
  };

  // A plain http address to an outside host carries no fetch metadata: the
  // guard knows the main frame by the page's provisional address.
  for (const std::string& address : {refused, std::string("http://www.example.invalid/x")}) {
    SCOPED_TRACE(address);
    Seen guarded;
    auto view = open(guarded, ".talvero.localhost");
    ASSERT_NE(view, nullptr);
    view->loadUri(address);
    ASSERT_TRUE(spinUntil([&] { return !guarded.failed.empty(); }));
    ASSERT_EQ(guarded.refused.size(), 1u);
    EXPECT_EQ(guarded.refused[0].uri, address);
    EXPECT_TRUE(guarded.refused[0].mainFrame);
    EXPECT_FALSE(guarded.refused[0].redirect);
    EXPECT_EQ(guarded.failed, (std::vector<std::pair<std::string, bool>>{{address, true}}));
    EXPECT_EQ(title(*view), "\"start\"");
  }

  Seen open_;
  auto plain = open(open_, "");
  plain->loadUri(refused);
  ASSERT_TRUE(spinUntil([&] { return !open_.failed.empty(); }));
  EXPECT_TRUE(open_.refused.empty());
  EXPECT_FALSE(open_.failed[0].second) << "the request did not leave";
}

// Without a GPU render node (the build machines: Xvfb, Mesa in software)
// the views paint without compositing: composited in software, every layer's
// tiles would be held in the web process's memory.
TEST(WebViewEnvironment, WithoutAGpuTheViewsPaintWithoutCompositing) {
  if (GDir* dri = g_dir_open("/dev/dri", 0, nullptr)) {
    bool renderNode = false;
    while (const char* name = g_dir_read_name(dri)) renderNode = renderNode || g_str_has_prefix(name, "renderD");
    g_dir_close(dri);
    if (renderNode) GTEST_SKIP() << "this machine has a GPU render node";
  }
  auto web = makeWebViewEnvironment();
  bool loaded = false;
  WebViewOptions options;
  options.uri = "data:text/html,<title>x</title>";
  options.callbacks.loadFinished = [&loaded] { loaded = true; };
  auto view = web->createWebView(std::move(options));
  ASSERT_NE(view, nullptr);
  // WebKit is loaded for the view, not linked here: its settings getter is
  // looked up in the loaded library.
  void* webkit = dlopen("libwebkit2gtk-4.1.so.0", RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(webkit, nullptr);
  auto getSettings = reinterpret_cast<GObject* (*)(gpointer)>(dlsym(webkit, "webkit_web_view_get_settings"));
  ASSERT_NE(getSettings, nullptr);
  int policy = -1;
  g_object_get(getSettings(view->widget()), "hardware-acceleration-policy", &policy, nullptr);
  dlclose(webkit);
  EXPECT_EQ(policy, 2) << "WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER";
  EXPECT_TRUE(spinUntil([&] { return loaded; })) << "no page without compositing";
}

// Timers the test fires by hand: the views' startTimer.
struct HandTimers {
  struct Call {
    std::chrono::milliseconds after;
    std::function<void()> fire;
    bool stopped = false;
  };
  std::vector<std::shared_ptr<Call>> calls;
  WebViewOptions::StartTimer starter() {
    return [this](std::chrono::milliseconds after, std::function<void()> fire) -> std::function<void()> {
      auto call = std::make_shared<Call>(Call{after, std::move(fire)});
      calls.push_back(call);
      return [call] { call->stopped = true; };
    };
  }
  // The calls set and not stopped.
  std::vector<std::shared_ptr<Call>> pending() const {
    std::vector<std::shared_ptr<Call>> out;
    for (const auto& call : calls) {
      if (!call->stopped) out.push_back(call);
    }
    return out;
  }
};

// The views share one web process, and its end reaches each of them. Once
// no view has been left for the grace and the cookie store is empty, the
// context goes (the network process ends once no context of the process is
// left: the browser page's tests see it); a view opened within the grace
// keeps the running context, one opened later makes it anew.
TEST(WebViewEnvironment, ViewsShareAProcessAndTheContextGoesAfterTheLastViewsGrace) {
  HandTimers timers;
  auto web = makeWebViewEnvironment();
  struct Seen {
    bool loaded = false;
    int ended = 0;
  };
  auto open = [&](Seen& seen) {
    WebViewOptions options;
    options.uri = "data:text/html,<title>x</title>";
    options.startTimer = timers.starter();
    options.callbacks.loadFinished = [&seen] { seen.loaded = true; };
    options.callbacks.processEnded = [&seen] { ++seen.ended; };
    return web->createWebView(std::move(options));
  };
  const std::set<int> before = testsupport::descendantsNamed("WebKitWebProces");
  Seen first, second;
  auto one = open(first);
  auto two = open(second);
  ASSERT_TRUE(one && two);
  ASSERT_TRUE(spinUntil([&] { return first.loaded && second.loaded; })) << "the pages never loaded";
  std::set<int> ours;
  for (int pid : testsupport::descendantsNamed("WebKitWebProces")) {
    if (!before.count(pid)) ours.insert(pid);
  }
  ASSERT_EQ(ours.size(), 1u) << "one web process for both views";
  ASSERT_EQ(kill(*ours.begin(), SIGKILL), 0);
  EXPECT_TRUE(spinUntil([&] { return first.ended == 1 && second.ended == 1; }))
      << first.ended << " " << second.ended;

  // The context, watched until it is finalized.
  testsupport::ObjectWatch watch(web->context());
  const gpointer& context = watch.object;
  one.reset();
  EXPECT_TRUE(timers.pending().empty()) << "a view is left";
  two.reset();
  ASSERT_EQ(timers.pending().size(), 1u) << "no grace after the last view";
  EXPECT_EQ(timers.pending()[0]->after, kWebContextGrace);
  testsupport::runQueued();
  EXPECT_TRUE(web->hasContext()) << "the context went within its grace";

  // Within the grace: the running context serves the new view.
  Seen again;
  auto three = open(again);
  ASSERT_NE(three, nullptr);
  EXPECT_TRUE(timers.pending().empty()) << "the grace runs on with a view open";
  EXPECT_TRUE(spinUntil([&] { return again.loaded; })) << "no page in the kept context";
  EXPECT_EQ(context, web->context()) << "a second context";

  // After the grace: the context goes, and the next view makes a new one.
  three.reset();
  ASSERT_EQ(timers.pending().size(), 1u);
  auto grace = timers.pending()[0];
  grace->stopped = true;
  grace->fire();
  EXPECT_TRUE(spinUntil([&] { return !web->hasContext() && context == nullptr; }))
      << "the context outlived its grace";

  Seen last;
  auto four = open(last);
  ASSERT_NE(four, nullptr);
  EXPECT_TRUE(web->hasContext());
  EXPECT_TRUE(spinUntil([&] { return last.loaded; })) << "no page in the new context";
}

}  // namespace
}  // namespace talvero::engine
