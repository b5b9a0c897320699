// Redirect rules of the API client: which answers redirect, and the origin
// a hop is compared by.
#pragma once

#include <glib.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_exchange.h"

namespace talvero::api_detail {

// scheme://host:port with the scheme's default port filled in.
std::optional<std::string> originOf(GUri* uri);

bool isRedirect(int status);

using UriPtr = std::unique_ptr<GUri, decltype(&g_uri_unref)>;

// Follows one redirect answer: moves `uri` to the next hop and turns `out`
// into its request (a 303, or a 301/302 of a POST, becomes a GET without a
// body). Returns whether the chain has left `origin` (once left, it stays
// foreign). Throws HttpFailure for a hop that is refused: past
// kMaxRedirects, to anything but https, or a body to another origin.
bool followRedirect(const Answer& answer, int hop, UriPtr& uri, Outgoing& out,
                    const std::optional<std::string>& origin, bool foreign);

}  // namespace talvero::api_detail
