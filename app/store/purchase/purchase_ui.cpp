/*
 * Draws the purchase flow's choices as panel sheets and its questions as modal dialogs, and turns
 * the user's tap into the result of a coroutine. Each sheet first gets its texts and flags as
 * plain data; a builder then makes rows from its own copy, and a row's tap pops the route with the
 * value that the awaiting caller receives. The dialogs go through showDialog, and their buttons
 * close them by an id that is known only after the modal is shown. makePurchaseFlowUi ties all of
 * this to one page widget.
 */
#include "app/store/purchase/purchase_ui.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/ui/kit/components.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/store/purchase/purchase_texts.h"

namespace talvero {

namespace t = purchase_text;

namespace {

constexpr int kDialogMaxWidth = 420;
// The duration picker's icon; the tier picker shows the same.
constexpr IconCode kPlanSheetIcon = icons::schedule;

// Without struck the column holds a single label, as in the plan rows; with it the old price goes
// on a second line.
Gtk::Widget* trailingText(const std::string& text, std::optional<std::string> struck = std::nullopt) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  auto* price = makeText(text, textStyle(TextRole::price).in(ColorRole::accentColor).oneLine());
  column->pack_start(*price, false, false);
  if (struck) {
    auto* list = makeText(*struck, textStyle(TextRole::small).in(ColorRole::subtleText).oneLine());
    auto attrs = Pango::AttrList();
    // An attribute with no range set covers the whole label, and the price needs no markup or
    // escaping.
    auto strike = Pango::Attribute::create_attr_strikethrough(true);
    attrs.insert(strike);
    list->set_attributes(attrs);
    column->pack_start(*list, false, false);
  }
  return column;
}

// A modal dialog surface on the host of context holding content; onClose
// hears the popped result.
ModalHost::ModalId showDialog(ModalHost& host, Gtk::Widget& content, ModalHost::CloseHandler onClose) {
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::dialogSurface(*surface);
  // The host's width less 48, kept between 280 and kDialogMaxWidth: a host of 400 gives 352, one
  // of 300 gives 280 and one of 1000 gives 420. The -1 leaves the height to the content.
  surface->set_size_request(std::min(kDialogMaxWidth, std::max(280, host.get_allocated_width() - 48)), -1);
  setMargins(content, 24, 24, 20, 24);
  surface->pack_start(content, true, true);
  auto id = host.showModal(*surface, ModalKind::dialog, true, std::move(onClose));
  // GTK 3 widgets start hidden, so the surface and the content packed into it are shown together
  // here.
  surface->show_all();
  return id;
}

}  // namespace

Task<std::optional<PaymentMethod>> showPaymentMethodSheet(const Gtk::Widget& context, std::int64_t price,
                                                          std::int64_t balance, std::string title) {
  const PaymentMethodSheet sheet = paymentMethodSheet(price, balance, title);
  // The builder owns a copy of the sheet's data, so it does not depend on this function's locals
  // when it is called.
  SheetBuilder build = [sheet](const SheetRoute& route) -> Gtk::Widget* {
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto row = [&](const OptionRow& option, IconCode icon, PaymentMethod method) {
      OptionTileParams p;
      p.icon = icon;
      p.title = option.title;
      p.subtitle = option.subtitle;
      // Without onTap a row cannot pop the route, so a wallet that falls short can be seen but
      // never becomes the result.
      if (option.enabled) {
        p.trailing = Gtk::make_managed<Chevron>();
        // route is copied, because the tap comes after the builder has returned and its reference
        // parameter is gone.
        p.onTap = [route, method] { route.pop(method); };
      }
      rows->pack_start(*Gtk::make_managed<OptionTile>(p), false, false);
    };
    row(sheet.gateway, icons::payments, PaymentMethod::gateway);
    row(sheet.wallet, icons::wallet, PaymentMethod::wallet);
    return rows;
  };
  co_return co_await showPanelSheet<PaymentMethod>(context, build, sheet.title, sheet.subtitle, icons::payments);
}

Task<std::optional<std::int64_t>> pickDurationPlan(const Gtk::Widget& context, Product product) {
  const PlanPicker picker = planPicker(product);
  SheetBuilder build = [picker](const SheetRoute& route) -> Gtk::Widget* {
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    for (std::size_t i = 0; i < picker.options.size(); ++i) {
      const PlanOption& option = picker.options[i];
      OptionTileParams p;
      p.title = option.title;
      p.subtitle = option.subtitle;
      p.trailing = trailingText(option.trailing);
      // i is captured by value, so each row keeps its own position: the second row pops 1. The
      // cast gives the popped value the type that showPanelSheet is asked for, not std::size_t.
      p.onTap = [route, i] { route.pop(static_cast<std::int64_t>(i)); };
      rows->pack_start(*Gtk::make_managed<OptionTile>(p), false, false);
    }
    return rows;
  };
  co_return co_await showPanelSheet<std::int64_t>(context, build, picker.title, picker.subtitle, kPlanSheetIcon);
}

