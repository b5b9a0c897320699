// Gateway pages of payments: only an https address is ever opened.
#pragma once

#include <functional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifier_tasks.h"

namespace talvero {

// True for an absolute https address (scheme in any case) with a host.
bool isSecurePaymentUrl(const std::string& url);

// Opens a gateway page through opener; throws std::invalid_argument
// ("unsupported url") for an address that is not https, without opening it.
// No opener: nothing opens ("could not open").
Task<void> openPaymentPage(std::string url, LinkOpener opener);

}  // namespace talvero
