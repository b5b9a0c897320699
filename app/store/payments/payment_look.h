// What a payment card shows: the method's label and the status pill.
#pragma once

#include <string>
#include <string_view>

#include "app/ui/theme/tone.h"
#include "app/store/invoices/invoice_look.h"

namespace talvero {

// "کیف پول", "درگاه", "دستی", else the method text itself.
std::string paymentMethodLabel(std::string_view method);
// success and failed; any other status is shown as it is, neutral.
StatusLabel paymentStatusLabel(std::string_view status);

}  // namespace talvero
