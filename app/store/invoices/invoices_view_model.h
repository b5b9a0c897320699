// The invoices list without widgets: the user's orders.
#pragma once

#include "app/core/records/purchase.h"
#include "app/store/invoices/history_list_model.h"
#include "app/store/invoices/invoices_repository.h"

namespace talvero {

class InvoicesViewModel : public HistoryListModel<Purchase> {
 public:
  explicit InvoicesViewModel(InvoicesRepository repository = InvoicesRepository());
};

}  // namespace talvero
