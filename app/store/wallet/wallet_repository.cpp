#include "app/store/wallet/wallet_repository.h"

#include "app/core/paid/paid_call.h"
#include "app/core/records/json_read.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

namespace jr = json_read;

Task<WalletView> WalletRepository::fetchWallet() {
  Json body = co_await api_->apiGet("/wallet");
  co_return parseWalletView(body);
}

Task<std::string> WalletRepository::postWalletTopUp(std::int64_t amount) {
  Json body = co_await api_->apiPost("/wallet/topup", JsonBody{{"amount", amount}});
  jr::requireObject(body, "wallet/topup");
  std::string url = jr::textOr(body, "paymentUrl", "");
  if (url.empty()) throw PanelAnswerError(wallet_text::kGatewayFailed);
  co_return url;
}

Task<Json> WalletRepository::checkoutWithWallet(std::string productId, std::int64_t planIndex) {
  Json body = co_await api_->apiPost("/purchases/checkout",
                                     JsonBody{{"productId", productId}, {"planIndex", planIndex}, {"method", "wallet"}});
  jr::requireObject(body, "purchases/checkout");
  co_return body;
}

}  // namespace talvero
