// Gateway pages of payments: only an https address is ever opened.
#pragma once

#include <functional>
#include <string>

#include "app/core/async/task.h"

namespace talvero {

// Opens an address outside the program (default: openExternalLink); throws
// when it could not.
using LinkOpener = std::function<Task<void>(std::string url)>;

// True for an absolute https address (scheme in any case) with a host.
bool isSecurePaymentUrl(const std::string& url);

// Opens a gateway page through opener; throws std::invalid_argument
// ("unsupported url") for an address that is not https, without opening it.
Task<void> openPaymentPage(std::string url, LinkOpener opener);

}  // namespace talvero
