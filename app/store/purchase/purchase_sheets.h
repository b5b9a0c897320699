// What the purchase flow's sheets and dialogs show, as data for the page
// that draws them.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/records/product.h"
#include "app/core/records/subscription.h"

namespace talvero {

enum class PaymentMethod { gateway, wallet };
// "gateway" or "wallet", as the panel reads it.
const char* paymentMethodText(PaymentMethod method);

// One OptionTile row; a row that is not enabled has no chevron and no tap.
struct OptionRow {
  std::string title;
  std::string subtitle;
  bool enabled = true;
};

struct PaymentMethodSheet {
  std::string title;
  std::string subtitle;  // "مبلغ قابل پرداخت: " + toman
  OptionRow gateway;
  OptionRow wallet;      // enabled when the balance covers the price
};
PaymentMethodSheet paymentMethodSheet(std::int64_t price, std::int64_t balance, const std::string& title);

// "پیش‌خرید <name>" or "خرید <name>"; "تمدید <name>" for a renewal.
std::string purchaseTitle(bool preorder, const std::string& name);
std::string renewalTitle(const Subscription& subscription);

struct PlanOption {
  std::string title;     // "۳۰ روزه"
  std::string subtitle;  // "۳۰ روز"
  std::string trailing;  // "۴۵۰۰۰۰ تومان", accent, bold
};
struct PlanPicker {
  std::string title;
  std::string subtitle;
  std::vector<PlanOption> options;  // the tap closes with the option's index
};
PlanPicker planPicker(const Product& product);

struct TierOption {
  std::string title;
  std::string subtitle;
  std::string trailing;                        // "بزودی", "در انتظار" or the price
  std::optional<std::string> struckListPrice;  // under the price, struck through
  bool selectable = false;                     // the tap closes with the tier
};
struct TierPicker {
  std::string title;
  std::string subtitle;
  std::vector<TierOption> options;  // one per tier, in order
};
TierPicker tierPicker(const Product& product, const std::set<std::string>& waitingTierIds);

// The pre-order confirmation: text, bold, tail.
struct PreorderConfirmation {
  std::string text, bold, tail;
};
PreorderConfirmation preorderConfirmation(const ProductTier& tier);

// The success dialog's text for a purchase's delivery.
std::string purchaseSuccessText(const std::optional<std::string>& delivery);
// "سفارش ثبت شد (مبلغ ...).\nدرگاه پرداخت به‌زودی فعال می‌شود."
std::string orderRecordedText(std::int64_t amount);

}  // namespace talvero
