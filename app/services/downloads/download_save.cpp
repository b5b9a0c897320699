/*
 * Picks the folder for downloads, writes the bytes there under a name that no other entry has, and
 * passes the saved file to the desktop's launcher. saveDownload tries the plain name and then
 * numbered ones against one open directory descriptor; the record it returns feeds
 * openSavedDownload, where an empty openPath means that the file is not to be opened. Failures to
 * save surface as DownloadFailed, failures to open as false. displayedPath shapes text for display
 * alone: its result holds invisible marks and names no file.
 */
#include "app/services/downloads/download_save.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/services/downloads/download_names.h"
#include "engine/plugins.h"

namespace talvero {

namespace {

constexpr int kMaxNameTries = 10000;
constexpr mode_t kFileMode = 0644;

// Closes the descriptor on every way out of a scope, exceptions included. After closing by hand,
// set fd to -1.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

bool writeAll(int fd, std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  // write may take fewer bytes than asked, so the loop goes on from where it stopped; a call
  // interrupted by a signal is repeated. Empty input succeeds without a write.
  while (left > 0) {
    const ssize_t written = write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool isRightToLeft(gunichar c) {
  return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Parts of a path: runs of anything but ASCII punctuation and blanks.
bool separatesWords(gunichar c) { return c < 0x80 && !g_ascii_isalnum(static_cast<gchar>(c)); }

}  // namespace

std::string displayedPath(std::string_view path) {
  std::string out = "\u2066";
  std::string word;
  bool rtl = false;
  // Ends the current word. One right-to-left character is enough to isolate the whole word.
  auto flush = [&] {
    out += rtl ? "\u2067" + word + "\u2069" : word;
    word.clear();
    rtl = false;
  };
  const char* p = path.data();
  const char* end = p + path.size();
  while (p < end) {
    const char* next = g_utf8_find_next_char(p, end);
    // GLib gives null once the last character is reached.
    if (!next) next = end;
    // Bytes that are not valid UTF-8 give a value outside every range tested here, so they are
    // copied unchanged as part of a word.
    const gunichar c = g_utf8_get_char_validated(p, next - p);
    if (separatesWords(c)) {
      flush();
      out.append(p, next - p);
    } else {
      rtl = rtl || isRightToLeft(c);
      word.append(p, next - p);
    }
    p = next;
  }
  flush();
  return out + "\u2069";
}

std::optional<std::string> downloadDirectoryFrom(const char* userDownloadDir, const char* home) {
  if (userDownloadDir && *userDownloadDir) return std::string(userDownloadDir);
  if (home && *home) return std::string(home) + "/Downloads";
  return std::nullopt;
}

std::optional<std::string> userDownloadDirectory() {
  return downloadDirectoryFrom(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_getenv("HOME"));
}

std::string downloadFolder() {
  auto directory = userDownloadDirectory();
  if (!directory) throw DownloadFailed("no download directory");
  return *directory + "/" + kDownloadSubfolder;
}

SavedDownload saveDownload(const std::string& folder, std::string_view name, std::string_view bytes) {
  if (g_mkdir_with_parents(folder.c_str(), 0755) != 0) throw DownloadFailed(systemError("folder"));
  Fd dir{open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd < 0) throw DownloadFailed(systemError("folder"));

  const SaveName plain = saveName(name);
  // "a.pdf" is followed by "a (1).pdf", up to "a (9999).pdf". The longest number adds 7 bytes to a
  // name of at most 200.
  for (int n = 0; n < kMaxNameTries; ++n) {
    const std::string fileName =
        plain.base + (n == 0 ? std::string() : " (" + std::to_string(n) + ")") + plain.extension;
    // O_EXCL fails on any existing entry, a dangling link included.
    Fd file{openat(dir.fd, fileName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode)};
    if (file.fd < 0) {
      // Only a taken name is worth another try; other errors would come back for each number.
      if (errno == EEXIST) continue;
      throw DownloadFailed(systemError("create"));
    }
    const bool written = writeAll(file.fd, bytes);
    // Some file systems report a failed write only on close, so its result counts too.
    const int closed = close(file.fd);
    file.fd = -1;
    if (!written || closed != 0) {
      // Taken before unlinkat, which can overwrite errno.
      const std::string reason = systemError("write");
      unlinkat(dir.fd, fileName.c_str(), 0);
      throw DownloadFailed(reason);
    }
    const std::string path = folder + "/" + fileName;
    return SavedDownload{isOpenableFileName(plain.base + plain.extension) ? path : std::string(), path};
  }
  throw DownloadFailed("no free file name");
}

Task<bool> openSavedDownload(SavedDownload saved, engine::UrlLauncher* launcher) {
  if (saved.openPath.empty()) co_return false;
  if (!launcher) co_return false;
  // GLib turns only an absolute path into a URI; for a relative one it gives null.
  char* uri = g_filename_to_uri(saved.openPath.c_str(), nullptr, nullptr);
  if (!uri) co_return false;
  const std::string target = uri;
  g_free(uri);
  co_return co_await callback<bool>([launcher, target](Resolver<bool> done) {
    launcher->launch(target, [done](bool launched) { done(launched); });
  });
}

}  // namespace talvero
