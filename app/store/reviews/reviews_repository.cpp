/*
 * Maps the review calls onto the API client, giving it a parser wherever the answer matters. The
 * parsers differ in strictness: the id list throws on a wrong shape, the single review reads as
 * none.
 */
#include "app/store/reviews/reviews_repository.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace {

std::set<std::string> reviewedAnswer(const Json& body) {
  if (!body.is_array()) throw TypeError("reviews/mine/all: expected a list");
  std::set<std::string> ids;
  // The set merges ids with equal text, so the list [12, "12", 7] gives two entries.
  for (const Json& element : body) ids.insert(json_read::textOf(element));
  return ids;
}

std::optional<Json> reviewAnswer(const Json& body) {
  // A null or list body therefore means "not reviewed yet" to the caller, not an error.
  if (!body.is_object()) return std::nullopt;
  return body;
}

}  // namespace

Task<std::set<std::string>> ReviewsRepository::fetchReviewedProductIds() {
  ApiClient::Parser<std::set<std::string>> parse = reviewedAnswer;
  co_return co_await api_->apiGetParsed("/reviews/mine/all", {}, std::move(parse));
}

Task<std::optional<Json>> ReviewsRepository::fetchMyReview(std::string productId) {
  ApiClient::Parser<std::optional<Json>> parse = reviewAnswer;
  co_return co_await api_->apiGetParsed("/reviews/mine", Query{{"productId", productId}}, std::move(parse));
}

Task<void> ReviewsRepository::submitReview(std::string productId, std::int64_t rating, std::string comment) {
  co_await api_->apiPost("/reviews", JsonBody{{"productId", productId}, {"rating", rating}, {"comment", comment}});
}

}  // namespace talvero
