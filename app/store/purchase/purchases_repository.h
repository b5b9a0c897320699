// Panel calls of orders: checkout through the gateway, renewal and the
// user's orders.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/records/purchase.h"

namespace talvero {

// Stateless; each screen makes its own over the client it is given.
class PurchasesRepository {
 public:
  explicit PurchasesRepository(ApiClient& api) : api_(&api) {}

  // POST /purchases/checkout {"productId", "planIndex"}: the answer object.
  Task<Json> checkoutWithGateway(std::string productId, std::int64_t planIndex);
  // POST /purchases/renew {"subscriptionId", "method"}: the answer object.
  Task<Json> requestRenewal(std::string subscriptionId, std::string method);
  // GET /purchases/me, with {"id": id} when given: the orders in the panel's order.
  Task<std::vector<Purchase>> fetchPurchases(std::optional<std::string> id = std::nullopt);
  // ApiError passes through; an answer of another shape fails with TypeError.

 private:
  ApiClient* api_;
};

// What a checkout or renewal answer says.
struct CheckoutAnswer {
  std::string paymentUrl;  // empty when absent
  std::string orderId;     // empty when absent
  bool activated = false;  // only the JSON true
};

// Throws TypeError when "paymentUrl" or "orderId" is present but not a string.
CheckoutAnswer readCheckoutAnswer(const Json& answer);
// The answer's "amount", or price when absent; TypeError when it is not an integer.
std::int64_t recordedOrderAmount(const Json& answer, std::int64_t price);

}  // namespace talvero
