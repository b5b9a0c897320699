// The products page: the catalogue in a responsive grid of product cards,
// buying through the page's PurchaseFlow and reviewing through the review
// dialog.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/store/products/product_card.h"
#include "app/store/products/products_view_model.h"
#include "app/store/purchase/purchase_flow.h"

namespace talvero {

// Section 1 of the panel shell ("محصولات"); its own app bar when pushed,
// the body alone inside an EmbeddedPageScope. Loads when built and reloads
// silently whenever changeCounter changes.
class ProductsPage : public Gtk::Box {
 public:
  // openLink: the run's link opener (the gateway page); onManage: switch the
  // shell to the user's subscriptions (section 0).
  ProductsPage(ApiClient& api, AppNotifiers& notifiers, LinkOpener openLink, std::function<void()> onManage = {},
               ProductsPageTimings timings = kProductsPageTimings);
  ~ProductsPage() override;

  ProductsViewModel& model() { return *vm_; }
  PurchaseFlow& purchaseFlow() { return *flow_; }
  PageFrame& frame() { return *frame_; }
  std::vector<ProductCard*> cards();
  // The cards of the coming-soon grid, in order.
  std::vector<ProductCard*> comingSoonCards();

 private:
  void update();
  Gtk::Widget* makeCard(const Product& product);
  void fillGrid(LazyColumn& grid, std::vector<Product> products);

  ApiClient& api_;
  std::function<void()> onManage_;
  ProductsPageTimings timings_;
  Lifetime lifetime_;
  std::unique_ptr<ProductsViewModel> vm_;
  // Runs under vm_'s busy flag and lifetime: destroyed before vm_.
  std::unique_ptr<PurchaseFlow> flow_;
  // What the page was last built for.
  std::optional<ProductsViewModel::Shown> rendered_;
  ScopedListener listening_;
  PageFrame* frame_ = nullptr;
  Gtk::Stack stack_;
  Gtk::Box loaderBox_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Box narrowSlot_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Box wideSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  PageList* narrow_ = nullptr;
  PageList* wide_ = nullptr;
  LazyColumn* mainGrid_ = nullptr;
  LazyColumn* soonGrid_ = nullptr;
  Gtk::Widget* soonHeader_ = nullptr;
  bool reviewOpen_ = false;  // a review dialog is open or loading
};

}  // namespace talvero

