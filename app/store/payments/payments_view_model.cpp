/*
 * Plugs the payments fetch and its error text into the shared history list model, which does the
 * loading.
 */
#include "app/store/payments/payments_view_model.h"

#include "app/store/payments/payments_texts.h"

namespace talvero {

PaymentsViewModel::PaymentsViewModel(PaymentsRepository repository)
    : HistoryListModel<Payment>([repository]() mutable { return repository.fetchPayments(); },
                                payments_text::kLoadError) {}

}  // namespace talvero
