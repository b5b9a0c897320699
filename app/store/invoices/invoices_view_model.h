// The invoices list without widgets: the user's orders.
#pragma once

#include "app/core/records/purchase.h"
#include "app/store/invoices/history_list_model.h"
#include "app/store/purchase/purchases_repository.h"

namespace talvero {

class InvoicesViewModel : public HistoryListModel<Purchase> {
 public:
  // The orders come from the store's own reader of /purchases/me.
  explicit InvoicesViewModel(PurchasesRepository repository);
  // The user's orders (GET /purchases/me without an id): load under its name.
  Task<void> loadInvoices() { return load(); }
};

}  // namespace talvero
