/*
 * Turns gift and plan records into the finished strings, pills and flags that cards, rows and
 * buttons show. The functions keep no state and read only the record they are given; an absent
 * date or message leaves its part out.
 */
#include "app/store/gifts/gift_look.h"

#include "app/core/format/persian_format.h"
#include "app/store/gifts/gifts_texts.h"

namespace talvero {

namespace t = gifts_text;

PendingGiftCard pendingGiftCard(const Gift& gift) {
  PendingGiftCard card;
  card.eyebrow = gift.fromName + t::kSentToYouSuffix;
  card.title = gift.productName + t::kTitleSeparator + toPersianDigits(gift.durationDays) + t::kDaySuffix;
  // An empty message counts as none; otherwise the card would show bare quotation marks.
  if (gift.message && !gift.message->empty()) card.text = "«" + *gift.message + "»";
  if (gift.claimBy) card.note = t::kClaimDeadlinePrefix + formatJalaliDate(*gift.claimBy);
  card.offersExtend = gift.canExtend;
  return card;
}

GiftHistoryRow sentGiftRow(const Gift& gift) {
  GiftHistoryRow row;
  row.title = gift.productName + t::kSentTo + gift.phone;
  std::string subtitle;
  // The separator is added with the date, so a gift without sentAt shows the amount alone.
  if (gift.sentAt) subtitle = formatJalaliDate(*gift.sentAt) + t::kTitleSeparator;
  row.subtitle = subtitle + formatToman(gift.amount);
  // closeReason counts only once the status is neither sent nor claimed; whatever is not expired
  // then reads as cancelled. Only a sent gift can be cancelled.
  if (gift.status == GiftStatus::sent) {
    row.pill = {gift.claimBy ? t::kPillWaitingUntil + formatJalaliDate(*gift.claimBy) : t::kPillWaiting,
                Tone::warning, true};
    row.cancellable = true;
  } else if (gift.status == GiftStatus::claimed) {
    row.pill = {t::kPillClaimed, Tone::success, true};
  } else if (gift.closeReason == kGiftCloseReasonExpired) {
    row.pill = {t::kPillExpired, Tone::neutral, false};
  } else {
    row.pill = {t::kPillCancelled, Tone::neutral, false};
  }
  return row;
}

GiftHistoryRow claimedGiftRow(const Gift& gift) {
  GiftHistoryRow row;
  row.title = gift.productName + t::kReceivedFrom + gift.fromName;
  if (gift.claimedAt) row.subtitle = formatJalaliDate(*gift.claimedAt);
  row.pill = {t::kPillReceived, Tone::info, false};
  return row;
}

std::string giftPlanLine(const GiftPlan& plan) {
  std::string line = formatDays(plan.durationDays) + t::kTitleSeparator + formatToman(plan.price);
  if (plan.preorder) line += t::kPreorderSuffix;
  return line;
}

std::string giftPayLabel(const GiftPlan* selected) {
  if (selected == nullptr) return t::kChoosePlan;
  return t::kPayPrefix + formatToman(selected->price);
}

}  // namespace talvero
