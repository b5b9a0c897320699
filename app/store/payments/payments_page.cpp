/*
 * Shows the account's payments by giving the shared history list view a model and a card builder,
 * then setting that view inside a PageFrame. The view loads by itself when built, so the model has
 * to exist before it.
 */
#include "app/store/payments/payments_page.h"

#include "app/store/payments/payment_look.h"
#include "app/store/payments/payments_texts.h"

namespace talvero {

namespace t = payments_text;

Gtk::Widget* makeTrackingCodeRow(const std::string& ref) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  auto* icon = Gtk::make_managed<Icon>(icons::purchaseCount, 15, ColorRole::subtleText);
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, false, false);
  row->pack_start(*makeText(t::kTrackingCode, textStyle(TextRole::small).in(ColorRole::subtleText).oneLine()), false,
                  false);
  auto* code = makeText(ref, textStyle(TextRole::trackingCode).in(ColorRole::mutedText).ellipsized());
  code->set_selectable(true);
  // The code keeps its left-to-right order in a right-to-left interface, and xalign 0 then means
  // the left edge.
  code->set_direction(Gtk::TEXT_DIR_LTR);
  code->set_xalign(0.0f);
  row->pack_start(*code, true, true);
  return row;
}

Gtk::Widget* makePaymentCard(const Payment& payment) {
  const StatusLabel status = paymentStatusLabel(payment.status);
  std::vector<Gtk::Widget*> rows{
      makeHistoryCardHead(payment.productName, paymentMethodLabel(payment.method), false, status.label, status.tone),
      makeAmountDateRow(payment.amount, payment.createdAt)};
  // A payment without a code gets a card of two rows, with no empty third one.
  if (payment.ref) rows.push_back(makeTrackingCodeRow(*payment.ref));
  return makeHistoryCard(rows);
}

PaymentsPage::PaymentsPage(ApiClient& api) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  vm_ = std::make_unique<PaymentsViewModel>(PaymentsRepository(api));
  view_ = Gtk::make_managed<HistoryListView<Payment>>(
      *vm_, HistoryListTexts{t::kTitle, t::kSubtitle, icons::payments, t::kEmptyTitle, t::kEmptyMessage},
      makePaymentCard);
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, *view_);
  pack_start(*frame_, true, true);
  show_all_children();
}

// Ends the model's work before the members and child widgets are destroyed.
PaymentsPage::~PaymentsPage() { vm_->dispose(); }

}  // namespace talvero
