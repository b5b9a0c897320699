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
#include "tests/support/fakes/fake_plugins.h"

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
using FakeSecureStorage = talvero::testsupport::MemorySecureStorage;

}  // namespace settings_test
