// The payments list without widgets: the account's transactions.
#pragma once

#include "app/store/invoices/history_list_model.h"
#include "app/store/payments/payments_repository.h"

namespace talvero {

class PaymentsViewModel : public HistoryListModel<Payment> {
 public:
  explicit PaymentsViewModel(PaymentsRepository repository);
  // The account's payments (GET /payments): load under its name.
  Task<void> loadPayments() { return load(); }
};

}  // namespace talvero
