/*
 * Opens a payment page only when its address is https with a host, and throws otherwise.
 */
#include "app/store/wallet/payment_link.h"

#include <glib.h>

#include <stdexcept>

#include "app/core/notifiers/notifier_tasks.h"

namespace talvero {

bool isSecurePaymentUrl(const std::string& url) {
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!uri) return false;
  const char* host = g_uri_get_host(uri);
  // Schemes compare without case, so "HTTPS" passes; an address without a host does not.
  bool secure = g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0 && host != nullptr && *host != '\0';
  g_uri_unref(uri);
  return secure;
}

Task<void> openPaymentPage(std::string url, LinkOpener opener) {
  // Checked before an opener is picked, so none receives a refused address.
  if (!isSecurePaymentUrl(url)) throw std::invalid_argument("unsupported url");
  if (!opener) opener = linkOpener(nullptr);
  co_await opener(std::move(url));
}

}  // namespace talvero
