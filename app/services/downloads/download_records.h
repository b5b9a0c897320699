// Records, failures and limits of the in-app downloads.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace talvero {

struct DownloadedFile {
  std::string bytes;
  std::optional<std::string> contentType;         // type/subtype, lower case
  std::optional<std::string> contentDisposition;  // the header as sent
};

struct SavedDownload {
  std::string openPath;  // the path when the snack may open the file, else ""
  std::string path;
};

// A file above its cap.
struct DownloadTooBig : std::runtime_error {
  DownloadTooBig() : std::runtime_error("download too big") {}
};

// Saving is not possible in this build (a missing platform method).
struct DownloadNotSupported : std::runtime_error {
  DownloadNotSupported() : std::runtime_error("download not supported") {}
};

// Every other failure of a download.
struct DownloadFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct DownloadLimits {
  std::size_t objectUrlBytes = 20971520;  // 20 MiB
  std::size_t httpBytes = 62914560;       // 60 MiB
  int maxRedirects = 5;
  std::chrono::milliseconds connectTimeout{20000};
  std::chrono::milliseconds responseTimeout{120000};
  std::chrono::milliseconds jobTimeout{180000};
};

}  // namespace talvero
