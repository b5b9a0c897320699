// The settings file: settings.json in the settings directory, read whole and
// written through settings.json.tmp (fsync, then rename). A file that is not
// a JSON object is moved aside to settings.json.bad and reads as empty.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace talvero::settings_detail {

using SettingsMap = nlohmann::ordered_map<std::string, std::string>;

// Decodes UTF-8, replacing each malformed sequence (its maximal valid prefix)
// with U+FFFD.
std::string decodeUtf8Lossy(std::string_view in);

// The settings directory and its file. Every operation holds the mutex, so a
// read (which may move a bad file aside) never interleaves with a write.
// Runs on worker threads only.
class SettingsFiles {
 public:
  explicit SettingsFiles(std::optional<std::filesystem::path> directory)
      : directory_(std::move(directory)) {}

  SettingsMap read();
  void update(const std::function<void(SettingsMap&)>& mutation);

 private:
  std::filesystem::path ensureSettingsDir();
  SettingsMap readLocked();
  void writeLocked(const SettingsMap& map);

  std::mutex mutex_;
  const std::optional<std::filesystem::path> directory_;
  bool dirPrepared_ = false;
};

}  // namespace talvero::settings_detail
