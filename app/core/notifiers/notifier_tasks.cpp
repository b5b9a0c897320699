/*
 * Wraps the inbox refresh and the link launch as coroutines.
 */
#include "app/core/notifiers/notifier_tasks.h"

#include <memory>

#include "app/core/notifiers/external_link.h"

namespace talvero {

Task<void> refreshInboxCountsWith(InboxFetch fetch, InboxRefreshOrder& order) {
  if (!fetch) co_return;
  // Numbered before the wait, so the order is that of the requests, not of their answers.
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

namespace {

Task<void> openExternalLink(engine::UrlLauncher* launcher, std::string url) {
  Completion<std::exception_ptr> outcome;
  // done may run before the co_await below is reached; outcome carries the result across.
  openExternalLinkWith(launcher, url, [outcome](std::exception_ptr error) mutable { outcome.resolve(error); });
  auto error = co_await outcome;
  if (error) std::rethrow_exception(error);
}

}  // namespace

LinkOpener linkOpener(engine::UrlLauncher* launcher) {
  return [launcher](std::string url) { return openExternalLink(launcher, std::move(url)); };
}

}  // namespace talvero
