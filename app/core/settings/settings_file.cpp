/*
 * Keeps a flat map of strings in one JSON file, so that readers find either the previous content
 * or the complete new one. An update reads the whole file, applies the caller's change and writes
 * everything back, all under one lock. Both directions first prepare the directory. Reading is
 * lenient about content, repairing bad UTF-8 and setting unusable files aside, but system errors
 * are thrown.
 */
#include "app/core/settings/settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace talvero::settings_detail {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kFileName = "settings.json";
constexpr const char* kTmpSuffix = ".tmp";
constexpr const char* kBadSuffix = ".bad";

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// Decodes UTF-8, replacing each malformed sequence (its maximal valid prefix)
// with U+FFFD.
std::string decodeUtf8Lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int need = 0;
    // Bounds for the first continuation byte only; later ones use 0x80 to 0xBF. The narrowed cases
    // below exclude overlong forms after E0 and F0, surrogates after ED, and code points above
    // U+10FFFF after F4.
    unsigned char lower = 0x80, upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c == 0xE0) {
      need = 2;
      lower = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      need = 2;
    } else if (c == 0xED) {
      need = 2;
      upper = 0x9F;
    } else if (c == 0xF0) {
      need = 3;
      lower = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      need = 3;
    } else if (c == 0xF4) {
      need = 3;
      upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(in[j]);
      if (b < (k == 0 ? lower : 0x80) || b > (k == 0 ? upper : 0xBF)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(in.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    // After a failure j stands on the byte that broke the sequence, which is then examined as a
    // new start. E2 82 41 thus gives one replacement character followed by "A", and the letter is
    // not lost.
    i = j;
  }
  return out;
}

SettingsMap SettingsFiles::read() {
  std::lock_guard lock(mutex_);
  return readLocked();
}

// The mutation runs with the mutex held, so it must not call read or update on the same object,
// which would deadlock. If it throws, nothing is written.
void SettingsFiles::update(const std::function<void(SettingsMap&)>& mutation) {
  std::lock_guard lock(mutex_);
  SettingsMap map = readLocked();
  mutation(map);
  writeLocked(map);
}

std::filesystem::path SettingsFiles::ensureSettingsDir() {
  if (!directory_ || directory_->empty()) {
    throw std::runtime_error("no application support directory");
  }
  const auto& dir = *directory_;
  if (!dirPrepared_) {
    // Missing parents are created with default permissions; only the settings folder itself is
    // limited to its owner.
    if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir " + dir.string());
    ::chmod(dir.c_str(), 0700);  // an existing folder may be wider
    // Set only after the steps above, so a failed attempt is repeated by the next call. The flag
    // is guarded by the mutex that read and update hold.
    dirPrepared_ = true;
  }
  return dir;
}

SettingsMap SettingsFiles::readLocked() {
  const auto path = ensureSettingsDir() / kFileName;
  std::string bytes;
  {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // A missing file is the normal first run and reads as empty. Other errors must throw: an
      // empty map here would let update replace a file it could not read.
      if (errno == ENOENT) return {};
      throwErrno("open " + path.string());
    }
    char buffer[8192];
    for (;;) {
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0) {
        if (errno == EINTR) continue;
        const int saved = errno;
        ::close(fd);
        errno = saved;
        throwErrno("read " + path.string());
      }
      if (got == 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  // With exceptions off, a parse error gives a discarded value, which is not an object and so
  // takes the path that moves the file aside. An empty file ends there too.
  const Json json = Json::parse(decodeUtf8Lossy(bytes), nullptr, /*allow_exceptions=*/false);
  if (json.is_object()) {
    SettingsMap map;
    for (const auto& [key, value] : json.items()) {
      // Values that are not strings are kept as their JSON text, so 5 reads as "5" and true as
      // "true". The next update writes them back as strings.
      map[key] = value.is_string() ? value.get<std::string>() : value.dump();
    }
    return map;
  }
  // Unusable: keep it aside for inspection and start afresh.
  const auto bad = path.string() + kBadSuffix;
  ::rename(path.c_str(), bad.c_str());
  return {};
}

void SettingsFiles::writeLocked(const SettingsMap& map) {
  const auto dir = ensureSettingsDir();
  Json json = Json::object();
  for (const auto& [key, value] : map) json[key] = value;
  // Malformed UTF-8 in a value is replaced while writing; the default handler would throw and
  // block the update.
  const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);

  const auto path = dir / kFileName;
  const auto tmp = path.string() + kTmpSuffix;
  const int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) throwErrno("open " + tmp);
  // close may change errno, so the code of the original failure is saved and restored before it is
  // thrown.
  auto fail = [fd](const std::string& what) {
    const int saved = errno;
    ::close(fd);
    errno = saved;
    throwErrno(what);
  };
  if (::fchmod(fd, 0600) != 0) fail("fchmod " + tmp);  // it may have existed wider
  std::size_t done = 0;
  while (done < text.size()) {
    // write may accept only part of the text, so the loop goes on from the first byte not yet
    // taken.
    const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      fail("write " + tmp);
    }
    done += static_cast<std::size_t>(put);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the real name
  // pointing at an incomplete file.
  if (::fsync(fd) != 0) fail("fsync " + tmp);
  // A failed close is reported without the helper above, which would close the descriptor a second
  // time. Throwing here also keeps the old file in place.
  if (::close(fd) != 0) throwErrno("close " + tmp);
  if (::rename(tmp.c_str(), path.c_str()) != 0) throwErrno("rename " + tmp);
}

}  // namespace talvero::settings_detail
