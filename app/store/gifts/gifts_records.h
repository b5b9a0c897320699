// The gift records: GET /gifts, its plans and the sent and received gifts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

// A date-time from any JSON value: none for a missing or null value or a text
// that does not parse as ISO 8601; a text without a zone is local time.
std::optional<DateTime> parseLocalDate(const nlohmann::json* value);

// A subscription that can be given.
struct GiftPlan {
  std::string id;
  std::string productName;
  std::string type;
  std::optional<std::string> icon;
  std::int64_t price = 0;  // toman
  std::int64_t durationDays = 0;
  bool preorder = false;
};

// The statuses the screens tell apart.
enum class GiftStatus {
  sent,     // "sent": paid, waiting for the recipient
  claimed,  // "claimed": activated
  closed,   // any other value: the money went back to the sender
};
GiftStatus giftStatusOf(std::string_view text);

// The "action" values of POST /gifts.
enum class GiftAction { buy, cancel, claim };
// The "mode" values of a claim: "new" and "extend".
enum class GiftClaimMode { newSubscription, extend };
// Each value as the panel writes it.
const char* panelText(GiftAction action);
const char* panelText(GiftClaimMode mode);

// The closeReason of a gift the recipient did not activate in time.
inline constexpr const char* kGiftCloseReasonExpired = "expired";

struct Gift {
  std::string id;
  std::string productName;
  std::string type;
  std::string phone;     // the recipient's mobile number
  std::string fromName;  // the sender's name as written on the gift
  GiftStatus status = GiftStatus::closed;
  std::optional<std::string> icon;
  std::int64_t durationDays = 0;
  std::int64_t amount = 0;  // toman, the price paid
  std::optional<std::string> message;  // trimmed; all blanks give ""
  std::optional<std::string> closeReason;
  std::optional<DateTime> sentAt;
  std::optional<DateTime> claimBy;  // the last day the recipient may activate it
  std::optional<DateTime> claimedAt;
  bool canExtend = false;  // the days can go onto a current subscription

  // sent or claimed: the money reached the gift.
  bool isPaid() const { return status == GiftStatus::sent || status == GiftStatus::claimed; }
};

struct GiftsOverview {
  std::int64_t wallet = 0;  // toman
  std::string myName;
  std::vector<GiftPlan> plans;
  std::vector<Gift> received;  // sent to this user
  std::vector<Gift> sent;      // sent by this user

  const GiftPlan* planById(std::string_view id) const;
  const Gift* sentGiftById(std::string_view id) const;
};

// Each throws TypeError when a present key holds a value of the wrong kind.
GiftPlan parseGiftPlan(const nlohmann::json& json);
Gift parseGift(const nlohmann::json& json);
GiftsOverview parseGiftsOverview(const nlohmann::json& json);

// The received gifts waiting for activation (status "sent"), in order.
std::vector<Gift> pendingReceivedGifts(const GiftsOverview& overview);
// The history: every sent gift, then the received gifts of status "claimed".
struct GiftHistory {
  std::vector<Gift> sent;
  std::vector<Gift> claimed;
  bool empty() const { return sent.empty() && claimed.empty(); }
};
GiftHistory giftHistory(const GiftsOverview& overview);

// The plan to select after a load: the current one while it is still
// offered, else the first plan, else none.
std::optional<std::string> followSelectedPlan(const GiftsOverview& overview,
                                              const std::optional<std::string>& selectedPlanId);

// Digits in a typed phone number: ASCII, Persian (U+06F0..U+06F9) and
// Arabic-Indic (U+0660..U+0669).
int countPhoneDigits(std::string_view text);
// The fewest digits a recipient's number may have.
inline constexpr int kGiftPhoneMinDigits = 10;

}  // namespace talvero
