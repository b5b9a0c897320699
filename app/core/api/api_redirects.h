// Redirect rules of the API client: which answers redirect, and the origin
// a hop is compared by.
#pragma once

#include <glib.h>

#include <optional>
#include <string>

namespace talvero::api_detail {

// scheme://host:port with the scheme's default port filled in.
std::optional<std::string> originOf(GUri* uri);

bool isRedirect(int status);

}  // namespace talvero::api_detail
