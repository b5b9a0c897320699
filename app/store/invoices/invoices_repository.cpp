/*
 * Fetches the user's orders and parses them one by one; a single element that is not an object
 * fails the whole call, so no partial list comes back.
 */
#include "app/store/invoices/invoices_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

Task<std::vector<Purchase>> InvoicesRepository::fetchPurchases() {
  Json body = co_await api_->apiGet("/purchases/me");
  if (!body.is_array()) throw TypeError("purchases/me: expected a list");
  std::vector<Purchase> purchases;
  purchases.reserve(body.size());
  for (const Json& element : body) purchases.push_back(parsePurchase(jr::requireObject(element, "purchases/me")));
  co_return purchases;
}

}  // namespace talvero
