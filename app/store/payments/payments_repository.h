// Panel call of the payments list.
#pragma once

#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"
#include "app/store/payments/payments_records.h"

namespace talvero {

// Stateless. ApiError passes through; an answer that is not a list of
// objects, or a payment of the wrong shape, fails with TypeError.
class PaymentsRepository {
 public:
  explicit PaymentsRepository(ApiClient& api) : api_(&api) {}

  // GET /payments without query, in the panel's order.
  Task<std::vector<Payment>> fetchPayments();

 private:
  ApiClient* api_;
};

}  // namespace talvero
