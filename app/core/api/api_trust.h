// The pinned roots of the API client.
#pragma once

#include <gio/gio.h>

#include <string>

namespace talvero::api_detail {

// A file database over exactly these roots, read from an anonymous in-memory
// file so nothing touches the disk. Null when the bundle is unusable.
GTlsDatabase* databaseFromPem(const std::string& pem);

// Makes `database` GIO's default database, in place of the system's trust
// store, for the rest of the process. Only for a process whose every TLS
// connection is meant to trust exactly these roots: a connection that sets no
// database of its own trusts them too.
void makeProcessDefault(GTlsDatabase* database);

}  // namespace talvero::api_detail
