/*
 * Fetches the announcement feed, reports it read, and keeps late answers from overwriting the
 * shell's unread count. A refresh takes its number from issued_ before it suspends, and that
 * number later decides whether its answer still counts.
 */
#include "app/store/announcements/announcements_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace {

std::int64_t markedAnswer(const Json& body) {
  json_read::requireObject(body, "announcements/read");
  return json_read::integer(body, "marked", 0);
}

}  // namespace

Task<AnnouncementFeed> AnnouncementsRepository::fetchAnnouncements() {
  ApiClient::Parser<AnnouncementFeed> parse = parseAnnouncementFeed;
  co_return co_await api_->apiGetParsed("/announcements", {}, std::move(parse));
}

Task<std::int64_t> AnnouncementsRepository::postAnnouncementsRead() {
  ApiClient::Parser<std::int64_t> parse = markedAnswer;
  co_return co_await api_->apiPostParsed("/announcements/read", std::nullopt, std::move(parse));
}

Task<void> UnreadAnnouncements::refresh() {
  auto token = lifetime_.token();
  const std::uint64_t seq = ++issued_;
  AnnouncementsRepository repository = repository_;
  std::int64_t unread = 0;
  try {
    unread = (co_await repository.fetchAnnouncements()).unread;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    co_return;
  }
  // With refreshes 1 and 2 running, markRead() sets readAfter_ to 2, so both answers are dropped
  // and refresh 3 can be taken. The token comes first because the members may be gone.
  if (!token.alive() || seq <= readAfter_ || seq < applied_) co_return;
  applied_ = seq;
  count_.setValue(unread);
}

void UnreadAnnouncements::markRead() {
  readAfter_ = issued_;
  count_.setValue(0);
}

}  // namespace talvero
