// Shared pieces of the API client tests: a fake keyring, a settings store in
// a private folder, and a client aimed at a fake panel.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/settings/settings_store.h"
#include "engine/plugins.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/panel/fake_panel.h"

namespace talvero::apitest {

// Secure storage in memory; answers from the main loop like the real one.
using FakeSecureStorage = testsupport::MemorySecureStorage;

// A fresh folder under TALVERO_TEST_TMP (or the system's temp folder).
inline std::filesystem::path freshTempDir() {
  const char* base = g_getenv("TALVERO_TEST_TMP");
  std::filesystem::path root = base ? base : g_get_tmp_dir();
  std::filesystem::create_directories(root);
  std::string pattern = (root / "api-XXXXXX").string();
  char* made = mkdtemp(pattern.data());
  if (!made) throw std::runtime_error("mkdtemp failed");
  return made;
}

// A fake panel, a settings store over a fake keyring, and a client aimed at
// the panel and trusting its CA.
class PanelFixture : public ::testing::Test {
 protected:
  PanelFixture()
      : dir_(freshTempDir()),
        settings_(std::make_unique<SettingsStore>(SettingsStore::Options{dir_, &keyring_})) {}
  ~PanelFixture() override { std::filesystem::remove_all(dir_); }

  ApiConfig config() const {
    ApiConfig c;
    c.baseUrl = panel_.apiBase();
    c.rootsPem = panel_.ca().caPem;
    c.settings = settings_.get();
    c.connectTimeout = std::chrono::seconds(10);
    c.receiveTimeout = std::chrono::seconds(10);
    return c;
  }

  testsupport::FakePanel panel_;
  std::filesystem::path dir_;
  FakeSecureStorage keyring_;
  std::unique_ptr<SettingsStore> settings_;
};

// Runs the call and returns its ApiError; fails the test when it succeeds or
// fails otherwise.
template <class T>
std::optional<ApiError> errorOf(Task<T> task) {
  try {
    runUntilComplete(std::move(task));
  } catch (const ApiError& error) {
    return error;
  } catch (const std::exception& other) {
    ADD_FAILURE() << "not an ApiError: " << other.what();
    return std::nullopt;
  }
  ADD_FAILURE() << "the call succeeded";
  return std::nullopt;
}

}  // namespace talvero::apitest
