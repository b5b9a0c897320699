#include "app/org/history/history_view_model.h"

namespace talvero {

OrgChatHistoryViewModel::OrgChatHistoryViewModel(OrgRepository repository, OrgHistoryEnvironment environment)
    : repository_(repository), env_(std::move(environment)) {}

OrgChatHistoryViewModel::~OrgChatHistoryViewModel() { dispose(); }

Task<void> OrgChatHistoryViewModel::load(bool more) {
  if (!mounted()) co_return;
  const LifetimeToken life = this->life();
  const OrgHistoryRequest request = paging_.begin(more, searchText_);
  notify();
  const bool applied = co_await finishOrgHistoryLoad(repository_, paging_, request, life);
  if (!life.alive() || !applied) co_return;
  notify();
  if (paging_.moreFailure() && env_.showSnack) env_.showSnack(*paging_.moreFailure());
}

Task<void> OrgChatHistoryViewModel::toggleMember(std::string memberId) {
  paging_.toggleMember(memberId);
  co_await load(false);
}

Task<void> OrgChatHistoryViewModel::openChat(OrgChatEntry entry) {
  const auto target = orgChatTarget(entry);
  if (!target || opening_ || !mounted() || !env_.openInApp) co_return;
  const LifetimeToken life = this->life();
  opening_ = true;
  notify();
  try {
    co_await env_.openInApp(*target);
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The browser call reports its own failures.
  }
  if (!life.alive()) co_return;
  opening_ = false;
  notify();
}

}  // namespace talvero
