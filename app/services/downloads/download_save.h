// Saving a download in the user's download folder, and opening it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/task.h"
#include "app/services/downloads/download_records.h"

namespace talvero {

namespace engine {
class UrlLauncher;
}

inline constexpr const char* kDownloadSubfolder = "Talvero";

// The user's download directory (GLib's user directory for downloads), else
// "Downloads" under a non-empty HOME; nullopt with neither.
std::optional<std::string> downloadDirectoryFrom(const char* userDownloadDir, const char* home);
std::optional<std::string> userDownloadDirectory();
// userDownloadDirectory() + "/Talvero"; throws DownloadFailed without one.
std::string downloadFolder();

// Writes `bytes` to a new file of `folder` (created with its parents) named
// after `name` (made plain by saveName). The file is created exclusively and
// never through a symbolic link; a taken name gets " (1)", " (2)"... before
// its extension. A file that cannot be written whole is removed. Throws
// DownloadFailed.
SavedDownload saveDownload(const std::string& folder, std::string_view name, std::string_view bytes);

// A path as the right-to-left snack shows it: one left-to-right piece
// (U+2066 ... U+2069) whose parts read left to right. A word in a
// right-to-left script is isolated on its own (U+2067 ... U+2069), so a
// Persian file name keeps its words in path order instead of turning the
// whole name around inside the path.
std::string displayedPath(std::string_view path);

// Opens openPath with the desktop's default application; false when there
// is nothing to open, no launcher, or the launcher fails.
Task<bool> openSavedDownload(SavedDownload saved, engine::UrlLauncher* launcher);

}  // namespace talvero
