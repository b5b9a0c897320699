/*
 * Turns a stored review into the dialog's starting values, keeps the edited rating and comment,
 * and sends them. Star taps and submission report through the changed callback, while a comment
 * edit hands the kept text straight back to its caller.
 */
#include "app/store/reviews/review_form.h"

#include "app/core/records/json_read.h"
#include "app/store/reviews/grapheme_limit.h"
#include "app/store/reviews/reviews_texts.h"

namespace talvero {

namespace jr = json_read;

ReviewPrefill reviewPrefill(const std::optional<Json>& stored) {
  ReviewPrefill prefill;
  if (!stored || !stored->is_object()) return prefill;
  try {
    if (const Json* rating = jr::present(*stored, "rating")) prefill.rating = jr::toInteger(*rating, "rating");
    if (const Json* comment = jr::present(*stored, "comment")) prefill.comment = jr::textOf(*comment);
  } catch (const TypeError&) {
  }
  return prefill;
}

Task<ReviewPrefill> loadReviewPrefill(ReviewsRepository repository, std::string productId) {
  std::optional<Json> stored;
  try {
    stored = co_await repository.fetchMyReview(std::move(productId));
  } catch (const Cancelled&) {
    // Cancellation must reach the awaiting caller; any other failure leaves stored empty, so the
    // prefill is five stars with no comment.
    throw;
  } catch (...) {
  }
  co_return reviewPrefill(stored);
}

std::string limitReviewComment(std::string_view text) { return truncateGraphemes(text, kReviewCommentLimit); }

std::string reviewDialogTitle(const Product& product) { return reviews_text::kDialogTitle + product.name; }

ReviewForm::ReviewForm(ReviewsRepository repository, std::string productId, ReviewPrefill start,
                       std::function<void()> changed)
    : repository_(repository),
      productId_(std::move(productId)),
      rating_(start.rating),
      comment_(std::move(start.comment)),
      changed_(std::move(changed)) {}

void ReviewForm::tapStar(int j) {
  // Star 4 gives rating 5; an index of 5 or a negative one changes nothing and notifies nobody.
  if (j < 0 || j >= kReviewStarCount) return;
  rating_ = j + 1;
  notify();
}

const std::string& ReviewForm::setComment(std::string_view text) {
  comment_ = limitReviewComment(text);
  return comment_;
}

Task<bool> ReviewForm::submit() {
  if (submitting_) co_return false;
  submitting_ = true;
  notify();
  // The form may be destroyed while the request runs, so the token and the repository copy live in
  // the coroutine's own frame.
  auto life = lifetime_.token();
  ReviewsRepository repository = repository_;
  std::exception_ptr failure;
  try {
    co_await repository.submitReview(productId_, rating_, jr::trim(comment_));
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  // Past this point members are touched, so a dead form returns here with the outcome taken from
  // the local failure.
  if (!life.alive()) co_return !failure;
  submitting_ = false;
  if (failure) error_ = failureText(failure, kApiUnknownErrorText);
  notify();
  co_return !failure;
}

}  // namespace talvero
