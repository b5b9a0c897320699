/*
 * Builds the texts and choices for the purchase dialogs as plain data, with no widgets and no
 * requests. Products, tiers, prices and balances go in, and finished strings come out with flags
 * for what can be chosen. The functions share no state and can be called in any order.
 */
#include "app/store/purchase/purchase_sheets.h"

#include "app/core/format/persian_format.h"
#include "app/store/purchase/purchase_texts.h"

namespace talvero {

namespace t = purchase_text;

// These words are also sent with a renewal request by PurchaseFlow::renewSubscription, so they are
// not display text and must not be translated.
const char* paymentMethodText(PaymentMethod method) { return method == PaymentMethod::wallet ? "wallet" : "gateway"; }

PaymentMethodSheet paymentMethodSheet(std::int64_t price, std::int64_t balance, const std::string& title) {
  PaymentMethodSheet sheet;
  sheet.title = title;
  sheet.subtitle = t::kAmountDue + formatToman(price);
  sheet.gateway = {t::kGatewayTitle, t::kGatewaySubtitle, true};
  sheet.wallet.title = t::kWalletTitle;
  // An exact match is enough. For a price of 50000, a balance of 80000 enables the wallet and
  // shows 30000 left, 50000 leaves 0, and 20000 disables it with the shortfall text.
  sheet.wallet.enabled = balance >= price;
  sheet.wallet.subtitle = t::kWalletBalance + formatToman(balance) +
                          (sheet.wallet.enabled ? t::kWalletAfter + formatToman(balance - price) : t::kWalletShort);
  return sheet;
}

std::string purchaseTitle(bool preorder, const std::string& name) {
  return std::string(preorder ? t::kPreorder : t::kBuy) + " " + name;
}

std::string renewalTitle(const Subscription& subscription) {
  return t::kRenewPrefix + subscriptionDisplayName(subscription);
}

PlanPicker planPicker(const Product& product) {
  PlanPicker picker{t::kPlanPickerTitle + product.name, t::kPlanPickerSubtitle, {}};
  // Keeps the order of product.plans and skips none, so an option's position equals the plan index
  // that buyProduct expects back.
  for (const auto& plan : product.plans) {
    picker.options.push_back({toPersianDigits(plan.days) + t::kDaysPackage, toPersianDigits(plan.days) + t::kDays,
                              toPersianDigits(plan.price) + t::kToman});
  }
  return picker;
}

TierPicker tierPicker(const Product& product, const std::set<std::string>& waitingTierIds) {
  TierPicker picker{t::kTierPickerTitle + product.name, t::kTierPickerSubtitle, {}};
  for (const auto& tier : product.tiers) {
    TierOption option;
    option.title = tier.title.empty() ? product.name : tier.title;
    option.subtitle = toPersianDigits(tier.durationDays) + t::kDays;
    if (tier.preorder) option.subtitle += std::string(t::kSubtitleJoin) + t::kPreorder;
    if (tier.tagline) option.subtitle += t::kSubtitleJoin + *tier.tagline;
    // Coming soon is tested first, so it hides a waiting state; only the last branch shows a price
    // and makes the tier selectable.
    if (tier.comingSoon) {
      option.trailing = t::kComingSoon;
    } else if (waitingTierIds.count(tier.id)) {
      option.trailing = t::kWaiting;
    } else {
      option.trailing = toPersianDigits(tier.price) + t::kToman;
      // The old price is struck only when it is really higher: 120000 against 90000 shows it,
      // 90000 against 90000 does not.
      if (tier.listPrice && *tier.listPrice > tier.price) option.struckListPrice = toPersianDigits(*tier.listPrice);
      option.selectable = true;
    }
    picker.options.push_back(std::move(option));
  }
  return picker;
}

PreorderConfirmation preorderConfirmation(const ProductTier& tier) {
  return {tier.title + t::kPreorderText, formatDays(tier.durationDays) + t::kPreorderBold, t::kPreorderTail};
}

std::string purchaseSuccessText(const std::optional<std::string>& delivery) {
  // An optional without a value equals none of these words, so the nullopt passed for an immediate
  // activation falls through to the general text, as does an unknown delivery.
  if (delivery == "queued") return t::kSuccessQueued;
  if (delivery == "preorder") return t::kSuccessPreorder;
  if (delivery == "gift") return t::kSuccessGift;
  return t::kSuccess;
}

std::string orderRecordedText(std::int64_t amount) {
  return t::kOrderRecordedStart + formatToman(amount) + t::kOrderRecordedEnd;
}

}  // namespace talvero
