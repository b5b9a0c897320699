/*
 * Fetches the payments list through the API client and turns the JSON array into Payment records
 * in the order of the body; a body that is no array is refused before parsing.
 */
#include "app/store/payments/payments_repository.h"

#include "app/core/records/type_error.h"

namespace talvero {

namespace {

std::vector<Payment> paymentsAnswer(const Json& body) {
  if (!body.is_array()) throw TypeError("payments: expected a list");
  std::vector<Payment> payments;
  payments.reserve(body.size());
  for (const Json& element : body) payments.push_back(parsePayment(element));
  return payments;
}

}  // namespace

Task<std::vector<Payment>> PaymentsRepository::fetchPayments() {
  ApiClient::Parser<std::vector<Payment>> parse = paymentsAnswer;
  co_return co_await api_->apiGetParsed("/payments", {}, std::move(parse));
}

}  // namespace talvero
