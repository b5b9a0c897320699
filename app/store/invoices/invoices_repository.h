// Panel call of the invoices list: the user's orders.
#pragma once

#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/core/records/purchase.h"

namespace talvero {

// Stateless. ApiError passes through; an answer that is not a list of
// objects fails with TypeError.
class InvoicesRepository {
 public:
  explicit InvoicesRepository(ApiClient& api = ApiClient::instance()) : api_(&api) {}

  // GET /purchases/me without query, in the panel's order.
  Task<std::vector<Purchase>> fetchPurchases();

 private:
  ApiClient* api_;
};

}  // namespace talvero
