// The state and actions of the announcements page, without widgets.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"
#include "app/store/announcements/announcements_repository.h"

namespace talvero {

class AnnouncementsViewModel : public ScreenModel {
 public:
  // onRead runs after the panel marked the unread announcements read (the
  // shell clears its badge).
  AnnouncementsViewModel(AnnouncementsRepository repository, std::function<void()> onRead);
  ~AnnouncementsViewModel() override;

  const std::vector<Announcement>& items() const { return items_; }
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  // Unread at the last successful load: marked new until the next one.
  bool isNew(const Announcement& item) const { return unreadIds_.contains(item.id); }
  const std::set<std::string>& unreadIds() const { return unreadIds_; }

  // The start of the screen, pull to refresh and retry. An answer older
  // than the last one applied is dropped. When the feed holds unread
  // items, the read request starts without being waited for.
  Task<void> loadAnnouncements();

 private:
  AnnouncementsRepository repository_;
  std::function<void()> onRead_;
  std::vector<Announcement> items_;
  LoadState load_;
  std::set<std::string> unreadIds_;
};

// Marks everything read on the panel and then calls onRead; does nothing
// without unread ids. Every failure, the callback's included, is ignored.
Task<void> markAnnouncementsRead(AnnouncementsRepository repository, std::set<std::string> unreadIds,
                                 std::function<void()> onRead);

}  // namespace talvero
