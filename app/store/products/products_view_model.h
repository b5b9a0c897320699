// The state of the products page, without widgets: the catalogue, what the
// user holds of each product and which products the user reviewed.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/notifiers/value_notifier.h"
#include "app/core/records/product.h"
#include "app/core/screen/screen_model.h"
#include "app/core/session/session_requests.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/store/products/product_rules.h"
#include "app/store/reviews/reviews_repository.h"

namespace talvero {

class ProductsViewModel : public ScreenModel {
 public:
  // Reloads silently on every changeCounter change while it exists.
  ProductsViewModel(ProductsRepository products, SubscriptionsRepository subscriptions, ReviewsRepository reviews,
                    AppNotifiers& notifiers);
  ~ProductsViewModel() override;
  void dispose() override;

  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }
  const std::vector<Product>& products() const { return products_; }
  const ProductHoldings& holdings() const { return holdings_; }
  const std::set<std::string>& reviewedProductIds() const { return reviewed_; }
  ProductSections sections() const { return splitProducts(products_, holdings_); }
  // What the page shows: the loader, the error and a count of the answers
  // and reviews applied. It does not change with busy.
  struct Shown {
    bool loading = true;
    std::optional<std::string> error;
    std::uint64_t content = 0;
    bool operator==(const Shown&) const = default;
  };
  Shown shown() const { return {load_.loading, load_.error, content_}; }

  // Products, then subscriptions, then the reviewed ids (a failure of the
  // last counts as none reviewed). A visible load shows the loader and, on
  // failure, the error; a silent one changes nothing until it succeeds and
  // keeps what is shown on failure. An answer older than the last one
  // applied is dropped.
  Task<void> loadProducts(bool silent = false);
  // The changeCounter listener: a silent load while mounted.
  void reloadProductsQuietly();
  // A review was sent: the product loses its review button at once.
  void markReviewed(const std::string& productId);

 private:
  ProductsRepository productsRepository_;
  SubscriptionsRepository subscriptionsRepository_;
  ReviewsRepository reviewsRepository_;
  LoadState load_;
  std::vector<Product> products_;
  ProductHoldings holdings_;
  std::set<std::string> reviewed_;
  std::uint64_t content_ = 0;
  ScopedListener changes_;
};

}  // namespace talvero
