#include "app/core/notifiers/notifier_tasks.h"

#include <memory>

#include "app/core/notifiers/external_link.h"
#include "engine/plugins.h"

namespace talvero {

Task<void> refreshInboxCountsWith(InboxFetch fetch, InboxRefreshOrder& order) {
  if (!fetch) co_return;
  auto seq = order.begin();
  try {
    auto body = co_await fetch();
    order.answer(seq, body);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // Network failures and API errors leave the counts as they are.
  }
}

Task<void> openExternalLink(std::string url) {
  Completion<std::exception_ptr> outcome;
  openExternalLinkWith(engine::plugins().urlLauncher(), url,
                       [outcome](std::exception_ptr error) mutable { outcome.resolve(error); });
  auto error = co_await outcome;
  if (error) std::rethrow_exception(error);
}

}  // namespace talvero
