// The announcements page and its card, over AnnouncementsViewModel.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/store/announcements/announcement_look.h"
#include "app/store/announcements/announcements_view_model.h"

namespace talvero {

// A card with the kind's icon and border, and an accent strip along the
// start edge while the announcement is new.
class AnnouncementCard : public Gtk::Box {
 public:
  AnnouncementCard(const Announcement& announcement, bool isNew);
  bool isNew() const { return isNew_; }
  const AnnouncementLook& look() const { return look_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  AnnouncementLook look_;
  bool isNew_;
};

// The "اطلاعیه‌ها" page: its own app bar when pushed, the body alone inside
// an EmbeddedPageScope. Loads when built; pull to refresh and retry load
// again.
class AnnouncementsPage : public Gtk::Box {
 public:
  // onRead: the panel marked the unread announcements read.
  AnnouncementsPage(ApiClient& api, std::function<void()> onRead);
  ~AnnouncementsPage() override;

  AnnouncementsViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  PageList& list() { return *list_; }
  // The cards built (those near the view).
  std::vector<AnnouncementCard*> cards();

 private:
  void update();

  std::unique_ptr<AnnouncementsViewModel> vm_;
  ScopedListener listening_;
  PageFrame* frame_ = nullptr;
  PageList* list_ = nullptr;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 12};
  LazyColumn* cards_ = nullptr;
  // Between cards, and a card's height before one is measured.
  static constexpr int kCardSpacing = 12;
  static constexpr int kCardEstimate = 120;
};

}  // namespace talvero
