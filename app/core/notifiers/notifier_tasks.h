// Awaitable forms of the inbox refresh and the external link.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"

namespace talvero {

namespace engine {
class UrlLauncher;
}

using InboxFetch = std::function<Task<nlohmann::json>()>;

// GET /inbox through fetch and set inboxCounts; never fails. Overlapping
// calls: an older answer never replaces a newer one.
Task<void> refreshInboxCountsWith(InboxFetch fetch, InboxRefreshOrder& order);

// Opens an address outside the program; throws when it could not.
using LinkOpener = std::function<Task<void>(std::string url)>;

// Opens http(s) addresses through launcher; the opener throws
// std::invalid_argument("unsupported url") or std::runtime_error("could not
// open"). A null launcher opens nothing: every address "could not open".
LinkOpener linkOpener(engine::UrlLauncher* launcher);

}  // namespace talvero
