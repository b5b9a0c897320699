/*
 * Loads the catalogue together with the user's holdings and reviewed ids, and publishes them as
 * one state. A load gathers its three answers in a free coroutine that works on copies of the
 * repositories, and only a finished answer reaches the model's fields. Loads are started by
 * callers or by the change counter, whose listener asks for a silent one. A content counter marks
 * each applied answer or review, so the page can tell that something changed.
 */
#include "app/store/products/products_view_model.h"

#include <utility>

#include "app/core/notifiers/notifiers.h"
#include "app/store/products/products_texts.h"

namespace talvero {

ProductsViewModel::ProductsViewModel(ProductsRepository products, SubscriptionsRepository subscriptions,
                                     ReviewsRepository reviews, AppNotifiers& notifiers)
    : productsRepository_(products), subscriptionsRepository_(subscriptions), reviewsRepository_(reviews) {
  changes_ = notifiers.changeCounter().listen([this] { reloadProductsQuietly(); });
}

ProductsViewModel::~ProductsViewModel() { dispose(); }

void ProductsViewModel::dispose() {
  // The listener captures this, so it is dropped before the base class winds down and no reload
  // can start in between.
  changes_.reset();
  ScreenModel::dispose();
}

namespace {

struct ProductsAnswer {
  std::vector<Product> products;
  ProductHoldings holdings;
  std::set<std::string> reviewed;
};

// The products with what the user holds and has reviewed; the reviews alone
// failing leaves none reviewed.
Task<ProductsAnswer> fetchProductsAnswer(ProductsRepository products, SubscriptionsRepository subscriptions,
                                         ReviewsRepository reviews) {
  ProductsAnswer answer;
  answer.products = co_await products.fetchProducts();
  std::vector<Subscription> mine = co_await subscriptions.fetchMySubscriptions();
  // Holdings are worked out from these very products, so the two must be applied together.
  answer.holdings = productHoldings(answer.products, mine);
  try {
    answer.reviewed = co_await reviews.fetchReviewedProductIds();
  } catch (const Cancelled&) {
    // Cancellation must pass through; swallowed here, it would look like a user without reviews
    // and the load would carry on.
    throw;
  } catch (...) {
    answer.reviewed.clear();
  }
  co_return answer;
}

}  // namespace

Task<void> ProductsViewModel::loadProducts(bool silent) {
  co_await runLoad(load_, silent,
                   fetchProductsAnswer(productsRepository_, subscriptionsRepository_, reviewsRepository_),
                   products_text::kLoadFailed, [this](ProductsAnswer answer) {
                     products_ = std::move(answer.products);
                     holdings_ = std::move(answer.holdings);
                     reviewed_ = std::move(answer.reviewed);
                     // A silent reload can leave loading and error as they were; without this step
                     // Shown would compare equal despite the new data.
                     ++content_;
                   });
}

void ProductsViewModel::reloadProductsQuietly() {
  if (mounted()) spawn(loadProducts(true));
}

void ProductsViewModel::markReviewed(const std::string& productId) {
  if (!mounted()) return;
  reviewed_.insert(productId);
  ++content_;
  notify();
}

}  // namespace talvero
