// The "پرداخت‌ها" page: the account's payment transactions, one card each,
// inside a PageFrame (its own app bar when pushed).
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/core/api/api_client.h"
#include "app/ui/kit/layout.h"
#include "app/store/invoices/history_list_view.h"
#include "app/store/payments/payments_view_model.h"

namespace talvero {

// A payment: name, method, status pill, amount, date and the tracking code
// when there is one.
Gtk::Widget* makePaymentCard(const Payment& payment);
// The tracking code: selectable, left to right at the left edge.
Gtk::Widget* makeTrackingCodeRow(const std::string& ref);

class PaymentsPage : public Gtk::Box {
 public:
  explicit PaymentsPage(ApiClient& api);
  ~PaymentsPage() override;

  PaymentsViewModel& model() { return *vm_; }
  HistoryListView<Payment>& view() { return *view_; }
  PageFrame& frame() { return *frame_; }

 private:
  std::unique_ptr<PaymentsViewModel> vm_;
  HistoryListView<Payment>* view_ = nullptr;
  PageFrame* frame_ = nullptr;
};

}  // namespace talvero
