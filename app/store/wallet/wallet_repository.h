// Panel calls of the wallet: GET /wallet, POST /wallet/topup, and the wallet
// checkout of a purchase.
#pragma once

#include <cstdint>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/store/wallet/wallet_records.h"

namespace talvero {

// Stateless; pages and flows make their own over the client they are given.
class WalletRepository {
 public:
  explicit WalletRepository(ApiClient& api) : api_(&api) {}

  // GET /wallet. ApiError passes through; another shape fails with TypeError.
  Task<WalletView> fetchWallet();
  // POST /wallet/topup {"amount": amount}: the gateway address. An answer
  // without one throws ApiError "اتصال به درگاه پرداخت ناموفق بود." (no
  // status); an answer that is not an object fails with TypeError.
  Task<std::string> postWalletTopUp(std::int64_t amount);
  // POST /purchases/checkout {"productId", "planIndex", "method": "wallet"}:
  // the answer object (TypeError for another shape).
  Task<Json> checkoutWithWallet(std::string productId, std::int64_t planIndex);

 private:
  ApiClient* api_;
};

}  // namespace talvero
