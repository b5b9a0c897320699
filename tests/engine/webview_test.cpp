// The web view environment loads WebKitGTK (through lib/libtalvero_webview.so)
// only when a web context is first needed.
#include <gtest/gtest.h>
#include <glib.h>

#include <functional>
#include <optional>
#include <string>

#include "engine/plugins.h"
#include "tests/support/main_loop.h"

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

}  // namespace
}  // namespace talvero::engine
