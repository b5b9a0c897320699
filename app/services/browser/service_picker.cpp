/*
 * Offers an empty tab the services it can open, from a subscription list it fetches itself.
 * fetch() clears the last outcome and starts load(), which fills either the list or the error;
 * render() then shows the error with a retry, a loader or the cards. A tap hands this tab over to
 * the page's openServiceTab(). What a card says depends on the page's open tabs, so refresh() has
 * to follow a change of tabs; it draws again without a new request.
 */
#include "app/services/browser/service_picker.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/services/browser/browser_page.h"
#include "app/services/browser/browser_texts.h"

namespace talvero {

ServicePicker::ServicePicker(BrowserPage& page, TabPtr tab, ApiClient& api) : page_(page), tab_(std::move(tab)), api_(api) {
  set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_.set_size_request(std::min(620, 620), -1);
  column_.set_halign(Gtk::ALIGN_CENTER);
  setMargins(column_, 32, 20, 32, 20);
  add(column_);
  fetch();
}

// With both the list and the error empty, render() shows the loader, so the clearing has to come
// before it.
void ServicePicker::fetch() {
  subscriptions_.reset();
  error_.reset();
  render();
  spawn(load());
}

Task<void> ServicePicker::load() {
  // Taken before the wait: the picker can be destroyed while the request runs, and each path below
  // tests the token before it touches a field.
  LifetimeToken alive = lifetime_.token();
  try {
    auto list = co_await SubscriptionsRepository(api_).fetchMySubscriptions();
    if (!alive) co_return;
    subscriptions_ = std::move(list);
  } catch (const ApiError& error) {
    if (!alive) co_return;
    error_ = error.message;
  } catch (...) {
    if (!alive) co_return;
    error_ = browser_text::kPickerFailed;
  }
  render();
}

void ServicePicker::render() {
  // Built again as the tabs change: the focused card's successor keeps
  // the focus.
  FocusKeeper keepFocus(column_);
  // get_children() returns its own list, so taking children out does not disturb the loop.
  for (auto* child : column_.get_children()) column_.remove(*child), delete child;
  column_.pack_start(*Gtk::manage(makeText(browser_text::kPickerHeading, textStyle(TextRole::title))), false,
                     false);
  if (error_) {
    column_.pack_start(*Gtk::manage(new Notice(NoticeParams{.tone = Tone::danger, .text = *error_})), false,
                       false);
    auto* retry = Gtk::manage(new PanelButton(PanelButtonParams{.label = browser_text::kRetry,
                                                                .onPressed = [this] { fetch(); },
                                                                .variant = PanelButtonVariant::ghost,
                                                                .icon = icons::retry}));
    retry->set_halign(Gtk::ALIGN_START);
    column_.pack_start(*retry, false, false);
  } else if (!subscriptions_) {
    column_.pack_start(*Gtk::manage(new Loader()), false, false);
  } else {
    // A wrapping row: Tab walks its cards in reading order.
    auto* grid = Gtk::manage(new WrapRow(12));
    int shown = 0;
    for (const auto& subscription : *subscriptions_) {
      // card() dereferences the workspace without a test of its own, so this filter must keep out
      // subscriptions that have none.
      if (!subscription.isActive || !subscription.workspace || subscription.product.isFeature) continue;
      grid->add(*card(subscription));
      ++shown;
    }
    // Counts cards, not subscriptions: three inactive ones give a list of three but no card, and
    // the text for an empty picker appears.
    if (shown == 0) {
      column_.pack_start(*Gtk::manage(makeText(browser_text::kPickerNone,
                                               textStyle(TextRole::body).in(ColorRole::mutedText))),
                         false, false);
    } else {
      column_.pack_start(*grid, false, false);
    }
  }
  column_.show_all();
}

Gtk::Widget* ServicePicker::card(const Subscription& subscription) {
  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
  // The card is 140 wide with a padding of 12 on both sides, which leaves 116 for the content.
  content->set_size_request(140 - 24, -1);
  const Product& product = subscription.product;
  auto* logo = Gtk::manage(new ServiceLogo(product.iconSvg, product.slug, product.name, 38));
  logo->set_halign(Gtk::ALIGN_START);
  content->pack_start(*logo, false, false);
  auto* name = makeText(subscriptionDisplayName(subscription), textStyle(TextRole::subtitle).in(ColorRole::text));
  name->set_lines(2);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  content->pack_start(*Gtk::manage(name), false, false);
  std::string status;
  ColorRole color = ColorRole::mutedText;
  bool enabled = true;
  // Asked before placeTab(), so a service that is already open is shown as open and never as
  // replacing a tab or lacking room.
  if (page_.model().findTab(subscription.id)) {
    status = browser_text::kPickerOpen;
    color = ColorRole::successColor;
  } else {
    TabPlacement placement = page_.model().placeTab(subscription, *subscription.workspace);
    if (placement.tabToReplace) {
      status = std::string(browser_text::kPickerReplace) + tabTitle(*placement.tabToReplace);
    } else if (placement.tooMany) {
      status = browser_text::kPickerNoRoom;
      enabled = false;
    } else {
      status = formatDaysLeft(subscription.daysRemaining);
      color = ColorRole::accentColor;
    }
  }
  content->pack_start(*Gtk::manage(makeText(status, textStyle(TextRole::caption).in(color))), false, false);
  std::function<void()> onTap;
  if (enabled) {
    // The closure keeps its own copy, because the next fetch() drops the list that the reference
    // points into.
    onTap = [this, subscription] { spawn(page_.openServiceTab(tab_, subscription, *subscription.workspace)); };
  }
  auto* card = Gtk::manage(new PanelCard(*content, PanelCardParams{.padding = Insets::all(12), .onTap = onTap}));
  card->set_size_request(140, -1);
  if (!enabled) card->set_opacity(0.5);
  // A card without a tap handler may have no button, hence the test; the card itself gets the name
  // either way.
  if (auto* press = card->tapButton()) press->get_accessible()->set_name(subscriptionDisplayName(subscription));
  card->get_accessible()->set_name(subscriptionDisplayName(subscription));
  return card;
}

}  // namespace talvero
