#include "app/core/api/api_failure.h"

namespace talvero::api_detail {

FailureKind classify(const GError* error) {
  if (!error) return FailureKind::other;
  if (error->domain == G_TLS_ERROR) {
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? FailureKind::badCertificate : FailureKind::other;
  }
  if (error->domain == G_RESOLVER_ERROR) return FailureKind::connectionError;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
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

}  // namespace talvero::api_detail

namespace talvero {

std::string failureText(std::exception_ptr error, std::string_view fallback) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    return e.message;
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    return std::string(fallback);
  }
}

}  // namespace talvero
