#include "app/core/paid/paid_call.h"

#include "app/core/async/task.h"

namespace talvero {

PaidCallFailure classifyPaidCallFailure(std::exception_ptr failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PanelAnswerError& refused) {
    return {false, refused.message};
  } catch (const ApiError& error) {
    // A request that never left cannot have gone through: its own failure.
    if (!error.status && error.neverSent) return {false, error.message};
    if (!error.status || *error.status >= 500) return {true, {}};
    return {false, error.message};
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    // An answer that does not read: the panel answered 2xx, so it acted.
    return {true, {}};
  }
}

void reloadAfterPaidCall(AppNotifiers& notifiers) { notifiers.bumpChangeCounter(); }

}  // namespace talvero
