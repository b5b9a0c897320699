/*
 * Turns an order's raw id, status and date into what a card shows. Status texts are matched
 * exactly, so "Paid" with a capital ends as unknown.
 */
#include "app/store/invoices/invoice_look.h"

#include <glib.h>

#include "app/core/format/persian_format.h"
#include "app/store/invoices/invoices_texts.h"

namespace talvero {

namespace t = invoices_text;

namespace {
constexpr glong kInvoiceNumberLength = 8;
}  // namespace

std::string invoiceNumber(std::string_view orderId) {
  std::string bare;
  for (char c : orderId) {
    if (c != '-') bare += c;
  }
  // The limit counts code points but resize takes bytes; the pointer difference converts, so no
  // multi-byte character is split. "ab-12" has four left and stays whole, giving "#AB12".
  if (g_utf8_strlen(bare.c_str(), -1) > kInvoiceNumberLength) {
    const char* end = g_utf8_offset_to_pointer(bare.c_str(), kInvoiceNumberLength);
    bare.resize(static_cast<std::size_t>(end - bare.c_str()));
  }
  // GLib allocates this copy, so it must be freed after number has taken the text.
  gchar* upper = g_utf8_strup(bare.c_str(), -1);
  std::string number = std::string("#") + upper;
  g_free(upper);
  return number;
}

StatusLabel invoiceStatusLabel(std::string_view status) {
  if (status == "paid") return {t::kPaid, Tone::success};
  if (status == "pending") return {t::kPending, Tone::warning};
  if (status == "failed") return {t::kFailed, Tone::danger};
  if (status == "canceled") return {t::kCanceled, Tone::neutral};
  return {t::kUnknown, Tone::neutral};
}

std::string listDateText(const std::optional<DateTime>& date) {
  return date ? formatJalaliDate(*date) : std::string(t::kNoDate);
}

}  // namespace talvero
