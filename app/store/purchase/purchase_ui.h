// The sheets and dialogs of the purchase flow, drawn on the ModalHost that
// encloses a page.
#pragma once

#include <gtkmm.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "app/core/async/task.h"
#include "app/store/purchase/purchase_flow.h"

namespace talvero {

// Everything a page's PurchaseFlow shows, on the host of context. screen is
// the page's lifetime; context must stay alive while it is.
PurchaseFlowUi makePurchaseFlowUi(Gtk::Widget& context, std::optional<LifetimeToken> screen = std::nullopt);

// How to pay: "درگاه پرداخت" always, "کیف پول" only when the balance covers
// the price. None when dismissed.
Task<std::optional<PaymentMethod>> showPaymentMethodSheet(const Gtk::Widget& context, std::int64_t price,
                                                          std::int64_t balance, std::string title);
// The duration picker: the chosen plan's index.
Task<std::optional<std::int64_t>> pickDurationPlan(const Gtk::Widget& context, Product product);
// The tier picker: coming-soon and waiting tiers cannot be chosen.
Task<std::optional<ProductTier>> pickTier(const Gtk::Widget& context, Product product,
                                          std::set<std::string> waitingTierIds);
// True only for "ادامه پیش‌خرید".
Task<bool> confirmPreorder(const Gtk::Widget& context, ProductTier tier);
// A dismissible dialog with the message and "باشه".
void showInfoDialog(const Gtk::Widget& context, const std::string& message);

}  // namespace talvero
