/*
 * Keeps the entry-point arguments and works out the application library's path from the running
 * executable, unless a path is given.
 */
#include "engine/project.h"

#include <glib.h>

namespace talvero::engine {

std::string EngineProject::executableDir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  std::string result = dir;
  g_free(dir);
  g_free(exe);
  return result;
}

EngineProject::EngineProject(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {
  std::string dir = executableDir();
  // A program at /opt/app/run gives /opt/app/lib/libappcode.so; otherwise the path stays empty,
  // which start_application() treats as fatal.
  if (!dir.empty()) libraryPath_ = dir + "/lib/libappcode.so";
}

EngineProject::EngineProject(std::vector<std::string> arguments, std::string libraryPath)
    : arguments_(std::move(arguments)), libraryPath_(std::move(libraryPath)) {}

}  // namespace talvero::engine
