// Panel calls of the gifts: GET /gifts and the actions of POST /gifts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/store/gifts/gifts_records.h"

namespace talvero {

// The "state" a claim answers with; anything else, "active" included, means
// the subscription is active now.
namespace GiftClaimState {
inline constexpr const char* active = "active";
inline constexpr const char* extended = "extended";
inline constexpr const char* queued = "queued";
inline constexpr const char* preorder = "preorder";
}  // namespace GiftClaimState

// The "method" of a purchase.
namespace GiftPaymentMethod {
inline constexpr const char* wallet = "wallet";
inline constexpr const char* gateway = "gateway";
}  // namespace GiftPaymentMethod

struct GiftPurchase {
  std::string giftId;                     // "" when the panel sent none
  std::optional<std::string> paymentUrl;  // none: the wallet paid
};

// Stateless; ApiError of any call passes to the caller unchanged, and an
// answer of the wrong shape fails with TypeError.
class GiftsRepository {
 public:
  explicit GiftsRepository(ApiClient& api) : api_(&api) {}

  // GET /gifts.
  Task<GiftsOverview> fetchGifts();
  // POST /gifts {"action": "buy", ...}; the texts go as given, price as an integer.
  Task<GiftPurchase> buyGift(std::string planId, std::string phone, std::string fromName, std::string message,
                             std::string method, std::int64_t price);
  // POST /gifts {"action": "cancel", "giftId"}; the answer is not read.
  Task<void> postGiftCancel(std::string giftId);
  // POST /gifts {"action": "claim", "giftId", "mode"}: the answer's "state",
  // "active" when absent.
  Task<std::string> postGiftClaim(std::string giftId, bool extend);

 private:
  ApiClient* api_;
};

}  // namespace talvero
