// Panel calls of the announcements, and the shell's unread count.
#pragma once

#include <cstdint>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/store/announcements/announcements_records.h"

namespace talvero {

// Stateless; the page and the shell each make their own over the client they are given.
class AnnouncementsRepository {
 public:
  explicit AnnouncementsRepository(ApiClient& api) : api_(&api) {}

  // GET /announcements. ApiError passes through; a body of the wrong shape
  // fails with TypeError.
  Task<AnnouncementFeed> fetchAnnouncements();
  // POST /announcements/read without a body: how many the panel marked read
  // ("marked", 0 when absent). The answer must be an object (TypeError).
  Task<std::int64_t> postAnnouncementsRead();

 private:
  ApiClient* api_;
};

// The shell's count of unread announcements (its badges and the title bar).
//
// A count fetched before the announcements were marked read can arrive after
// the page reported them read: markRead() drops every answer to a refresh
// started before it, so the badge never comes back. Of overlapping refreshes,
// an older answer never replaces a newer one.
class UnreadAnnouncements {
 public:
  explicit UnreadAnnouncements(AnnouncementsRepository repository)
      : repository_(repository) {}
  ~UnreadAnnouncements() { lifetime_.end(); }
  UnreadAnnouncements(const UnreadAnnouncements&) = delete;
  UnreadAnnouncements& operator=(const UnreadAnnouncements&) = delete;

  // 0 at start; listeners hear every change.
  ValueNotifier<std::int64_t>& count() { return count_; }

  // Fetches the feed and takes its unread count. Never fails: every failure
  // keeps the count as it was. Safe to leave running when this object goes.
  Task<void> refresh();

  // The announcements page's onRead: the count drops to 0.
  void markRead();

 private:
  AnnouncementsRepository repository_;
  ValueNotifier<std::int64_t> count_{0};
  std::uint64_t issued_ = 0;     // refreshes started
  std::uint64_t applied_ = 0;    // the newest refresh whose answer was taken
  std::uint64_t readAfter_ = 0;  // refreshes up to this one started before the last markRead
  Lifetime lifetime_;
};

}  // namespace talvero
