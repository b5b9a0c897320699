// Inside a test session (scripts/with-session) each test keeps its files in
// the session's own folder, so two suites run side by side on one machine,
// even from one build tree, never share a test's folder.
#pragma once

#include <glib.h>

#include <cstdlib>
#include <string>

namespace talvero::testsupport {

inline void useSessionFolders() {
  const char* session = std::getenv("TALVERO_SESSION_DIR");
  const char* tmp = std::getenv("TALVERO_TEST_TMP");
  if (!session || !*session || !tmp || !*tmp) return;
  gchar* name = g_path_get_basename(tmp);
  const std::string dir = std::string(session) + "/t/" + name;
  g_free(name);
  g_mkdir_with_parents(dir.c_str(), 0700);
  setenv("TALVERO_TEST_TMP", dir.c_str(), 1);
}

}  // namespace talvero::testsupport
