// The "فاکتورها" page: the user's orders, one card each. It has no app bar
// of its own; pushed on phone it goes inside the shell's titled page.
#pragma once

#include <gtkmm.h>

#include <memory>

#include "app/core/api/api_client.h"
#include "app/store/invoices/history_list_view.h"
#include "app/store/invoices/invoices_view_model.h"

namespace talvero {

// An order: name, number, status pill, amount and date.
Gtk::Widget* makeInvoiceCard(const Purchase& purchase);

class InvoicesPage : public Gtk::Box {
 public:
  explicit InvoicesPage(ApiClient& api);
  ~InvoicesPage() override;

  InvoicesViewModel& model() { return *vm_; }
  HistoryListView<Purchase>& view() { return *view_; }

 private:
  std::unique_ptr<InvoicesViewModel> vm_;
  HistoryListView<Purchase>* view_ = nullptr;
};

}  // namespace talvero
