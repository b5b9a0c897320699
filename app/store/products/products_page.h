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
#include "app/ui/kit/components.h"
#include "app/ui/kit/layout.h"
#include "app/store/products/products_view_model.h"
#include "app/store/purchase/purchase_flow.h"

namespace talvero {

struct ProductsPageTimings {
  // The presale countdown's period.
  std::chrono::milliseconds presaleTick{1000};
};
inline constexpr ProductsPageTimings kProductsPageTimings{};

struct ProductCardParams {
  Product product;
  std::optional<Subscription> waitingSubscription;
  std::function<void()> onBuy;
  std::int64_t activeCount = 0;
  std::set<std::string> waitingTierIds;
  std::function<void()> onManage;
  std::function<void()> onReview;  // none: no review button
  std::function<void()> reload;    // a visible reload of the page
  std::chrono::milliseconds presaleTick = kProductsPageTimings.presaleTick;
};

class ProductCard : public Gtk::Box {
 public:
  explicit ProductCard(ProductCardParams params);
  ~ProductCard() override;

  const Product& product() const { return params_.product; }
  // The countdown timer runs (a presale under way, nothing waiting).
  bool countdownRunning() const { return timer_.connected(); }
  // The countdown strip's clock, or null without the strip.
  Gtk::Label* countdownLabel() const { return countdown_; }
  // The strip's clock as the reader sees it ("۱ روز و ۰۱:۰۱:۰۱"); empty without the strip.
  std::string countdownText() const;
  PanelButton& actionButton() const { return *action_; }

 private:
  void restartPresaleCountdown();
  bool presaleTick();

  ProductCardParams params_;
  Gtk::Label* countdown_ = nullptr;
  PanelButton* action_ = nullptr;
  sigc::connection timer_;
  bool reloaded_ = false;
};

// Section 1 of the panel shell ("محصولات"); its own app bar when pushed,
// the body alone inside an EmbeddedPageScope. Loads when built and reloads
// silently whenever changeCounter changes.
class ProductsPage : public Gtk::Box {
 public:
  // onManage: switch the shell to the user's subscriptions (section 0).
  explicit ProductsPage(ApiClient& api = ApiClient::instance(), std::function<void()> onManage = {},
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
  Gtk::Widget* makeGrid(const std::vector<Product>& products, std::vector<ProductCard*>& out);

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
  std::vector<ProductCard*> cards_, comingSoonCards_;
  bool reviewOpen_ = false;  // a review dialog is open or loading
};

}  // namespace talvero
