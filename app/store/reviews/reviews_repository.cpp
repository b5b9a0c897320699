#include "app/store/reviews/reviews_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

Task<std::set<std::string>> ReviewsRepository::fetchReviewedProductIds() {
  Json body = co_await api_->apiGet("/reviews/mine/all");
  if (!body.is_array()) throw TypeError("reviews/mine/all: expected a list");
  std::set<std::string> ids;
  for (const Json& element : body) ids.insert(json_read::textOf(element));
  co_return ids;
}

Task<std::optional<Json>> ReviewsRepository::fetchMyReview(std::string productId) {
  Json body = co_await api_->apiGet("/reviews/mine", Query{{"productId", productId}});
  if (!body.is_object()) co_return std::nullopt;
  co_return body;
}

Task<void> ReviewsRepository::submitReview(std::string productId, std::int64_t rating, std::string comment) {
  co_await api_->apiPost("/reviews", JsonBody{{"productId", productId}, {"rating", rating}, {"comment", comment}});
}

}  // namespace talvero
