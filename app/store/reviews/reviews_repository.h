// Panel calls of product reviews.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"

namespace talvero {

// Stateless; the products page makes its own over the client it is given.
class ReviewsRepository {
 public:
  explicit ReviewsRepository(ApiClient& api) : api_(&api) {}

  // GET /reviews/mine/all: the ids of the products the user reviewed, each
  // element in its text form (12 gives "12"). TypeError unless a list.
  Task<std::set<std::string>> fetchReviewedProductIds();
  // GET /reviews/mine?productId=: the stored review, or none for any body
  // that is not an object.
  Task<std::optional<Json>> fetchMyReview(std::string productId);
  // POST /reviews {"productId", "rating", "comment"}; the answer is not read.
  Task<void> submitReview(std::string productId, std::int64_t rating, std::string comment);
  // ApiError passes through.

 private:
  ApiClient* api_;
};

}  // namespace talvero
