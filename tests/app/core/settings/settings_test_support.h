// Helpers shared by the settings tests: scratch folders, file access and a
// secure storage that works or fails on demand.
#pragma once

#include <glib.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>

#include "engine/plugins.h"

namespace settings_test {

namespace fs = std::filesystem;

// A fresh folder under the test's private scratch folder.
inline fs::path scratchDir(const std::string& label) {
  const char* root = std::getenv("TALVERO_TEST_TMP");
  fs::path base = root && *root ? fs::path(root) : fs::temp_directory_path() / "talvero-settings-test";
  fs::create_directories(base);
  std::string pattern = (base / (label + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline std::optional<std::string> readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline unsigned modeOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Secure storage in memory. It answers on a later main-loop dispatch, or
// inside the call itself when `inlineAnswers` is set; `failing` makes every
// call report an error.
class FakeSecureStorage : public talvero::engine::SecureStorage {
 public:
  bool failing = false;
  bool inlineAnswers = false;
  std::map<std::string, std::string> items;
  int calls = 0;

  void read(const std::string& key,
            std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override {
    ++calls;
    std::optional<std::string> value;
    if (auto it = items.find(key); it != items.end()) value = it->second;
    answer([done, value, failing = failing] {
      if (failing) {
        done(std::nullopt, std::string("keyring locked"));
      } else {
        done(value, std::nullopt);
      }
    });
  }
  void write(const std::string& key, const std::string& value,
             std::function<void(std::optional<std::string>)> done) override {
    ++calls;
    if (!failing) items[key] = value;
    answer([done, failing = failing] { done(failing ? std::optional<std::string>("keyring locked") : std::nullopt); });
  }
  void remove(const std::string& key, std::function<void(std::optional<std::string>)> done) override {
    ++calls;
    if (!failing) items.erase(key);
    answer([done, failing = failing] { done(failing ? std::optional<std::string>("keyring locked") : std::nullopt); });
  }

 private:
  void answer(std::function<void()> fn) {
    if (inlineAnswers) {
      fn();
      return;
    }
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  }
};

}  // namespace settings_test
