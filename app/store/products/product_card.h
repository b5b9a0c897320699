// A product's card on the products page: logo, name and status, price,
// the user's active count, the presale countdown, notices and the action.
#pragma once

#include <gtkmm.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "app/core/async/clock.h"
#include "app/ui/kit/components.h"
#include "app/store/products/products_view_model.h"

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
  bool countdownRunning() const { return timer_.active(); }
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
  Timer timer_;
  bool reloaded_ = false;
};

}  // namespace talvero
