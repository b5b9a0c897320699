// What an invoice card shows of an order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/records/date_time.h"
#include "app/ui/theme/tone.h"

namespace talvero {

// "#" and the id without dashes, upper-cased, cut to its first 8 characters
// (code points) when longer: "xy12-zw34-qq" gives "#XY12ZW34".
std::string invoiceNumber(std::string_view orderId);

struct StatusLabel {
  std::string label;
  Tone tone = Tone::neutral;
};

// paid, pending, failed, canceled; anything else (refunded too) is unknown.
StatusLabel invoiceStatusLabel(std::string_view status);

// The meta row's date: the local Jalali date, or "—" without one.
std::string listDateText(const std::optional<DateTime>& date);

}  // namespace talvero
