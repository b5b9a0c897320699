/*
 * Gives the shared history list its fetch; the lambda is mutable because its repository copy would
 * otherwise be const.
 */
#include "app/store/invoices/invoices_view_model.h"

#include "app/store/invoices/invoices_texts.h"

namespace talvero {

InvoicesViewModel::InvoicesViewModel(PurchasesRepository repository)
    : HistoryListModel<Purchase>([repository]() mutable { return repository.fetchPurchases(); },
                                 invoices_text::kLoadError) {}

}  // namespace talvero
