// How a paid call's failure reads: one rule for every call that moves money
// or entitlements (checkout, renewal, top-up, gift purchase, organisation
// actions).
//
// A request that never left (no connection, or the connection refused) is a
// plain failure with its own text: the panel cannot have acted on it. Once
// the request has left, only an answer that reads tells what the panel did.
// No answer (a dropped connection, a timeout), a server failure (5xx) or
// a 2xx that does not read may hide an order that went through: the user is
// told so, never "failed", and every screen reloads so the real state shows
// before anyone pays again. A 4xx (or a refusal read from an answer) is the
// panel's own word and is shown as it is.
#pragma once

#include <exception>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_texts.h"

namespace talvero {

// Thrown by a repository that read a 2xx answer and refuses what it says (a
// top-up answer without a gateway address): the panel did answer, so it is
// never a lost answer, whatever its status.
struct PanelAnswerError : ApiError {
  using ApiError::ApiError;
};

struct PaidCallFailure {
  // The panel may have carried out the call.
  bool lostAnswer = false;
  // The panel's refusal (empty for a lost answer).
  std::string message;
};

// Classifies the failure of a paid call's request and the reading of its
// answer (nothing else: a failure to open a gateway page afterwards is not
// the call's). A cancellation is rethrown.
PaidCallFailure classifyPaidCallFailure(std::exception_ptr failure);

// The reload after a lost answer (or any other change of money): every
// listening screen reloads quietly, so the history and balances show whether
// the call went through.
void reloadAfterPaidCall(AppNotifiers& notifiers);

}  // namespace talvero
