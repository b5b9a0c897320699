// What the gift cards, rows and tiles say, from the records.
#pragma once

#include <optional>
#include <string>

#include "app/ui/theme/tone.h"
#include "app/store/gifts/gifts_records.h"

namespace talvero {

// A received gift waiting for activation.
struct PendingGiftCard {
  std::string eyebrow;
  std::string title;
  std::optional<std::string> text;  // the message in «», when there is one
  std::optional<std::string> note;  // the activation deadline, when known
  bool offersExtend = false;
};
PendingGiftCard pendingGiftCard(const Gift& gift);

struct GiftPill {
  std::string text;
  Tone tone = Tone::neutral;
  bool dot = false;
};

// A row of the history.
struct GiftHistoryRow {
  std::string title;
  std::optional<std::string> subtitle;
  GiftPill pill;
  bool cancellable = false;  // the "لغو" button
};
GiftHistoryRow sentGiftRow(const Gift& gift);
GiftHistoryRow claimedGiftRow(const Gift& gift);

// The plan tile's line: days · price, and " · پیش‌خرید" for a pre-order.
std::string giftPlanLine(const GiftPlan& plan);
// The pay button: "انتخاب سرویس" without a plan, else "پرداخت " and the price.
std::string giftPayLabel(const GiftPlan* selected);

}  // namespace talvero
