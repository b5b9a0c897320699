#include "app/store/payments/payments_repository.h"

#include "app/core/records/type_error.h"

namespace talvero {

Task<std::vector<Payment>> PaymentsRepository::fetchPayments() {
  Json body = co_await api_->apiGet("/payments");
  if (!body.is_array()) throw TypeError("payments: expected a list");
  std::vector<Payment> payments;
  payments.reserve(body.size());
  for (const Json& element : body) payments.push_back(parsePayment(element));
  co_return payments;
}

}  // namespace talvero
