#include "app/store/gifts/gifts_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

namespace {
constexpr const char* kGiftsPath = "/gifts";
}  // namespace

Task<GiftsOverview> GiftsRepository::fetchGifts() {
  Json body = co_await api_->apiGet(kGiftsPath);
  co_return parseGiftsOverview(body);
}

Task<GiftPurchase> GiftsRepository::buyGift(std::string planId, std::string phone, std::string fromName,
                                            std::string message, std::string method, std::int64_t price) {
  JsonBody request{{"action", panelText(GiftAction::buy)}, {"planId", std::move(planId)}, {"phone", std::move(phone)},
                   {"fromName", std::move(fromName)}, {"message", std::move(message)}, {"method", std::move(method)},
                   {"price", price}};
  Json body = co_await api_->apiPost(kGiftsPath, std::move(request));
  jr::requireObject(body, "gifts/buy");
  GiftPurchase purchase;
  purchase.giftId = jr::textOr(body, "giftId", "");
  purchase.paymentUrl = jr::optionalText(body, "paymentUrl");
  co_return purchase;
}

Task<void> GiftsRepository::postGiftCancel(std::string giftId) {
  co_await api_->apiPost(kGiftsPath, JsonBody{{"action", panelText(GiftAction::cancel)}, {"giftId", std::move(giftId)}});
}

Task<std::string> GiftsRepository::postGiftClaim(std::string giftId, bool extend) {
  Json body = co_await api_->apiPost(
      kGiftsPath, JsonBody{{"action", panelText(GiftAction::claim)},
                           {"giftId", std::move(giftId)},
                           {"mode", panelText(extend ? GiftClaimMode::extend : GiftClaimMode::newSubscription)}});
  jr::requireObject(body, "gifts/claim");
  co_return jr::textOr(body, "state", GiftClaimState::active);
}

}  // namespace talvero
