/*
 * Builds the client's configuration from the defaults and, in the demo flavour, lays the contents
 * of two small files over them. The CA file decides whether there is an override at all; the port
 * file only adds to it. Unreadable files are not errors, they just leave the defaults in place.
 */
#include "app/core/api/process_config.h"

#include <glib.h>

#include <cstdlib>

#include "talvero/build_config.h"

namespace talvero {

namespace {

std::optional<std::string> readSmallFile(const std::string& path, gsize limit) {
  gchar* text = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &text, &size, nullptr)) return std::nullopt;
  std::optional<std::string> out;
  // Exactly `limit` bytes still pass; a larger file is treated like an unreadable one.
  if (size <= limit) out = std::string(text, size);
  g_free(text);
  return out;
}

}  // namespace

std::string bundleDataDir() {
  gchar* exe = g_file_read_link("/proc/self/exe", nullptr);
  if (!exe) return {};
  gchar* dir = g_path_get_dirname(exe);
  gchar* data = g_build_filename(dir, "data", nullptr);
  std::string out = data;
  g_free(data);
  g_free(dir);
  g_free(exe);
  return out;
}

std::optional<DemoPanelOverride> readDemoPanelOverride(const std::string& dataDir) {
  // An empty folder would otherwise make the path start at the file system's root.
  if (dataDir.empty()) return std::nullopt;
  auto pem = readSmallFile(dataDir + "/" + kDemoPanelCaFile, 256 * 1024);
  if (!pem || pem->find("-----BEGIN CERTIFICATE-----") == std::string::npos) return std::nullopt;
  DemoPanelOverride out;
  out.rootsPem = std::move(*pem);
  if (auto text = readSmallFile(dataDir + "/" + kDemoPanelPortFile, 64)) {
    std::string digits;
    for (char c : *text) {
      // Dropped wherever they stand, so a final line break does no harm: "8443\n" is read as 8443.
      if (c == '\n' || c == '\r' || c == ' ') continue;
      digits += c;
    }
    char* end = nullptr;
    long port = digits.empty() ? 0 : std::strtol(digits.c_str(), &end, 10);
    // The whole text must be a number: "8443x" stops at the x and leaves the port unset, while the
    // CA is still returned.
    if (!digits.empty() && end && *end == '\0' && port >= 1 && port <= 65535) out.port = static_cast<int>(port);
  }
  return out;
}

ApiConfig processApiConfig(const std::string& dataDir) {
  ApiConfig config;
  if constexpr (build::kDemoFlavour) {
    if (auto demo = readDemoPanelOverride(dataDir)) {
      config.rootsPem = std::move(demo->rootsPem);
      if (demo->port) {
        config.baseUrl = std::string("https://panel.") + build::kPanelDomain + ":" + std::to_string(*demo->port) +
                         "/api/app";
      }
    }
  }
  return config;
}

}  // namespace talvero
