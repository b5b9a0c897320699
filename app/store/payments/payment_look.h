// What a payment card shows: the method's label and the status pill.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/theme/tone.h"
#include "app/store/invoices/invoice_look.h"

namespace talvero {

// "کیف پول", "درگاه", "دستی", else the method text itself.
std::string paymentMethodLabel(std::string_view method);
// A payment's status as the panel sends it: "success" (also for none),
// "failed", or another text.
using PaymentStatus = std::string_view;

// success and failed; any other status is shown as it is, neutral.
StatusLabel paymentStatusLabel(PaymentStatus status);

}  // namespace talvero
