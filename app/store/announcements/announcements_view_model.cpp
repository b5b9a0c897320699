/*
 * Loads the feed into the page's items and remembers which were unread, then reports them read in
 * a separate task. The unread ids are kept after that, so the new marks outlast the read request.
 */
#include "app/store/announcements/announcements_view_model.h"

#include "app/store/announcements/announcements_texts.h"

namespace talvero {

AnnouncementsViewModel::AnnouncementsViewModel(AnnouncementsRepository repository, std::function<void()> onRead)
    : repository_(repository), onRead_(std::move(onRead)) {}

AnnouncementsViewModel::~AnnouncementsViewModel() { dispose(); }

Task<void> AnnouncementsViewModel::loadAnnouncements() {
  // On a failure the items stay, hidden while the error shows.
  AnnouncementsRepository repository = repository_;
  bool taken = false;
  co_await runLoad(load_, false, repository.fetchAnnouncements(), announcements_text::kLoadFailed, [this, &taken](AnnouncementFeed feed) {
    items_ = std::move(feed.items);
    unreadIds_.clear();
    for (const auto& item : items_) {
      if (item.unread) unreadIds_.insert(item.id);
    }
    taken = true;
  });
  // taken stays false when runLoad hands over no feed, so nothing is marked read without one. The
  // task gets copies and uses no member of the model, so it can outlive it.
  if (taken) spawn(markAnnouncementsRead(repository_, unreadIds_, onRead_));
}

Task<void> markAnnouncementsRead(AnnouncementsRepository repository, std::set<std::string> unreadIds,
                                 std::function<void()> onRead) {
  if (unreadIds.empty()) co_return;
  try {
    co_await repository.postAnnouncementsRead();
    if (onRead) onRead();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // The badge keeps its count; the next load tries again.
  }
}

}  // namespace talvero
