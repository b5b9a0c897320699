// A test world for the login and profile logic: the fake panel, settings in
// a scratch folder, an API client trusting the panel's CA, and the session
// controller on top of them.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <glib.h>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/session/auth_controller.h"
#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::logintest {

using testsupport::Answer;
using testsupport::FakePanel;
using namespace std::chrono_literals;

inline std::filesystem::path scratch(const std::string& name) {
  const char* base = std::getenv("TALVERO_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp/talvero-login-test") / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the main loop until pred holds or the time is up; returns pred().
inline bool waitFor(const std::function<bool()>& pred, std::chrono::milliseconds limit = 5000ms) {
  const gint64 until = g_get_monotonic_time() + gint64(limit.count()) * 1000;
  while (!pred() && g_get_monotonic_time() < until) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return pred();
}

// Runs the main loop for a while.
inline void settle(std::chrono::milliseconds span = 50ms) {
  waitFor([] { return false; }, span);
}

inline const nlohmann::ordered_json kSessionAnswer = {
    {"accessToken", "fresh-token"}, {"user", {{"id", "u1"}, {"phone", "09121234567"}}}};
inline const nlohmann::ordered_json kIncompleteProfile = {
    {"id", "u1"}, {"phone", "09121234567"}, {"profileComplete", false}};

struct World {
  FakePanel panel;
  testsupport::MemorySecureStorage secure;
  testsupport::RecordingWebViewEnvironment web;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<AuthController> auth;
  int keyRequests = 0;
  std::optional<std::string> publicKey = std::string("PUBKEY");

  explicit World(const std::string& name) {
    settings = std::make_unique<SettingsStore>(SettingsStore::Options{scratch(name), &secure});
    ApiConfig config;
    config.baseUrl = panel.apiBase();
    config.rootsPem = panel.ca().caPem;
    config.settings = settings.get();
    config.connectTimeout = 3s;
    config.receiveTimeout = 3s;
    api = std::make_unique<ApiClient>(config);
    AuthEnvironment env;
    env.api = api.get();
    env.settings = settings.get();
    env.isVpnActive = [] { return false; };
    env.clearWebCookies = []() -> Task<void> { co_return; };
    env.stopProxyFullReset = [] {};
    env.resetDeviceKeyRegistration = [] {};
    auth = std::make_unique<AuthController>(env);
    panel.onApi("GET", "/profile", Answer::json(200, kIncompleteProfile));
  }

  // The device key as the seal channel would give it, counting the asks.
  std::function<Task<std::optional<std::string>>()> keySource() {
    return [this]() -> Task<std::optional<std::string>> {
      ++keyRequests;
      co_return publicKey;
    };
  }

  std::size_t callsTo(const std::string& apiPath) const {
    return panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath).size();
  }
  testsupport::RecordedRequest lastTo(const std::string& apiPath) const {
    return panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath).back();
  }
};

}  // namespace talvero::logintest
