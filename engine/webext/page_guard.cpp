// The page guard, loaded by WebKit into each web process: cancels the
// main-frame requests that their view's rule refuses before they are sent.
#include "engine/webext/page_guard.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <map>
#include <string>

namespace {

std::map<guint64, std::string>& rules() {
  static std::map<guint64, std::string> byPage;
  return byPage;
}

void setRule(guint64 page, const char* rule) {
  if (rule && *rule) {
    rules()[page] = rule;
  } else {
    rules().erase(page);
  }
}

bool same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// A navigation of the main frame. Fetch metadata says so for every
// potentially trustworthy address; without it (plain http to an outside
// host) the request is the main frame's when it asks for the page's own
// provisional address (a redirect: when the answer that redirects does).
bool mainFrameNavigation(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected) {
  SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
  const char* dest = headers ? soup_message_headers_get_one(headers, "Sec-Fetch-Dest") : nullptr;
  if (dest) return same(dest, "document") && same(soup_message_headers_get_one(headers, "Sec-Fetch-Mode"), "navigate");
  const char* pageUri = webkit_web_page_get_uri(page);
  if (redirected) return same(webkit_uri_response_get_uri(redirected), pageUri);
  return same(webkit_uri_request_get_uri(request), pageUri);
}

gboolean onSendRequest(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse* redirected, gpointer) {
  auto rule = rules().find(webkit_web_page_get_id(page));
  if (rule == rules().end()) return FALSE;
  const char* uri = webkit_uri_request_get_uri(request);
  if (!uri || !mainFrameNavigation(page, request, redirected)) return FALSE;
  if (talvero::webext::mainFrameRequestAllowed(rule->second.c_str(), uri)) return FALSE;
  // Sent before the request fails, so the view hears of it first.
  WebKitUserMessage* message =
      webkit_user_message_new(TALVERO_MAIN_FRAME_REFUSED_MESSAGE, g_variant_new("(sb)", uri, redirected != nullptr));
  webkit_web_page_send_message_to_view(page, message, nullptr, nullptr, nullptr);
  // Sent nowhere: a main resource whose request is cancelled (TRUE) becomes
  // an empty page, while an address no one can show fails the provisional
  // load and the page stays.
  webkit_uri_request_set_uri(request, TALVERO_REFUSED_URI);
  return FALSE;
}

void onPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "send-request", G_CALLBACK(onSendRequest), nullptr);
}

gboolean onMessage(WebKitWebExtension*, WebKitUserMessage* message, gpointer) {
  if (!same(webkit_user_message_get_name(message), TALVERO_PAGE_RULE_MESSAGE)) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ts)"))) return FALSE;
  guint64 page = 0;
  const char* rule = nullptr;
  g_variant_get(parameters, "(t&s)", &page, &rule);
  setRule(page, rule);
  return TRUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                                const GVariant* data) {
  auto* all = const_cast<GVariant*>(data);
  if (all && g_variant_is_of_type(all, G_VARIANT_TYPE("a{ts}"))) {
    GVariantIter iter;
    g_variant_iter_init(&iter, all);
    guint64 page = 0;
    const char* rule = nullptr;
    while (g_variant_iter_loop(&iter, "{t&s}", &page, &rule)) setRule(page, rule);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(onPageCreated), nullptr);
  g_signal_connect(extension, "user-message-received", G_CALLBACK(onMessage), nullptr);
}
