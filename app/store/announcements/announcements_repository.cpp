#include "app/store/announcements/announcements_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

Task<AnnouncementFeed> AnnouncementsRepository::fetchAnnouncements() {
  Json body = co_await api_->apiGet("/announcements");
  co_return parseAnnouncementFeed(body);
}

Task<std::int64_t> AnnouncementsRepository::postAnnouncementsRead() {
  Json body = co_await api_->apiPost("/announcements/read");
  json_read::requireObject(body, "announcements/read");
  co_return json_read::integer(body, "marked", 0);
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
  if (!token.alive() || seq <= readAfter_ || seq < applied_) co_return;
  applied_ = seq;
  count_.setValue(unread);
}

void UnreadAnnouncements::markRead() {
  readAfter_ = issued_;
  count_.setValue(0);
}

}  // namespace talvero
