/*
 * Sends the order calls to the panel and checks the shape of each answer before it goes on.
 * Checkout and renewal return the raw object, from which readCheckoutAnswer and
 * recordedOrderAmount then read their fields. The list of orders is parsed inside the GET, and one
 * bad element fails the whole list.
 */
#include "app/store/purchase/purchases_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

namespace {

std::vector<Purchase> purchasesAnswer(const Json& body) {
  if (!body.is_array()) throw TypeError("purchases/me: expected a list");
  std::vector<Purchase> purchases;
  purchases.reserve(body.size());
  for (const Json& element : body) purchases.push_back(parsePurchase(jr::requireObject(element, "purchases/me")));
  return purchases;
}

}  // namespace

Task<Json> PurchasesRepository::checkoutWithGateway(std::string productId, std::int64_t planIndex) {
  Json body = co_await api_->apiPost("/purchases/checkout", JsonBody{{"productId", productId}, {"planIndex", planIndex}});
  // Called only for its check: a body that is not an object ends the coroutine with an exception.
  jr::requireObject(body, "purchases/checkout");
  co_return body;
}

Task<Json> PurchasesRepository::requestRenewal(std::string subscriptionId, std::string method) {
  Json body = co_await api_->apiPost("/purchases/renew", JsonBody{{"subscriptionId", subscriptionId}, {"method", method}});
  jr::requireObject(body, "purchases/renew");
  co_return body;
}

Task<std::vector<Purchase>> PurchasesRepository::fetchPurchases(std::optional<std::string> id) {
  Query query;
  if (id) query.emplace_back("id", *id);
  ApiClient::Parser<std::vector<Purchase>> parse = purchasesAnswer;
  co_return co_await api_->apiGetParsed("/purchases/me", std::move(query), std::move(parse));
}

CheckoutAnswer readCheckoutAnswer(const Json& answer) {
  jr::requireObject(answer, "checkout");
  CheckoutAnswer out;
  // Absent and empty text become the same here, so a caller tests with empty().
  out.paymentUrl = jr::optionalText(answer, "paymentUrl").value_or("");
  out.orderId = jr::optionalText(answer, "orderId").value_or("");
  out.activated = jr::isTrue(answer, "activated");
  return out;
}

std::int64_t recordedOrderAmount(const Json& answer, std::int64_t price) {
  const Json* amount = jr::present(answer, "amount");
  // With a price of 450000, an answer without an amount gives 450000 and one with 400000 gives
  // 400000; 400000.5 throws.
  if (amount == nullptr) return price;
  if (!amount->is_number_integer()) throw TypeError("amount: expected an integer");
  return jr::toInteger(*amount, "amount");
}

}  // namespace talvero
