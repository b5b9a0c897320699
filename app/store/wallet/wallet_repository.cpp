/*
 * Sends the wallet's requests through the ApiClient and checks the shape of what comes back. The
 * two parsed calls hand the client a parser, while the checkout takes the raw JSON and checks it
 * after the await.
 */
#include "app/store/wallet/wallet_repository.h"

#include "app/core/paid/paid_call.h"
#include "app/core/records/json_read.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

namespace jr = json_read;

namespace {

// A missing paymentUrl reads as empty text, so a missing and an empty address both end in the same
// PanelAnswerError.
std::string topUpAnswer(const Json& body) {
  jr::requireObject(body, "wallet/topup");
  std::string url = jr::textOr(body, "paymentUrl", "");
  if (url.empty()) throw PanelAnswerError(wallet_text::kGatewayFailed);
  return url;
}

}  // namespace

Task<WalletView> WalletRepository::fetchWallet() {
  ApiClient::Parser<WalletView> parse = parseWalletView;
  co_return co_await api_->apiGetParsed("/wallet", {}, std::move(parse));
}

Task<std::string> WalletRepository::postWalletTopUp(std::int64_t amount) {
  ApiClient::Parser<std::string> parse = topUpAnswer;
  co_return co_await api_->apiPostParsed("/wallet/topup", JsonBody{{"amount", amount}}, std::move(parse));
}

Task<Json> WalletRepository::checkoutWithWallet(std::string productId, std::int64_t planIndex) {
  Json body = co_await api_->apiPost("/purchases/checkout",
                                     JsonBody{{"productId", productId}, {"planIndex", planIndex}, {"method", "wallet"}});
  jr::requireObject(body, "purchases/checkout");
  co_return body;
}

}  // namespace talvero
