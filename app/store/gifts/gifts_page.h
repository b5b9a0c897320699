// The gifts page over GiftsViewModel: pending gifts, the give-a-gift form
// with its plan tiles, and the history.
#pragma once

#include <gtkmm.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/ui/kit/states.h"
#include "app/store/gifts/gifts_view_model.h"

namespace talvero {

// The purchase's method sheet: "wallet", "gateway", or none when dismissed.
// context is read only before the first wait.
Task<std::optional<std::string>> showGiftPaymentMethodSheet(const Gtk::Widget& context, std::int64_t price,
                                                           std::int64_t balance, std::string title);
// A one-line notice with one "باشه" button; nothing without a host.
void showGiftInfoDialog(const Gtk::Widget& context, const std::string& message);

// The "هدیه" page: its own app bar when pushed, the body alone inside an
// EmbeddedPageScope. Loads when built; follows changeCounter and
// inboxCounts; onResumed() is the container's hook for the return of the
// application to the foreground.
class GiftsPage : public Gtk::Box {
 public:
  // openLink: the run's link opener (the gateway page).
  GiftsPage(ApiClient& api, AppNotifiers& notifiers, LinkOpener openLink, GiftsFlowOptions options = GiftsFlowOptions());
  ~GiftsPage() override;

  void onResumed() { vm_->onResumed(); }

  GiftsViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  PageList& list() { return *list_; }
  Gtk::Entry& phoneField() { return phone_; }
  Gtk::Entry& fromNameField() { return fromName_; }
  Gtk::TextView& messageField() { return message_; }
  PanelButton& payButton() { return *pay_; }
  // The plan tiles, pending gift cards and history rows shown now, in order.
  const std::vector<Gtk::Widget*>& planTiles() const { return planTiles_; }
  // The pending cards and history rows built (those near the view).
  std::vector<Gtk::Widget*> pendingCards() const { return pendingGrid_->builtItems(); }
  std::vector<Gtk::Widget*> historyRows() const { return historyList_->builtItems(); }

  static constexpr int kPhoneMaxLength = 16;
  static constexpr int kFromNameMaxLength = 24;
  static constexpr int kMessageMaxLength = 200;

 private:
  void buildForm();
  void update();
  void updateForm();
  void showPendingPart(const GiftsOverview& overview);
  void showGivePart(const GiftsOverview* overview);
  void showHistoryPart(const GiftsOverview& overview);
  Gtk::Widget* planTile(const GiftPlan& plan, bool selected);
  Gtk::Widget* historyRow(const Gift& gift, bool sent);

  std::unique_ptr<GiftsViewModel> vm_;
  ScopedListener listening_;
  ScopedListener resumed_;  // the return to the foreground
  sigc::connection pendingUpdate_;
  PageFrame* frame_ = nullptr;
  PageList* list_ = nullptr;
  Loader loader_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 16};
  // The parts of the body, top to bottom: the error, the pending gifts, the
  // give-a-gift part and the history.
  Gtk::Box statusSlot_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box pendingSlot_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box giveSlot_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box historySlot_{Gtk::ORIENTATION_VERTICAL, 16};
  Gtk::Box* giveTiles_ = nullptr;  // the plan tiles beside the form
  std::vector<Gtk::Widget*> planTiles_;
  LazyColumn* pendingGrid_ = nullptr;
  Gtk::Box historyHead_{Gtk::ORIENTATION_VERTICAL};
  LazyColumn* historyList_ = nullptr;
  // Heights of a card and a row before one is measured.
  static constexpr int kPendingEstimate = 260;
  static constexpr int kHistoryEstimate = 110;

  // The form outlives every rebuild of the slot: it keeps what is typed.
  std::unique_ptr<PanelCard> formCard_;
  Gtk::Entry phone_, fromName_;
  Gtk::TextView message_;
  Gtk::Box formNotice_{Gtk::ORIENTATION_VERTICAL};
  std::optional<std::string> shownFormError_;
  PanelButton* pay_ = nullptr;
  bool syncing_ = false;
};

}  // namespace talvero
