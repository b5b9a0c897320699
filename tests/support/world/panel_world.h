// A test world on the fake panel: the panel, settings in a scratch folder
// with an in-memory keyring, and an API client trusting the panel's CA.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/session/auth_controller.h"
#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::testsupport {

// An empty folder TALVERO_TEST_TMP/<name>.
std::filesystem::path scratchDir(const std::string& name);


struct PanelWorld {
  FakePanel panel;
  MemorySecureStorage secure;
  RecordingWebViewEnvironment web;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<ApiClient> api;

  // baseUrl: the panel's API base unless given (e.g. a port nothing listens on).
  explicit PanelWorld(const std::string& name, std::optional<std::string> baseUrl = std::nullopt,
                      std::chrono::milliseconds timeouts = std::chrono::seconds(3));

  // A session environment on this world: no VPN, cookies cleared through
  // `web`, proxy stop and registration reset doing nothing.
  AuthEnvironment authEnvironment();

  std::size_t callsTo(const std::string& apiPath) const;
  RecordedRequest lastTo(const std::string& apiPath) const;
};

}  // namespace talvero::testsupport
