// The panel client's configuration for the demo flavour: the demo run's
// fake panel has a CA made at its start, so the program reads that CA (and,
// optionally, the panel's port) from the bundle's data folder. A release
// build never reads either: it keeps the built-in roots and address.
#pragma once

#include <optional>
#include <string>

#include "app/core/api/api_client.h"

namespace talvero {

inline constexpr const char* kDemoPanelCaFile = "demo-panel-ca.pem";
inline constexpr const char* kDemoPanelPortFile = "demo-panel-port";

// <directory of /proc/self/exe>/data, or empty.
std::string bundleDataDir();

struct DemoPanelOverride {
  std::string rootsPem;
  std::optional<int> port;
};

// The CA file (must hold a PEM certificate) and the optional port file (a
// number from 1 to 65535) of dataDir; nullopt when there is no usable CA.
std::optional<DemoPanelOverride> readDemoPanelOverride(const std::string& dataDir);

// The default configuration; in the demo flavour with the override of
// dataDir applied when there is one.
ApiConfig processApiConfig(const std::string& dataDir = bundleDataDir());

}  // namespace talvero
