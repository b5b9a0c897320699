// The "اشتراک من" page (section 0 of the panel shell) and its cards, over
// MySubscriptionsViewModel.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/services/subscriptions/my_subscriptions_view_model.h"

namespace talvero {

// What the renewal flow shows (loading dialog, payment-method sheet, info
// dialog), built by the shell for the page that carries the flow.
using PurchaseFlowUiFactory = std::function<PurchaseFlowUi(Gtk::Widget& page)>;

// Days left of an active subscription: the end date or the holder, the days
// in bold, and a 6 px bar.
class CreditBar : public Gtk::Box {
 public:
  explicit CreditBar(const Subscription& subscription);
  double fraction() const { return fraction_; }

 private:
  bool drawBar(const Cairo::RefPtr<Cairo::Context>& cr);
  Gtk::DrawingArea bar_;
  double fraction_;
  bool near_;
};

class SubscriptionCard : public Gtk::Box {
 public:
  SubscriptionCard(const Subscription& subscription, std::optional<int> ordinal, std::function<void()> onOpen,
                   std::function<void()> onRenew);
  const Subscription& subscription() const { return subscription_; }

 private:
  Subscription subscription_;
};

// A tappable brand card over the subscriptions: icon, title and an action chip.
class InboxBanner : public PanelCard {
 public:
  InboxBanner(IconCode icon, const Glib::ustring& title, const Glib::ustring& actionLabel, std::function<void()> onTap);
};

// The last tile of the grid: buy a (first or another) subscription.
class BuySubscriptionCard : public PanelCard {
 public:
  BuySubscriptionCard(bool hasAny, std::function<void()> onShowProducts);
};

class MySubscriptionsPage : public Gtk::Box {
 public:
  // The shell's callbacks open sections 1 (products), 4 (gifts) and 5
  // (organisation). purchaseUi: the renewal flow's sheets and dialogs
  // (without it the flow shows nothing and a renewal ends at the method
  // choice); hub opens a subscription; notifiers: the run's.
  MySubscriptionsPage(ApiClient& api, OpenServiceHub& hub, AppNotifiers& notifiers,
                      std::function<void()> onShowProducts, std::function<void()> onShowGifts,
                      std::function<void()> onShowOrganisation, PurchaseFlowUiFactory purchaseUi = {});
  ~MySubscriptionsPage() override;

  MySubscriptionsViewModel& model() { return *vm_; }
  PageFrame& frame() { return *frame_; }
  // The list on show (the error list or the content list), or null while loading.
  PageList* list();
  // The cards built (those near the view).
  std::vector<SubscriptionCard*> cards();
  LazyColumn& grid() { return *grid_; }

 private:
  void update();
  void updateBanners();
  Task<void> reload() { return vm_->loadMySubscriptions(); }

  AppNotifiers& notifiers_;
  std::function<void()> onShowProducts_, onShowGifts_, onShowOrganisation_;
  std::unique_ptr<MySubscriptionsViewModel> vm_;
  std::optional<MySubscriptionsViewModel::Shown> rendered_;
  ScopedListener listening_;
  ScopedListener inbox_;
  PageFrame* frame_ = nullptr;
  Gtk::Stack stack_;
  PageList* errorList_ = nullptr;
  PageList* contentList_ = nullptr;
  Gtk::Box errorSlot_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box bannerSlot_{Gtk::ORIENTATION_VERTICAL, 14};
  Gtk::Box gridSlot_{Gtk::ORIENTATION_VERTICAL};
  LazyColumn* grid_ = nullptr;
  Gtk::Box noteSlot_{Gtk::ORIENTATION_VERTICAL};
};

}  // namespace talvero
