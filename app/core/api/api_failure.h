// Failures below the answer level, as the request machinery reports them
// before they are mapped to ApiError.
#pragma once

#include <gio/gio.h>

#include <exception>
#include <optional>
#include <utility>

#include "app/core/api/api_client.h"

namespace talvero::api_detail {

struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() { g_clear_error(&error); }
  GError** out() { return &error; }
};

// What went wrong below the answer level.
enum class FailureKind { connectTimeout, receiveTimeout, connectionError, badCertificate, badResponse, other };

struct Failure {
  FailureKind kind = FailureKind::other;
  std::optional<int> status;
  std::optional<Json> body;
  // The request certainly never left (nothing of it was written): the panel
  // cannot have acted on it.
  bool neverSent = false;
};

// Thrown inside the request machinery; runRequest turns it into ApiError.
struct HttpFailure : std::exception {
  Failure failure;
  explicit HttpFailure(Failure f) : failure(std::move(f)) {}
  const char* what() const noexcept override { return "http failure"; }
};

FailureKind classify(const GError* error);

// What the caller gets for a failure: the panel's own message ("error", else
// "message"; an array one item a line) when it has one, else a text by kind.
ApiError apiErrorFor(const Failure& failure);

}  // namespace talvero::api_detail