Task<std::optional<ProductTier>> pickTier(const Gtk::Widget& context, Product product,
                                          std::set<std::string> waitingTierIds) {
  const TierPicker picker = tierPicker(product, waitingTierIds);
  // The options hold only texts, so the tiers are copied beside them to have the whole record to
  // return.
  SheetBuilder build = [picker, tiers = product.tiers](const SheetRoute& route) -> Gtk::Widget* {
    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    // Option i describes tier i, so both lists must keep the same order. The second bound ends the
    // loop at the shorter list and keeps tiers[i] in range.
    for (std::size_t i = 0; i < picker.options.size() && i < tiers.size(); ++i) {
      const TierOption& option = picker.options[i];
      OptionTileParams p;
      p.title = option.title;
      p.subtitle = option.subtitle;
      p.trailing = trailingText(option.trailing, option.struckListPrice);
      if (option.selectable) p.onTap = [route, tier = tiers[i]] { route.pop(tier); };
      rows->pack_start(*Gtk::make_managed<OptionTile>(p), false, false);
    }
    return rows;
  };
  // The tier sheet carries the plan sheet's icon.
  co_return co_await showPanelSheet<ProductTier>(context, build, picker.title, picker.subtitle, kPlanSheetIcon);
}

// Both buttons and every other way of closing end in the same close handler, which alone resolves
// the wait. With no host there is nowhere to ask, and the answer is false.
Task<bool> confirmPreorder(const Gtk::Widget& context, ProductTier tier) {
  ModalHost* host = ModalHost::of(context);
  if (!host) co_return false;
  const PreorderConfirmation text = preorderConfirmation(tier);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 18);
  NoticeParams notice;
  notice.tone = Tone::info;
  notice.text = text.text;
  notice.boldText = text.bold;
  notice.tailText = text.tail;
  column->pack_start(*Gtk::make_managed<Notice>(notice), false, false);
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  // The buttons are made before the modal has an id. They share this cell, which is filled when
  // showDialog returns; a plain copy would stay 0.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  PanelButtonParams go;
  go.label = t::kContinuePreorder;
  go.expand = true;
  go.onPressed = [host, id] { host->closeModal(*id, std::any(true)); };
  PanelButtonParams cancel;
  cancel.label = t::kCancel;
  cancel.variant = PanelButtonVariant::ghost;
  cancel.onPressed = [host, id] { host->closeModal(*id, std::any(false)); };
  actions->pack_start(*Gtk::make_managed<PanelButton>(go), true, true);
  actions->pack_start(*Gtk::make_managed<PanelButton>(cancel), false, false);
  column->pack_start(*actions, false, false);
  Completion<bool> closed;
  *id = showDialog(*host, *column, [closed](std::optional<std::any> result) mutable {
    // A close without a result and a result of another type both give a null pointer here, since
    // any_cast on a pointer does not throw. Both count as a refusal.
    const bool* confirmed = result ? std::any_cast<bool>(&*result) : nullptr;
    closed.resolve(confirmed && *confirmed);
  });
  co_return co_await closed;
}

// Returns as soon as the dialog is up: nothing waits for the closing, so no close handler is
// passed. Without a host the message is dropped.
void showInfoDialog(const Gtk::Widget& context, const std::string& message) {
  ModalHost* host = ModalHost::of(context);
  if (!host) return;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 20);
  auto* text = makeText(message, textStyle(TextRole::body).in(ColorRole::text).spaced(1.85));
  text->set_max_width_chars(40);
  column->pack_start(*text, false, false);
  auto id = std::make_shared<ModalHost::ModalId>(0);
  PanelButtonParams ok;
  ok.label = t::kOk;
  ok.variant = PanelButtonVariant::ghost;
  ok.expand = true;
  ok.onPressed = [host, id] { host->closeModal(*id); };
  column->pack_start(*Gtk::make_managed<PanelButton>(ok), false, false);
  *id = showDialog(*host, *column, nullptr);
}

PurchaseFlowUi makePurchaseFlowUi(Gtk::Widget& context, std::optional<LifetimeToken> screen) {
  // A widget cannot be copied into a lambda, so the callbacks hold this pointer, and none of them
  // checks it before use.
  Gtk::Widget* widget = &context;
  PurchaseFlowUi ui;
  ui.screen = screen;
  ui.showLoadingDialog = [widget]() -> CloseLoadingDialog {
    // Copies of the returned closer share one handle and so close the same dialog.
    auto handle = std::make_shared<LoadingDialogHandle>(showLoadingDialog(*widget));
    return [handle] { handle->close(); };
  };
  ui.pickDurationPlan = [widget](Product product) { return pickDurationPlan(*widget, std::move(product)); };
  ui.pickTier = [widget](Product product, std::set<std::string> waiting) {
    return pickTier(*widget, std::move(product), std::move(waiting));
  };
  ui.confirmPreorder = [widget](ProductTier tier) { return confirmPreorder(*widget, std::move(tier)); };
  ui.showPaymentMethodSheet = [widget](std::int64_t price, std::int64_t balance, std::string title) {
    return showPaymentMethodSheet(*widget, price, balance, std::move(title));
  };
  ui.showInfoDialog = [widget](const std::string& message) { showInfoDialog(*widget, message); };
  return ui;
}

}  // namespace talvero
