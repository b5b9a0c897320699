/*
 * Builds the parts of one history card, shared by the invoice and payment pages: a head, an amount
 * and date row, and the card that stacks them. The boxes, pill and card are managed widgets, so
 * the container that takes one also deletes it.
 */
#include "app/store/invoices/history_list_view.h"

#include "app/core/format/persian_format.h"
#include "app/store/invoices/invoice_look.h"
#include "app/store/invoices/invoices_texts.h"

namespace talvero {

Gtk::Widget* makeHistoryCardHead(const std::string& name, const std::string& caption, bool captionLtr,
                                 const std::string& pillText, Tone pillTone) {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  titles->pack_start(*makeText(name, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  auto* second = makeText(caption, textStyle(TextRole::small).in(ColorRole::subtleText).oneLine());
  if (captionLtr) {
    // GTK mirrors START and xalign 0 in a right-to-left widget, so the direction has to be set as
    // well for both to mean the left edge.
    second->set_direction(Gtk::TEXT_DIR_LTR);
    second->set_halign(Gtk::ALIGN_START);
    second->set_xalign(0.0f);
  }
  titles->pack_start(*second, false, false);
  head->pack_start(*titles, true, true);
  auto* pill = Gtk::make_managed<Pill>(pillText, pillTone, true);
  // Keeps the pill at its own height beside the name; the default fill would stretch it over both
  // text lines.
  pill->set_valign(Gtk::ALIGN_START);
  head->pack_start(*pill, false, false);
  return head;
}

Gtk::Widget* makeAmountDateRow(std::int64_t amount, const std::optional<DateTime>& date) {
  namespace t = invoices_text;
  auto* value = makeText(formatToman(amount), textStyle(TextRole::amount).in(ColorRole::text).ellipsized());
  auto* when = makeText(listDateText(date), textStyle(TextRole::subtitle).in(ColorRole::text).ellipsized());
  return makeMetaRow({MetaItem{icons::purchaseTotal, t::kAmount, value}, MetaItem{icons::joinedDate, t::kDate, when}});
}

Gtk::Widget* makeHistoryCard(const std::vector<Gtk::Widget*>& rows) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  for (Gtk::Widget* row : rows) column->pack_start(*row, false, false);
  PanelCardParams params;
  params.radius = 20;
  return Gtk::make_managed<PanelCard>(*column, params);
}

}  // namespace talvero
