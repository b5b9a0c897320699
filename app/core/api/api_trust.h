// The pinned roots of the API client.
#pragma once

#include <gio/gio.h>

#include <string>

namespace talvero::api_detail {

// A file database over exactly these roots, read from an anonymous in-memory
// file so nothing touches the disk. Null when the bundle is unusable.
GTlsDatabase* databaseFromPem(const std::string& pem);

}  // namespace talvero::api_detail
