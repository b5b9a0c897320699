/*
 * Sorts low-level failures and words them for the caller. A GError becomes a FailureKind by its
 * domain and code, and apiErrorFor later turns the Failure carrying that kind into an ApiError,
 * with the panel's own words ahead of the fixed texts. At the far end, failureText reduces a
 * caught exception to one string.
 */
#include "app/core/api/api_failure.h"

#include <string>

#include "app/core/api/api_text.h"

namespace talvero::api_detail {

FailureKind classify(const GError* error) {
  if (!error) return FailureKind::other;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureKind::badCertificate : FailureKind::other;
  }
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::connectionError;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      // exchange asks its Watch for an expired timer before it uses this result, so a timer's own
      // cancellation is still reported as a timeout.
      case G_IO_ERROR_CANCELLED:
      case G_IO_ERROR_INVALID_ARGUMENT:
      case G_IO_ERROR_NOT_SUPPORTED:
        return FailureKind::other;
      case G_IO_ERROR_TIMED_OUT:
        return FailureKind::connectTimeout;
      default:
        return FailureKind::connectionError;
    }
  }
  return FailureKind::other;
}

namespace {

// The message in a panel's error body, when it has a non-blank one.
std::optional<std::string> panelMessage(const Failure& failure) {
  if (!failure.body || !failure.body->is_object()) return std::nullopt;
  const Json& body = *failure.body;
  const Json* value = nullptr;
  auto error = body.find("error");
  // A null "error" counts as absent: {"error": null, "message": "x"} gives "x".
  if (error != body.end() && !error->is_null()) {
    value = &*error;
  } else if (auto message = body.find("message"); message != body.end() && !message->is_null()) {
    value = &*message;
  }
  if (!value) return std::nullopt;
  std::string text;
  if (value->is_array()) {
    bool first = true;
    for (const auto& item : *value) {
      if (!first) text += "\n";
      text += textForm(item);
      first = false;
    }
  } else {
    text = textForm(*value);
  }
  // Only the test uses the trimmed copy; the text is returned with its white space.
  if (trimmed(text).empty()) return std::nullopt;
  return text;
}

ApiError errorFor(const Failure& failure) {
  if (auto text = panelMessage(failure)) return ApiError(*text, failure.status);
  switch (failure.kind) {
    case FailureKind::connectTimeout:
    case FailureKind::receiveTimeout:
    case FailureKind::connectionError:
      return ApiError(kApiConnectionErrorText, std::nullopt);
    default:
      break;
  }
  if (failure.status == 401) return ApiError(kApiSessionInvalidText, 401);
  return ApiError(kApiUnknownErrorText, failure.status);
}

}  // namespace

ApiError apiErrorFor(const Failure& failure) {
  ApiError error = errorFor(failure);
  // Set here once, because errorFor returns from several places.
  error.neverSent = failure.neverSent;
  return error;
}

}  // namespace talvero::api_detail

namespace talvero {

std::string failureText(std::exception_ptr error, std::string_view fallback) {
  try {
    // The pointer must not be null: rethrowing a null exception_ptr is undefined.
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return e.message;
  } catch (const Cancelled&) {
    // Cancellation goes on unwinding the caller and never becomes a text.
    throw;
  } catch (...) {
    return std::string(fallback);
  }
}

}  // namespace talvero
