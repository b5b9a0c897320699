// The application's persistent settings.
//
// Plain keys live in settings.json in the application support directory,
// written through one queue (read, change, write to settings.json.tmp, fsync,
// rename). The access token lives in secure storage across runs; once
// written or read it is also kept in memory for the rest of the run, so a
// keyring that goes away mid-run does not end the session.
//
// Every call starts its work at once, in call order; the returned task only
// waits for the outcome. File I/O runs on a worker thread, everything else on
// the main loop.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <memory>

#include "app/core/async/task.h"
#include "app/core/settings/install_id.h"
#include "engine/plugins.h"

namespace talvero {

inline constexpr const char* kAccessTokenKey = "access_token";
inline constexpr const char* kInstallIdKey = "install_id";
inline constexpr const char* kProxyOnKey = "proxy_on";
inline constexpr const char* kProxyIdKey = "proxy_id";
inline constexpr const char* kThemeModeKey = "theme_mode";

// Every key except the access token is stored in settings.json.
bool isPlainSettingKey(const std::string& key);

class SettingsStore {
 public:
  struct Options {
    // Default: g_get_user_data_dir()/com.velmarosh.quorvane.
    std::optional<std::filesystem::path> directory;
    // The keyring for the access token; none: as on a desktop without one.
    engine::SecureStorage* secureStorage = nullptr;
  };

  explicit SettingsStore(Options options);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // The default settings directory.
  static std::optional<std::filesystem::path> defaultDirectory();

  Task<std::optional<std::string>> getSetting(std::string key);
  // Never fails for a plain key; a value whose write failed stays readable
  // for this run.
  Task<void> setSetting(std::string key, std::string value);
  // Never fails.
  Task<void> deleteAccessToken();
  Task<std::optional<std::string>> readAccessToken();
  Task<void> saveAccessToken(std::string token);
  Task<void> saveProxyState(bool on, std::optional<std::string> proxyId = std::nullopt);
  // The stored identifier, or a fresh one that is stored.
  Task<std::string> installId();
  // installId() computed once per run and shared; a failed attempt is
  // forgotten so that the next call tries again.
  Task<std::string> cachedInstallId();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace talvero
