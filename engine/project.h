// The entry-point arguments and where the application library lives.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace talvero::engine {

class EngineProject {
 public:
  // Default layout: lib/libappcode.so beside the executable (/proc/self/exe).
  explicit EngineProject(std::vector<std::string> arguments = {});
  // Tests only: an explicit library path.
  EngineProject(std::vector<std::string> arguments, std::string libraryPath);

  const std::vector<std::string>& arguments() const { return arguments_; }
  // Empty when the executable's directory could not be resolved.
  const std::string& libraryPath() const { return libraryPath_; }

  // The directory of the running executable, or empty.
  static std::string executableDir();

 private:
  std::vector<std::string> arguments_;
  std::string libraryPath_;
};

}  // namespace talvero::engine
