/*
 * Wraps the gifts endpoint of the panel in coroutines, one for the read and one for each action.
 * All calls share one path, and the "action" field of the body tells the panel which POST is
 * meant. Where the answer matters, a parser goes along with the request and the caller receives
 * the finished record.
 */
#include "app/store/gifts/gifts_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

namespace {
constexpr const char* kGiftsPath = "/gifts";

GiftPurchase purchaseAnswer(const Json& body) {
  jr::requireObject(body, "gifts/buy");
  GiftPurchase purchase;
  purchase.giftId = jr::textOr(body, "giftId", "");
  purchase.paymentUrl = jr::optionalText(body, "paymentUrl");
  return purchase;
}

// Only a missing state falls back to "active"; an unknown one is returned as it came, so the
// caller has to handle it.
std::string claimAnswer(const Json& body) {
  jr::requireObject(body, "gifts/claim");
  return jr::textOr(body, "state", GiftClaimState::active);
}
}  // namespace

Task<GiftsOverview> GiftsRepository::fetchGifts() {
  ApiClient::Parser<GiftsOverview> parse = parseGiftsOverview;
  co_return co_await api_->apiGetParsed(kGiftsPath, {}, std::move(parse));
}

// The texts are taken by value so that the coroutine owns them, then moved into the request body.
Task<GiftPurchase> GiftsRepository::buyGift(std::string planId, std::string phone, std::string fromName,
                                            std::string message, std::string method, std::int64_t price) {
  JsonBody request{{"action", panelText(GiftAction::buy)}, {"planId", std::move(planId)}, {"phone", std::move(phone)},
                   {"fromName", std::move(fromName)}, {"message", std::move(message)}, {"method", std::move(method)},
                   {"price", price}};
  ApiClient::Parser<GiftPurchase> parse = purchaseAnswer;
  co_return co_await api_->apiPostParsed(kGiftsPath, std::move(request), std::move(parse));
}

// Waiting for the call matters although its answer is dropped: a failure reaches the caller
// through it.
Task<void> GiftsRepository::postGiftCancel(std::string giftId) {
  co_await api_->apiPost(kGiftsPath, JsonBody{{"action", panelText(GiftAction::cancel)}, {"giftId", std::move(giftId)}});
}

Task<std::string> GiftsRepository::postGiftClaim(std::string giftId, bool extend) {
  // For extend == false the body carries action "claim" and mode "new".
  JsonBody request{{"action", panelText(GiftAction::claim)},
                   {"giftId", std::move(giftId)},
                   {"mode", panelText(extend ? GiftClaimMode::extend : GiftClaimMode::newSubscription)}};
  ApiClient::Parser<std::string> parse = claimAnswer;
  co_return co_await api_->apiPostParsed(kGiftsPath, std::move(request), std::move(parse));
}

}  // namespace talvero
