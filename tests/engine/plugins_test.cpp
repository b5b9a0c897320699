/*
 * Drives two plugins through the interfaces a PluginRegistry hands out after registration. The web
 * view environment is checked in the state before any web context exists, where its callbacks run
 * before the call returns. Secure storage works on the real keyring and answers from the main
 * loop, so those tests spin until a callback sets a flag, and they remove the items they wrote.
 */
#include "engine/plugins.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <functional>
#include <string>
#include <vector>

namespace talvero::engine {
namespace {

void spinUntil(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

TEST(WebViewEnvironment, WorksWithoutCreatingAContext) {
  PluginRegistry registry;
  registerWebViewPlugin(registry);
  WebViewEnvironment* web = registry.webViewEnvironment();
  ASSERT_NE(web, nullptr);
  // Starts empty so that a callback that never ran differs from one that reported false.
  std::optional<bool> cleared;
  web->clearCookies([&](bool ok) { cleared = ok; });
  EXPECT_EQ(cleared, true);  // at once: nothing to clear
  // Ports 1 to 65535 are the valid range, so 0, 65536 and -1 lie just outside it or below; no port
  // at all is accepted too.
  const struct {
    std::optional<int> port;
    bool ok;
  } cases[] = {{8080, true}, {std::nullopt, true}, {0, false}, {65536, false}, {-1, false}};
  for (const auto& c : cases) {
    std::optional<bool> result;
    web->setProxyPort(c.port, [&](bool ok) { result = ok; });
    // In the failure message -100 stands for the case without a port, as no case uses that number.
    EXPECT_EQ(result, c.ok) << c.port.value_or(-100);
  }
  EXPECT_FALSE(web->hasContext());
}

TEST(SecureStorage, WritesReadsAndRemovesInTheKeyring) {
  PluginRegistry registry;
  registerSecureStoragePlugin(registry);
  SecureStorage* storage = registry.secureStorage();
  ASSERT_NE(storage, nullptr);
  // Time and a random number make the key new for each run, so the first read finds nothing left
  // by another run.
  const std::string key = "engine-test-" + std::to_string(g_get_real_time()) + "-" +
                          std::to_string(g_random_int());

  // A missing item gives neither value nor error, so a separate flag has to tell that the answer
  // came.
  auto read = [&] {
    bool done = false;
    std::optional<std::string> value, error;
    storage->read(key, [&](std::optional<std::string> v, std::optional<std::string> e) {
      value = v;
      error = e;
      done = true;
    });
    spinUntil([&] { return done; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(error) << *error;
    return value;
  };
  EXPECT_EQ(read(), std::nullopt);  // missing: no value and no error

  bool written = false;
  // The value mixes Persian and ASCII, so the round trip also covers multi-byte UTF-8.
  storage->write(key, "سلام secret", [&](std::optional<std::string> e) {
    EXPECT_FALSE(e);
    written = true;
  });
  spinUntil([&] { return written; });
  EXPECT_EQ(read(), "سلام secret");

  bool removed = false;
  storage->remove(key, [&](std::optional<std::string> e) {
    EXPECT_FALSE(e);
    removed = true;
  });
  spinUntil([&] { return removed; });
  EXPECT_EQ(read(), std::nullopt);
}

// Overlapping calls (a logout and the end of device access both clear the
// token) run in call order, each answered once; overlapping removals of one
// item made libsecret return a task twice (a GIO critical, fatal here).
TEST(SecureStorage, OverlappingCallsRunInOrder) {
  // The call returns the previous mask, which the last line puts back so that later tests in the
  // process keep their own setting.
  const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  PluginRegistry registry;
  registerSecureStoragePlugin(registry);
  SecureStorage* storage = registry.secureStorage();
  const std::string key = "engine-test-" + std::to_string(g_get_real_time()) + "-" +
                          std::to_string(g_random_int());
  std::vector<std::string> answers;
  // The name is captured by copy because the parameter is gone when the callback runs; answers
  // outlives the wait and is captured by reference.
  auto record = [&](std::string name) {
    return [&answers, name](std::optional<std::string> error) { answers.push_back(name + (error ? " failed" : "")); };
  };
  // All five calls are issued before the loop runs. The second removal finds no item and must
  // still succeed, and the read must see the state between the removals and the last write.
  storage->write(key, "token", record("write"));
  storage->remove(key, record("remove"));
  storage->remove(key, record("remove"));
  storage->read(key, [&](std::optional<std::string> value, std::optional<std::string>) {
    answers.push_back(value ? "read " + *value : "read none");
  });
  storage->write(key, "next", record("write"));
  spinUntil([&] { return answers.size() == 5; });
  EXPECT_EQ(answers, (std::vector<std::string>{"write", "remove", "remove", "read none", "write"}));
  // The last write left "next" in the keyring, so it is removed here.
  bool removed = false;
  storage->remove(key, [&](std::optional<std::string>) { removed = true; });
  spinUntil([&] { return removed; });
  g_log_set_always_fatal(fatal);
}

}  // namespace
}  // namespace talvero::engine
