// Awaitable forms of the inbox refresh and the external link.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"

namespace talvero {

using InboxFetch = std::function<Task<nlohmann::json>()>;

// GET /inbox through fetch and set inboxCounts; never fails. Overlapping
// calls: an older answer never replaces a newer one.
Task<void> refreshInboxCountsWith(InboxFetch fetch, InboxRefreshOrder& order);

// Opens an http(s) address through the URL-launcher plugin; throws
// std::invalid_argument("unsupported url") or std::runtime_error("could not open").
Task<void> openExternalLink(std::string url);

}  // namespace talvero
