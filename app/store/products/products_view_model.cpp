#include "app/store/products/products_view_model.h"

#include <utility>

#include "app/core/notifiers/notifiers.h"
#include "app/store/products/products_texts.h"

namespace talvero {

ProductsViewModel::ProductsViewModel(ProductsRepository products, SubscriptionsRepository subscriptions,
                                     ReviewsRepository reviews)
    : productsRepository_(products), subscriptionsRepository_(subscriptions), reviewsRepository_(reviews) {
  changes_ = changeCounter().listen([this] {
    if (mounted()) spawn(loadProducts(true));
  });
}

ProductsViewModel::~ProductsViewModel() { dispose(); }

void ProductsViewModel::dispose() {
  changes_.reset();
  ScreenModel::dispose();
}

Task<void> ProductsViewModel::loadProducts(bool silent) {
  if (!mounted()) co_return;
  const Ticket ticket = beginLoad();
  if (!silent) {
    loading_ = true;
    error_.reset();
    notify();
  }
  ProductsRepository products = productsRepository_;
  SubscriptionsRepository subscriptions = subscriptionsRepository_;
  ReviewsRepository reviews = reviewsRepository_;
  std::vector<Product> list;
  ProductHoldings holdings;
  try {
    list = co_await products.fetchProducts();
    std::vector<Subscription> mine = co_await subscriptions.fetchMySubscriptions();
    holdings = productHoldings(list, mine);
  } catch (...) {
    const std::string text = screenFailureText(std::current_exception(), products_text::kLoadFailed);
    if (silent || !ticket.alive() || !apply(ticket)) co_return;
    error_ = text;
    loading_ = false;
    notify();
    co_return;
  }
  std::set<std::string> reviewed;
  try {
    reviewed = co_await reviews.fetchReviewedProductIds();
  } catch (const Cancelled&) {
    throw;
  } catch (...) {
    reviewed.clear();
  }
  if (!ticket.alive() || !apply(ticket)) co_return;
  products_ = std::move(list);
  holdings_ = std::move(holdings);
  reviewed_ = std::move(reviewed);
  loading_ = false;
  error_.reset();
  notify();
}

void ProductsViewModel::markReviewed(const std::string& productId) {
  if (!mounted()) return;
  reviewed_.insert(productId);
  notify();
}

}  // namespace talvero
