/*
 * Runs the page's loads and chat openings as coroutines around the paging state. load notifies
 * when it starts and when its answer is applied, and toggleMember changes the filter before it
 * loads. Cancelled is passed on to the awaiting code, while other failures are handled here.
 */
#include "app/org/history/history_view_model.h"

#include "app/core/api/api_client.h"
#include "app/org/history/history_texts.h"

namespace talvero {

OrgChatHistoryViewModel::OrgChatHistoryViewModel(OrgRepository repository, OrgHistoryEnvironment environment)
    : repository_(repository), env_(std::move(environment)) {}

OrgChatHistoryViewModel::~OrgChatHistoryViewModel() { dispose(); }

Task<void> OrgChatHistoryViewModel::load(bool more) {
  if (!mounted()) co_return;
  const Ticket ticket = beginLoad();
  newestLoad_ = ticket.sequence();
  const OrgHistoryRequest request = paging_.request(more, searchText_);
  load_.loading = true;
  load_.error.reset();
  notify();
  // The failure is kept until after the ticket check, so an outdated load shows no error.
  std::exception_ptr failure;
  OrgChatHistoryResult result;
  try {
    result = co_await repository_.fetchOrgHistory(request.after, request.memberId, request.q);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // If a second load starts while the first is waiting, the first one's answer is dropped here and
  // loading stays true until the second ends.
  if (!ticket.alive() || ticket.sequence() != newestLoad_ || !ticket.apply()) co_return;
  load_.loading = false;
  if (!failure) {
    load_.error.reset();
    paging_.take(request, std::move(result));
    notify();
    co_return;
  }
  std::string text = failureText(failure, history_texts::kLoadFailed);
  if (!more) {
    load_.error = std::move(text);
    notify();
    co_return;
  }
  notify();
  if (env_.showSnack) env_.showSnack(text);
}

Task<void> OrgChatHistoryViewModel::toggleMember(std::string memberId) {
  paging_.toggleMember(memberId);
  co_await load(false);
}

Task<void> OrgChatHistoryViewModel::openOrgChat(OrgChatEntry entry) {
  const auto target = orgChatTarget(entry);
  if (!target || !env_.openInApp) co_return;
  auto action = beginAction();
  if (!action) co_return;
  try {
    co_await env_.openInApp(*target);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The browser call reports its own failures.
  }
}

}  // namespace talvero
