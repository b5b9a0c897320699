// The review dialog's values and its submission, without widgets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/async/task.h"
#include "app/core/records/product.h"
#include "app/store/reviews/reviews_repository.h"

namespace talvero {

inline constexpr std::size_t kReviewCommentLimit = 1000;  // grapheme clusters
inline constexpr int kReviewStarCount = 5;

struct ReviewPrefill {
  std::int64_t rating = 5;
  std::string comment;
};

// The dialog's start from a stored review: "rating" truncated to an integer
// (a stored 4.7 opens as 4; 5 when absent), then "comment" as text. The
// first value that does not read ends the prefill; what was read stays.
ReviewPrefill reviewPrefill(const std::optional<Json>& stored);
// fetchMyReview and reviewPrefill; any failure gives what was read so far.
Task<ReviewPrefill> loadReviewPrefill(ReviewsRepository repository, std::string productId);

// The comment field's filter, on typing and on paste: at most
// kReviewCommentLimit grapheme clusters.
std::string limitReviewComment(std::string_view text);

// "نظر دربارهٔ " + the product's name.
std::string reviewDialogTitle(const Product& product);

class ReviewForm {
 public:
  ReviewForm(ReviewsRepository repository, std::string productId, ReviewPrefill start = {},
             std::function<void()> changed = {});
  ~ReviewForm() { lifetime_.end(); }
  ReviewForm(const ReviewForm&) = delete;
  ReviewForm& operator=(const ReviewForm&) = delete;

  std::int64_t rating() const { return rating_; }
  const std::string& comment() const { return comment_; }
  bool submitting() const { return submitting_; }
  const std::optional<std::string>& error() const { return error_; }
  // Star j (0 to 4) is filled when j < rating.
  bool starFilled(int j) const { return j < rating_; }

  // A tap on star j sets the rating to j + 1.
  void tapStar(int j);
  // Every edit of the field; returns the text the field keeps.
  const std::string& setComment(std::string_view text);

  // "ثبت": sends the rating and the trimmed comment. True on success (the
  // page closes the dialog, marks the product reviewed and thanks the user);
  // on failure the error shows and the values stay. A press while a
  // submission runs sends nothing and gives false.
  Task<bool> submit();

 private:
  void notify() const {
    if (changed_) changed_();
  }
  ReviewsRepository repository_;
  std::string productId_;
  std::int64_t rating_;
  std::string comment_;
  bool submitting_ = false;
  std::optional<std::string> error_;
  std::function<void()> changed_;
  Lifetime lifetime_;
};

}  // namespace talvero
