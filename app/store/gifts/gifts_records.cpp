/*
 * Turns the JSON of the gifts answer into plain records and derives from them the pending gifts,
 * the history and the plan to select. parseGiftsOverview is the entry point: it runs parseGiftPlan
 * and parseGift over the lists, and giftStatusOf reduces each status text to an enum that the
 * later filters test. The helpers after it only read what they are given and keep no state between
 * calls.
 */
#include "app/store/gifts/gifts_records.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

std::optional<DateTime> parseLocalDate(const nlohmann::json* value) {
  // The pointer is tested first, so a missing value is never dereferenced; a JSON null ends here
  // too instead of being read as text.
  if (value == nullptr || value->is_null()) return std::nullopt;
  return parseIsoDateTime(jr::textOf(*value));
}

// The match is exact and case-sensitive: "Sent" or an empty text counts as closed.
GiftStatus giftStatusOf(std::string_view text) {
  if (text == "sent") return GiftStatus::sent;
  if (text == "claimed") return GiftStatus::claimed;
  return GiftStatus::closed;
}

const char* panelText(GiftAction action) {
  switch (action) {
    case GiftAction::buy: return "buy";
    case GiftAction::cancel: return "cancel";
    case GiftAction::claim: return "claim";
  }
  return "";
}

const char* panelText(GiftClaimMode mode) {
  switch (mode) {
    case GiftClaimMode::newSubscription: return "new";
    case GiftClaimMode::extend: return "extend";
  }
  return "";
}

GiftPlan parseGiftPlan(const nlohmann::json& json) {
  jr::requireObject(json, "plan");
  GiftPlan plan;
  plan.id = jr::textOr(json, "id", "");
  plan.productName = jr::textOr(json, "productName", "");
  plan.type = jr::textOr(json, "type", "");
  plan.icon = jr::optionalText(json, "icon");
  plan.price = jr::integer(json, "price", 0);
  plan.durationDays = jr::integer(json, "durationDays", 0);
  plan.preorder = jr::isTrue(json, "preorder");
  return plan;
}

Gift parseGift(const nlohmann::json& json) {
  jr::requireObject(json, "gift");
  Gift gift;
  gift.id = jr::textOr(json, "id", "");
  gift.productName = jr::textOr(json, "productName", "");
  gift.type = jr::textOr(json, "type", "");
  gift.phone = jr::textOr(json, "phone", "");
  gift.fromName = jr::textOr(json, "fromName", "");
  // A gift without a status passes "" on and becomes closed, so it is neither pending nor in the
  // claimed history.
  gift.status = giftStatusOf(jr::textOr(json, "status", ""));
  gift.icon = jr::optionalText(json, "icon");
  gift.durationDays = jr::integer(json, "durationDays", 0);
  gift.amount = jr::integer(json, "amount", 0);
  // An absent message stays none, while one of blanks only becomes "", so a reader must test for
  // both.
  if (auto message = jr::optionalText(json, "message")) gift.message = jr::trim(*message);
  gift.closeReason = jr::optionalText(json, "closeReason");
  gift.sentAt = jr::date(json, "sentAt");
  gift.claimBy = jr::date(json, "claimBy");
  gift.claimedAt = jr::date(json, "claimedAt");
  gift.canExtend = jr::isTrue(json, "canExtend");
  return gift;
}

GiftsOverview parseGiftsOverview(const nlohmann::json& json) {
  jr::requireObject(json, "gifts");
  GiftsOverview overview;
  overview.wallet = jr::integer(json, "wallet", 0);
  overview.myName = jr::textOr(json, "myName", "");
  overview.plans = jr::list(json, "plans", parseGiftPlan);
  overview.received = jr::list(json, "received", parseGift);
  overview.sent = jr::list(json, "sent", parseGift);
  return overview;
}

// The pointer leads into plans and dangles once that vector changes or the overview is gone. With
// duplicate ids the first plan wins.
const GiftPlan* GiftsOverview::planById(std::string_view id) const {
  for (const auto& plan : plans) {
    if (plan.id == id) return &plan;
  }
  return nullptr;
}

const Gift* GiftsOverview::sentGiftById(std::string_view id) const {
  for (const auto& gift : sent) {
    if (gift.id == id) return &gift;
  }
  return nullptr;
}

std::vector<Gift> pendingReceivedGifts(const GiftsOverview& overview) {
  std::vector<Gift> pending;
  for (const auto& gift : overview.received) {
    if (gift.status == GiftStatus::sent) pending.push_back(gift);
  }
  return pending;
}

// Sent gifts are copied whatever their status, received ones only when claimed. Two sent gifts
// plus one received gift of each status give 2 sent and 1 claimed.
GiftHistory giftHistory(const GiftsOverview& overview) {
  GiftHistory history;
  history.sent = overview.sent;
  for (const auto& gift : overview.received) {
    if (gift.status == GiftStatus::claimed) history.claimed.push_back(gift);
  }
  return history;
}

// With plans a and b, a selection of b stays b, while c or no selection gives a.
std::optional<std::string> followSelectedPlan(const GiftsOverview& overview,
                                              const std::optional<std::string>& selectedPlanId) {
  if (selectedPlanId && overview.planById(*selectedPlanId)) return selectedPlanId;
  if (overview.plans.empty()) return std::nullopt;
  return overview.plans.front().id;
}

int countPhoneDigits(std::string_view text) {
  int digits = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // char may be signed, and then a byte such as 0xD9 would be negative and never equal the lead
    // bytes tested below.
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 >= '0' && b0 <= '9') {
      ++digits;
      continue;
    }
    // U+0660..U+0669 are D9 A0..D9 A9; U+06F0..U+06F9 are DB B0..DB B9.
    if (i + 1 < text.size() && (b0 == 0xD9 || b0 == 0xDB)) {
      const auto b1 = static_cast<unsigned char>(text[i + 1]);
      if ((b0 == 0xD9 && b1 >= 0xA0 && b1 <= 0xA9) || (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9)) {
        ++digits;
        // Steps over the second byte of a matched pair. Without a match the next byte is judged on
        // its own, so 0xDB followed by '5' still counts the 5.
        ++i;
      }
    }
  }
  return digits;
}

}  // namespace talvero
