/*
 * Maps a payment's method and status to display text; values it does not know pass through.
 */
#include "app/store/payments/payment_look.h"

#include "app/store/payments/payments_texts.h"

namespace talvero {

namespace t = payments_text;

std::string paymentMethodLabel(std::string_view method) {
  if (method == "wallet") return t::kWallet;
  if (method == "gateway") return t::kGateway;
  if (method == "manual") return t::kManual;
  return std::string(method);
}

// Unlike an invoice's, an unknown status keeps its text: "pending" shows as "pending" in the
// neutral tone.
StatusLabel paymentStatusLabel(PaymentStatus status) {
  if (status == "success") return {t::kSuccess, Tone::success};
  if (status == "failed") return {t::kFailed, Tone::danger};
  return {std::string(status), Tone::neutral};
}

}  // namespace talvero
