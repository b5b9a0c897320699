/*
 * Joins the orders' model to the shared history list view and maps each Purchase to a card.
 */
#include "app/store/invoices/invoices_page.h"

#include "app/store/invoices/invoice_look.h"
#include "app/store/invoices/invoices_texts.h"

namespace talvero {

Gtk::Widget* makeInvoiceCard(const Purchase& purchase) {
  const StatusLabel status = invoiceStatusLabel(purchase.status);
  return makeHistoryCard({makeHistoryCardHead(purchase.productName, invoiceNumber(purchase.id), true, status.label,
                                              status.tone),
                          makeAmountDateRow(purchase.amount, purchase.createdAt)});
}

InvoicesPage::InvoicesPage(ApiClient& api) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  using namespace invoices_text;
  // The model comes first: the view keeps a reference to it and starts the load in its own
  // constructor, so building the page already sends the request.
  vm_ = std::make_unique<InvoicesViewModel>(PurchasesRepository(api));
  view_ = Gtk::make_managed<HistoryListView<Purchase>>(
      *vm_, HistoryListTexts{kTitle, kSubtitle, icons::invoices, kEmptyTitle, kEmptyMessage}, makeInvoiceCard);
  pack_start(*view_, true, true);
  show_all_children();
}

// The model's own destructor calls dispose once more, so a second call must do no harm.
InvoicesPage::~InvoicesPage() { vm_->dispose(); }

}  // namespace talvero
