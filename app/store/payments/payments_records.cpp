/*
 * Reads one payment from JSON, filling absent fields with defaults.
 */
#include "app/store/payments/payments_records.h"

#include "app/core/records/json_read.h"
#include "app/store/payments/payments_texts.h"

namespace talvero {

namespace jr = json_read;

Payment parsePayment(const nlohmann::json& json) {
  jr::requireObject(json, "payment");
  Payment payment;
  payment.productName = jr::textOr(json, "productName", payments_text::kDefaultProductName);
  payment.amount = jr::integer(json, "amount", 0);
  // The field's own initial value serves as the fallback, so the default method and status are set
  // only in the struct.
  payment.method = jr::textOr(json, "method", payment.method);
  payment.status = jr::textOr(json, "status", payment.status);
  if (auto ref = jr::optionalText(json, "ref")) {
    // " A1 " is stored as "A1"; a blank text leaves ref unset, and the card then has no tracking
    // row.
    if (!jr::isBlank(*ref)) payment.ref = jr::trim(*ref);
  }
  payment.createdAt = jr::date(json, "createdAt");
  return payment;
}

}  // namespace talvero
