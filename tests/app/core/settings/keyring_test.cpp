// The access token through the real keyring plugin (needs a D-Bus session
// with an unlocked keyring, as scripts/with-session provides).
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/core/settings/settings_store.h"
#include "tests/app/core/settings/settings_test_support.h"

using talvero::runUntilComplete;
using talvero::SettingsStore;
using namespace settings_test;

TEST(SettingsKeyring, TokenLivesInTheKeyring) {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) GTEST_SKIP() << "no D-Bus session bus";
  talvero::engine::registerSecureStoragePlugin(talvero::engine::plugins());
  const auto dir = scratchDir("keyring") / "com.velmarosh.quorvane";
  auto makeStore = [&] { return std::make_unique<SettingsStore>(SettingsStore::Options{dir, talvero::engine::plugins().secureStorage()}); };

  const std::string token = "token-" + talvero::generateInstallId();
  runUntilComplete(makeStore()->saveAccessToken(token));
  // A fresh store has nothing in memory: the value comes from the keyring,
  // under the key "access_token".
  EXPECT_EQ(runUntilComplete(makeStore()->readAccessToken()), token);
  auto direct = runUntilComplete([]() -> talvero::Task<std::optional<std::string>> {
    auto* storage = talvero::engine::plugins().secureStorage();
    co_return co_await talvero::callback<std::optional<std::string>>(
        [storage](talvero::Resolver<std::optional<std::string>> done) {
          storage->read("access_token", [done](std::optional<std::string> value, std::optional<std::string>) {
            done(std::move(value));
          });
        });
  }());
  EXPECT_EQ(direct, token);

  auto store = makeStore();
  runUntilComplete(store->saveAccessToken(token + "-2"));
  EXPECT_EQ(runUntilComplete(makeStore()->readAccessToken()), token + "-2");

  runUntilComplete(store->deleteAccessToken());
  EXPECT_EQ(runUntilComplete(makeStore()->readAccessToken()), std::nullopt);
  EXPECT_FALSE(fs::exists(dir / "settings.json"));
}
