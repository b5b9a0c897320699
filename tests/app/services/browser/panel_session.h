// The fake panel, a settings store holding an access token in memory and an
// API client that trusts the panel's CA: what a service tab talks to.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/core/api/api_client.h"
#include "app/core/settings/settings_store.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"

namespace talvero::testsupport {

struct PanelSession {
  explicit PanelSession(const std::string& token)
      : settings(SettingsStore::Options{
            freshTestDir(::testing::UnitTest::GetInstance()->current_test_info()->name()), &storage}),
        api([this] {
          ApiConfig c;
          c.baseUrl = panel.apiBase();
          c.rootsPem = panel.ca().caPem;
          c.settings = &settings;
          return c;
        }()) {
    runUntilComplete(settings.saveAccessToken(token));
  }

  FakePanel panel;
  MemorySecureStorage storage;
  SettingsStore settings;
  ApiClient api;
};

}  // namespace talvero::testsupport
