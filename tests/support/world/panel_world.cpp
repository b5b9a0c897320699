/*
 * Wires a test's client side to the fake panel: settings go onto a freshly emptied folder, and the
 * API client is then built over them. Sessions borrow both, and the request queries look at what
 * the panel recorded.
 */
#include "tests/support/world/panel_world.h"

#include <glib.h>

#include <cstdlib>

namespace talvero::testsupport {

// Deletes whatever an earlier call with the same name left, so worlds alive together need
// different names.
std::filesystem::path scratchDir(const std::string& name) {
  const char* base = std::getenv("TALVERO_TEST_TMP");
  auto dir = std::filesystem::path(base ? base : "/tmp/talvero-test") / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}



PanelWorld::PanelWorld(const std::string& name, std::optional<std::string> baseUrl,
                       std::chrono::milliseconds timeouts) {
  settings = std::make_unique<SettingsStore>(SettingsStore::Options{scratchDir(name), &secure});
  // The config takes a raw pointer to the settings, so they must exist first.
  ApiConfig config;
  config.baseUrl = baseUrl.value_or(panel.apiBase());
  config.rootsPem = panel.ca().caPem;
  config.settings = settings.get();
  config.connectTimeout = timeouts;
  config.receiveTimeout = timeouts;
  api = std::make_unique<ApiClient>(config);
}

// The result holds raw pointers and captures this, so the world must outlive it.
AuthEnvironment PanelWorld::authEnvironment() {
  AuthEnvironment env;
  env.api = api.get();
  env.settings = settings.get();
  env.isVpnActive = [] { return false; };
  env.clearWebCookies = [this]() -> Task<void> {
    bool ok = co_await callback<bool>([this](Resolver<bool> done) { web.clearCookies(done); });
    if (!ok) throw std::runtime_error("cookies were not cleared");
  };
  env.stopProxyFullReset = [] {};
  env.resetDeviceKeyRegistration = [] {};
  return env;
}

std::size_t PanelWorld::callsTo(const std::string& apiPath) const {
  return panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath).size();
}

// Needs callsTo() above zero for this path, since back() requires an element.
RecordedRequest PanelWorld::lastTo(const std::string& apiPath) const {
  return panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath).back();
}

}  // namespace talvero::testsupport
