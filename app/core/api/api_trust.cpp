/*
 * Turns PEM text in memory into a GIO TLS database, by way of a descriptor path because GIO's file
 * database takes a file name. The database owns the descriptor once it is built; each earlier
 * failure closes it.
 */
#include "app/core/api/api_trust.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "app/core/api/api_failure.h"

namespace talvero::api_detail {

GTlsDatabase* databaseFromPem(const std::string& pem) {
  if (pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos) return nullptr;
  int fd = memfd_create("talvero-panel-roots", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  std::size_t written = 0;
  // write may take only part of the text, so the loop goes on from `written`.
  while (written < pem.size()) {
    ssize_t n = ::write(fd, pem.data() + written, pem.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return nullptr;
    }
    written += static_cast<std::size_t>(n);
  }
  // The TLS backend reads the file again for every connection, so the file
  // stays open for as long as the database lives.
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  GErrorHolder dbError;
  GTlsDatabase* database = g_tls_file_database_new(path.c_str(), dbError.out());
  if (!database) {
    ::close(fd);
    return nullptr;
  }
  // Stored as fd + 1 because descriptor 0 would be a null pointer, which GObject takes as "no
  // data", and the close would not run.
  g_object_set_data_full(G_OBJECT(database), "talvero-roots-fd", GINT_TO_POINTER(fd + 1),
                         [](gpointer data) { ::close(GPOINTER_TO_INT(data) - 1); });
  return database;
}

void makeProcessDefault(GTlsDatabase* database) {
  g_tls_backend_set_default_database(g_tls_backend_get_default(), database);
}

}  // namespace talvero::api_detail
