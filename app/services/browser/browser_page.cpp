#include "app/services/browser/browser_page.h"

#include <algorithm>
#include <cmath>

#include "app/core/api/process_config.h"
#include "app/core/format/persian_format.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/navigator.h"
#include "app/services/browser/browser_texts.h"
#include "app/services/browser/tab_chip.h"
#include "app/services/browser/web_address.h"
#include "app/services/downloads/download_save.h"
#include "app/services/downloads/downloads_texts.h"
#include "talvero/build_config.h"

namespace talvero {

namespace {

// After the frame: an idle call on the main loop.
void afterFrame(LifetimeToken alive, std::function<void()> fn) {
  Glib::signal_idle().connect_once([alive, fn = std::move(fn)] {
    if (alive) fn();
  });
}

// An empty tab's list of services to open.
class ServicePicker : public Gtk::ScrolledWindow {
 public:
  ServicePicker(BrowserPage& page, TabPtr tab, ApiClient& api) : page_(page), tab_(std::move(tab)), api_(api) {
    set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    column_.set_size_request(std::min(620, 620), -1);
    column_.set_halign(Gtk::ALIGN_CENTER);
    setMargins(column_, 32, 20, 32, 20);
    add(column_);
    fetch();
  }
  void refresh() { render(); }

 private:
  void fetch() {
    subscriptions_.reset();
    error_.reset();
    render();
    spawn(load());
  }
  Task<void> load() {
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
  void render() {
    // Built again as the tabs change: the focused card's successor keeps
    // the focus.
    FocusKeeper keepFocus(column_);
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
        if (!subscription.isActive || !subscription.workspace || subscription.product.isFeature) continue;
        grid->add(*card(subscription));
        ++shown;
      }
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
  Gtk::Widget* card(const Subscription& subscription) {
    auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8));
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
      onTap = [this, subscription] { spawn(page_.openServiceTab(tab_, subscription, *subscription.workspace)); };
    }
    auto* card = Gtk::manage(new PanelCard(*content, PanelCardParams{.padding = Insets::all(12), .onTap = onTap}));
    card->set_size_request(140, -1);
    if (!enabled) card->set_opacity(0.5);
    if (auto* press = card->tapButton()) press->get_accessible()->set_name(subscriptionDisplayName(subscription));
    card->get_accessible()->set_name(subscriptionDisplayName(subscription));
    return card;
  }

  BrowserPage& page_;
  TabPtr tab_;
  ApiClient& api_;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 16};
  std::optional<std::vector<Subscription>> subscriptions_;
  std::optional<std::string> error_;
  Lifetime lifetime_;
};

}  // namespace

// ---------------------------------------------------------------- page

BrowserPage::BrowserPage(const Subscription& subscription, const Workspace& workspace, BrowserDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), deps_(std::move(deps)) {
  if (!deps_.hub) deps_.hub = &OpenServiceHub::instance();
  if (!deps_.proxy) deps_.proxy = &ProxyController::instance();
  if (!deps_.api) deps_.api = &ApiClient::instance();
  if (!deps_.navigator.navigatorFor) deps_.navigator.navigatorFor = inAppNavigator;
  if (!deps_.session.api) deps_.session.api = deps_.api;
  get_style_context()->add_class("bg-pageBackground");

  model_.openTab(subscription, workspace, nullptr);
  proxyOnAtOpen_ = deps_.proxy->connected();
  servedRequestId_ = deps_.hub->requestId();
  deps_.hub->attachBrowser(this);
  hubListener_ = deps_.hub->listen([this] { rebuildBars(); });
  proxyListener_ = deps_.proxy->listen([this] { onProxyChanged(); });
  if (deps_.auth) {
    authListener_ = deps_.auth->listen([this] { leaveWhenLoggedOut(); });
  }

  // Every cookie of the web views goes before the first tab sets its own.
  cookieReset_ = std::make_shared<Completion<void>>();
  auto* environment = deps_.session.environment ? deps_.session.environment() : engine::plugins().webViewEnvironment();
  if (environment) {
    environment->clearCookies([reset = cookieReset_](bool) { reset->resolve(); });
  } else {
    cookieReset_->resolve();
  }
  deps_.session.cookieReset = cookieReset_;

  tabBar_.set_size_request(-1, 44);
  stripScroll_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_NEVER);
  stripScroll_.set_propagate_natural_width(true);
  stripScroll_.add(strip_);
  // A row that scrolls shows the current chip whole once its chips are laid
  // out after a change of tabs.
  strip_.signal_size_allocate().connect([this](Gtk::Allocation&) {
    if (!revealPending_) return;
    revealPending_ = false;
    Glib::signal_idle().connect_once([this, alive = lifetime_.token()] {
      if (alive) revealCurrentChip();
    });
  });
  setUpChipDrag();
  strip_.get_accessible()->set_role(Atk::ROLE_PAGE_TAB_LIST);
  tabBar_.pack_start(stripScroll_, false, false);
  // The kit's icon button takes the whole 44 of its room; its name tells it
  // from an empty tab's chip, titled the same.
  auto* newTabButton = Gtk::manage(new PanelIconButton(icons::add, browser_text::kNewTab, [this] { newTab(); }));
  newTabButton->get_accessible()->set_name(browser_text::kOpenNewTab);
  tabBar_.pack_start(*newTabButton, false, false);
  // The options menu, shown only while narrow.
  menuButton_.set_tooltip_text(browser_text::kOptions);
  menuButton_.get_accessible()->set_name(browser_text::kOptions);
  auto* more = Gtk::manage(new Icon(icons::more, 20, ColorRole::text));
  more->show();
  menuButton_.add(*more);
  menuButton_.set_no_show_all(true);
  tabBar_.pack_end(menuButton_, false, false);
  pack_start(tabBar_, false, false);
  topBar_.set_size_request(-1, 46);
  auto* reload = Gtk::manage(new PanelIconButton(icons::retry, browser_text::kReload, [this] { reloadCurrentTab(); }));
  reloadButton_ = reload;
  reload->show();
  topBar_.pack_start(*reload, false, false);
  topBar_.set_no_show_all(true);
  addressField_.set_size_request(-1, 34);
  addressField_.set_valign(Gtk::ALIGN_CENTER);
  addressField_.get_style_context()->add_class("bg-softBackground");
  setMargins(addressField_, 0, 12, 0, 0);
  topBar_.pack_start(addressField_, true, true);
  addressField_.show();
  pack_start(topBar_, false, false);
  progressLine_.set_size_request(-1, 2);
  pack_start(progressLine_, false, false);
  views_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  pack_start(views_, true, true);

  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // A page mounted after the login ended leaves at once.
    leaveWhenLoggedOut();
    keyPress_.disconnect();
    keyRelease_.disconnect();
    focusOut_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      keyPress_ = window->signal_key_press_event().connect([this](GdkEventKey* e) { return onKey(e, true); }, false);
      keyRelease_ =
          window->signal_key_release_event().connect([this](GdkEventKey* e) { return onKey(e, false); }, false);
      // A key released while another window has the focus sends no release
      // here: forget every held key, or its next press would count as held.
      focusOut_ = window->signal_focus_out_event().connect([this](GdkEventFocus*) {
        heldKeys_.clear();
        return false;
      });
    }
  });
  rebuild();
  show_all_children();
}

BrowserPage::~BrowserPage() {
  keyPress_.disconnect();
  keyRelease_.disconnect();
  focusOut_.disconnect();
  hubListener_.reset();
  proxyListener_.reset();
  authListener_.reset();
  deps_.hub->detachBrowser(this);
  for (const auto& tab : model_.viewOrder()) tab->status->markDisposed();
  statusListeners_.clear();
  // Cookies go again, not waited for; the queue keeps them before any later
  // page's own.
  auto* environment = deps_.session.environment ? deps_.session.environment() : engine::plugins().webViewEnvironment();
  if (environment) environment->clearCookies(nullptr);
}

ServiceTabView* BrowserPage::tabView(const TabPtr& tab) const {
  auto it = tab ? serviceViews_.find(tab->viewKey) : serviceViews_.end();
  return it == serviceViews_.end() ? nullptr : it->second;
}

void BrowserPage::snack(const std::string& text) {
  InAppNavigator navigator = deps_.navigator.navigatorFor(*this);
  if (navigator.showSnack) navigator.showSnack(text);
}

void BrowserPage::downloadSnack(const DownloadSnack& snack) {
  if (!deps_.navigator.snack) {
    this->snack(snack.text);
    return;
  }
  std::optional<std::pair<std::string, std::function<void()>>> action;
  if (!snack.openPath.empty()) {
    action = std::make_pair(std::string(downloads_text::kOpenAction), [saved = SavedDownload{snack.openPath, snack.openPath}] {
      spawn([](SavedDownload saved) -> Task<void> { co_await openSavedDownload(saved); }(saved));
    });
  }
  deps_.navigator.snack(*this, snack.text, static_cast<unsigned>(snack.duration.count() * 1000), std::move(action));
}

void BrowserPage::addView(const TabPtr& tab) {
  Gtk::Widget* widget = nullptr;
  if (tab->empty()) {
    widget = Gtk::manage(new ServicePicker(*this, tab, *deps_.api));
  } else {
    std::weak_ptr<BrowserTab> weak = tab;
    ServiceTabViewParams params{
        .tab = tab,
        .session = deps_.session,
        .onClose = [this, weak](std::optional<std::string> message) {
          if (auto t = weak.lock()) closeTab(t, std::move(message));
        },
        .isActive = [this, weak] { return weak.lock() == model_.current() && deps_.hub->servicesShown(); },
        .hub = deps_.hub,
        .showSnack = [this](const DownloadSnack& snack) { downloadSnack(snack); }};
    auto* view = Gtk::manage(new ServiceTabView(std::move(params)));
    serviceViews_[tab->viewKey] = view;
    widget = view;
  }
  viewWidgets_[tab->viewKey] = widget;
  viewTabs_[tab->viewKey] = tab;
  statusListeners_[tab->viewKey] = tab->status->listen([this] { rebuildBars(); });
  views_.add(*widget, std::to_string(tab->viewKey));
  widget->show_all();
}

void BrowserPage::disposeTab(const TabPtr& tab) {
  tab->status->markDisposed();
  viewTabs_.erase(tab->viewKey);
  statusListeners_.erase(tab->viewKey);
  serviceViews_.erase(tab->viewKey);
  auto it = viewWidgets_.find(tab->viewKey);
  if (it != viewWidgets_.end()) {
    Gtk::Widget* widget = it->second;
    viewWidgets_.erase(it);
    views_.remove(*widget);
    delete widget;
  }
}

// The views follow viewOrder: new tabs get theirs appended; nothing is ever
// re-parented.
void BrowserPage::rebuild() {
  for (const auto& tab : model_.viewOrder()) {
    if (!viewWidgets_.count(tab->viewKey)) addView(tab);
  }
  std::vector<TabPtr> gone;
  for (const auto& [key, tab] : viewTabs_) {
    bool present = std::any_of(model_.viewOrder().begin(), model_.viewOrder().end(),
                               [&tab = tab](const TabPtr& t) { return t == tab; });
    if (!present) gone.push_back(tab);
  }
  for (const auto& tab : gone) {
    // After the frame, as the tab's own status goes with it.
    afterFrame(lifetime_.token(), [this, tab] { disposeTab(tab); });
  }
  if (const auto& current = model_.current()) views_.set_visible_child(std::to_string(current->viewKey));
  rebuildBars();
  revealPending_ = true;
  afterFrame(lifetime_.token(), [this] { publishTabs(); });
}

void BrowserPage::rebuildBars() {
  if (leaving_) return;
  if (chipDrag_) {
    barsDeferred_ = true;
    return;
  }
  barsDeferred_ = false;
  const int n = std::max<int>(1, static_cast<int>(model_.tabs().size()));
  // The chips' row takes at most the bar less the new-tab button's room,
  // and scrolls when the chips need more.
  const int w = std::max(0, barWidth_ - 44);
  const int width = wide_ ? std::clamp(w / n, 120, 230) : std::clamp(w / n, 104, 190);
  stripScroll_.set_max_content_width(w);
  const TabPtr& current = model_.current();
  if (chipTabs_ == model_.tabs() && chipCurrent_ == current && chipWidth_ == width) {
    // Only a status changed: the chips stay (and keep the focus).
    for (auto* child : strip_.get_children()) {
      if (auto* chip = dynamic_cast<TabChip*>(child)) chip->updateStatus();
    }
  } else {
    // The chip that had the focus, or the current one when its tab went,
    // takes it again.
    std::optional<TabPtr> focused;
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    if (Gtk::Widget* focus = window ? window->get_focus() : nullptr; focus && focus->is_ancestor(strip_)) {
      focused = TabPtr{};
      for (Gtk::Widget* w = focus; w && w != &strip_; w = w->get_parent()) {
        if (auto* chip = dynamic_cast<TabChip*>(w)) focused = chip->tab();
      }
    }
    discardChildren(strip_);
    for (const auto& tab : model_.tabs()) {
      std::weak_ptr<BrowserTab> weak = tab;
      TabChipActions actions{
          .select = [this, weak] { if (auto t = weak.lock()) selectTab(t); },
          .close = [this, weak] { if (auto t = weak.lock()) closeTab(t); },
          .tapAllowed = [this] { return tapAllowed(); },
          .moveFocus = [this, weak](int step) { if (auto t = weak.lock()) moveChipFocus(t, step); }};
      strip_.pack_start(*Gtk::manage(new TabChip(tab, width, tab == current, std::move(actions))), false, false);
    }
    chipTabs_ = model_.tabs();
    chipCurrent_ = current;
    chipWidth_ = width;
    if (focused) focusTab(model_.contains(*focused) ? *focused : current);
  }
  tabBar_.set_size_request(-1, wide_ ? 44 : 48);
  const bool ready = current && current->status->ready();
  menuButton_.set_visible(!wide_);
  if (!wide_) {
    auto* menu = Gtk::manage(new Gtk::Menu());
    if (current && current->subscription) {
      auto* header = Gtk::manage(new Gtk::MenuItem(
          tabTitle(*current) + " · " + formatDaysLeft(current->subscription->daysRemaining)));
      header->set_sensitive(false);
      menu->append(*header);
    }
    auto item = [menu](const char* label, bool enabled, std::function<void()> action) {
      auto* entry = Gtk::manage(new Gtk::MenuItem(label));
      entry->set_sensitive(enabled);
      entry->signal_activate().connect(action);
      menu->append(*entry);
    };
    item(browser_text::kReload, ready, [this] { reloadCurrentTab(); });
    item(browser_text::kNewTab, true, [this] { newTab(); });
    item(browser_text::kCloseThisTab, true, [this] { closeTab(model_.current()); });
    item(browser_text::kBackToPanel, true, [this] { deps_.hub->showPanel(); });
    menu->show_all();
    menuButton_.set_popup(*menu);
  }

  topBar_.set_visible(wide_);
  reloadButton_->set_sensitive(ready);
  discardChildren(addressField_);
  if (current && current->subscription) {
    const Product& product = current->subscription->product;
    addressField_.pack_start(*Gtk::manage(new ServiceLogo(product.iconSvg, product.slug, product.name, 18)), false,
                             false);
    addressField_.pack_start(*Gtk::manage(makeText(tabTitle(*current), textStyle(TextRole::body).oneLine())), false,
                             false);
    addressField_.pack_end(*Gtk::manage(makeText(formatDaysLeft(current->subscription->daysRemaining),
                                                 textStyle(TextRole::caption).in(ColorRole::accentColor))),
                           false, false);
  } else {
    addressField_.pack_start(*Gtk::manage(new Icon(icons::globe, 18, ColorRole::mutedText)), false, false);
    addressField_.pack_start(*Gtk::manage(makeText(browser_text::kPickService,
                                                   textStyle(TextRole::body).in(ColorRole::mutedText))),
                             false, false);
  }

  for (auto* child : progressLine_.get_children()) progressLine_.remove(*child), delete child;
  if (ready && current->status->progress() < 1) {
    auto* bar = Gtk::manage(new Gtk::ProgressBar());
    if (current->status->progress() > 0) {
      bar->set_fraction(current->status->progress());
    } else {
      bar->pulse();
    }
    progressLine_.pack_start(*bar, true, true);
  } else {
    auto* line = Gtk::manage(new Gtk::EventBox());
    line->set_size_request(-1, 1);
    line->get_style_context()->add_class("bg-border");
    progressLine_.pack_start(*line, true, true);
  }
  strip_.show_all();
  addressField_.show_all();
  progressLine_.show_all();
}

void BrowserPage::focusTab(const TabPtr& tab) {
  auto* chip = dynamic_cast<TabChip*>(chipOf(tab));
  if (!chip) return;
  chip->grab_focus();
  // The chip shows whole in a row that scrolls.
  int x = 0, y = 0;
  if (!chip->get_mapped() || !chip->translate_coordinates(strip_, 0, 0, x, y)) return;
  auto adjustment = stripScroll_.get_hadjustment();
  const double right = x + chip->get_allocated_width();
  if (x < adjustment->get_value()) {
    adjustment->set_value(x);
  } else if (right > adjustment->get_value() + adjustment->get_page_size()) {
    adjustment->set_value(right - adjustment->get_page_size());
  }
}

void BrowserPage::focusCurrentTab() { focusTab(model_.current()); }

void BrowserPage::moveChipFocus(const TabPtr& from, int step) {
  const int n = static_cast<int>(model_.tabs().size());
  const int i = model_.indexOf(from);
  if (n == 0 || i < 0) return;
  focusTab(model_.tabs()[((i + step) % n + n) % n]);
}

void BrowserPage::revealCurrentChip() {
  Gtk::Widget* chip = chipOf(model_.current());
  int x = 0, y = 0;
  if (!chip || !chip->get_mapped() || !chip->translate_coordinates(strip_, 0, 0, x, y)) return;
  auto adjustment = stripScroll_.get_hadjustment();
  const double page = adjustment->get_page_size();
  const double right = x + chip->get_allocated_width();
  if (x < adjustment->get_value()) {
    adjustment->set_value(x);
  } else if (right > adjustment->get_value() + page) {
    adjustment->set_value(right - page);
  }
}

void BrowserPage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  if (allocation.get_width() != barWidth_) {
    barWidth_ = allocation.get_width();
    wide_ = barWidth_ >= kWideBrowserWidth;
    afterFrame(lifetime_.token(), [this] { rebuildBars(); });
  }
}

void BrowserPage::publishTabs() {
  if (leaving_ || !get_parent()) return;
  std::vector<OpenTabSummary> summaries;
  for (const auto& tab : model_.tabs()) {
    if (tab->empty()) continue;
    summaries.push_back({tab->subscription->id, subscriptionDisplayName(*tab->subscription),
                         tab->subscription->product, tab == model_.current()});
  }
  deps_.hub->publishOpenTabs(summaries);
}

void BrowserPage::selectTab(const TabPtr& tab) {
  if (!model_.contains(tab) || tab == model_.current()) return;
  model_.selectTab(tab);
  rebuild();
}

void BrowserPage::openInBrowser(const Subscription& subscription, const Workspace& workspace,
                                const std::optional<std::string>& path) {
  TabPtr tab = model_.findTab(subscription.id);
  if (!tab) {
    spawn(openServiceTab(nullptr, subscription, path ? workspaceWithPath(workspace, path) : workspace));
    return;
  }
  selectTab(tab);
  if (!path) return;
  std::optional<std::string> address;
  if (tab->workspace->viaPinnedUrl) {
    if (workspace.pinnedUrl) address = *workspace.pinnedUrl + *path;
  } else if (!isWorkspaceLink(*tab->workspace)) {
    if (auto resolved = resolveWebAddress(tab->workspace->url, *path)) address = resolved->text;
  }
  if (!address) return;
  if (!tab->status->controller) {
    snack(browser_text::kNotReadyYet);
  } else {
    tab->status->controller->loadUri(*address);
  }
}

Task<bool> BrowserPage::confirmReplaceTab(TabPtr tab, Subscription subscription) {
  const std::string name = subscriptionDisplayName(subscription);
  if (!deps_.navigator.confirm) co_return false;
  co_return co_await deps_.navigator.confirm(
      *this, browser_text::kOpen, name + browser_text::kReplaceMiddle + tabTitle(*tab) + browser_text::kReplaceTail,
      browser_text::kReplaceTitle + name);
}

Task<void> BrowserPage::openServiceTab(TabPtr requesting, Subscription subscription, Workspace workspace) {
  LifetimeToken alive = lifetime_.token();
  // Opened from the service picker with the keyboard: the picker goes, and
  // its tab's chip takes the focus.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  const auto inPicker = [this, window] {
    Gtk::Widget* focus = window ? window->get_focus() : nullptr;
    for (Gtk::Widget* w = focus; w && w != &views_; w = w->get_parent()) {
      if (dynamic_cast<ServicePicker*>(w)) return true;
    }
    return false;
  };
  const bool fromPicker = inPicker();
  const auto settleFocus = [this, window, fromPicker, inPicker] {
    if (fromPicker && window && (!window->get_focus() || inPicker())) focusCurrentTab();
  };
  TabPtr existing = model_.findTab(subscription.id);
  if (!existing) {
    TabPlacement placement = model_.placeTab(subscription, workspace);
    TabPtr confirmed = placement.tabToReplace;
    if (confirmed) {
      bool ok = co_await confirmReplaceTab(confirmed, subscription);
      if (!ok || !alive) co_return;
    }
    if (leaving_) co_return;
    placement = model_.placeTab(subscription, workspace);
    if (placement.tabToReplace && placement.tabToReplace != confirmed) co_return;
    if (placement.tooMany) {
      snack(browser_text::kTooManyHead + toPersianDigits(kMaxServiceTabs) + browser_text::kTooManyTail);
      co_return;
    }
    TabPtr target = placement.tabToReplace;
    if (!target && model_.contains(requesting)) target = requesting;
    model_.openTab(subscription, placement.workspace, target);
    rebuild();
    if (target == requesting && target) {
      settleFocus();
      co_return;
    }
  } else {
    selectTab(existing);
  }
  if (requesting && model_.contains(requesting) && requesting->empty() && model_.tabs().size() > 1) {
    closeTab(requesting);
  }
  settleFocus();
}

void BrowserPage::newTab() {
  if (leaving_) return;
  model_.newTab();
  rebuild();
}

void BrowserPage::closeTab(const TabPtr& tab, std::optional<std::string> message) {
  if (!model_.contains(tab)) return;
  if (model_.tabs().size() == 1) {
    leaveBrowser(std::move(message));
    return;
  }
  if (message) snack(tabTitle(*tab) + ": " + *message);
  model_.removeTab(tab);
  rebuild();
  if (tab->workspace && !isWorkspaceLink(*tab->workspace)) {
    auto* environment =
        deps_.session.environment ? deps_.session.environment() : engine::plugins().webViewEnvironment();
    auto address = parseWebAddress(tab->workspace->url);
    if (environment && address) {
      engine::WebCookie cookie;
      cookie.uri = address->scheme + "://" + address->host + "/";
      cookie.name = tab->workspace->choiceCookie;
      cookie.domain = tab->workspace->cookieDomain;
      environment->deleteCookie(cookie, nullptr);
    }
  }
}

void BrowserPage::cycleTab(int delta) {
  if (model_.tabs().size() <= 1) return;
  // The focus in the strip or in the tab going out of sight moves to the
  // chip of the tab now shown (out of a web view, which keeps Tab).
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  const bool follow = focus && (focus->is_ancestor(strip_) || focus->is_ancestor(views_));
  model_.cycleTab(delta);
  rebuild();
  if (follow) focusCurrentTab();
}

void BrowserPage::reloadCurrentTab() {
  if (const auto& current = model_.current(); current && current->status->controller) {
    current->status->controller->reload();
  }
}

void BrowserPage::reorderTabs(int oldIndex, int newIndex) {
  model_.reorderTabs(oldIndex, newIndex);
  rebuildBars();
  afterFrame(lifetime_.token(), [this] { publishTabs(); });
}

void BrowserPage::leaveBrowser(std::optional<std::string> message) {
  if (leaving_) return;
  leaving_ = true;
  deps_.hub->detachBrowser(this);
  OpenServiceHub* hub = deps_.hub;
  const int served = servedRequestId_;
  afterFrame(lifetime_.token(), [this, hub, served, message] {
    if (hub->requestId() != served) return;
    if (message) snack(*message);
    if (hub->servicesInFront()) {
      InAppNavigator navigator = deps_.navigator.navigatorFor(*this);
      if (navigator.popToFirstRoute) navigator.popToFirstRoute();
    }
    hub->endRequest(served);
  });
}

void BrowserPage::leaveWhenLoggedOut() {
  if (deps_.auth && deps_.auth->status() != AuthStatus::authenticated && get_parent()) leaveBrowser();
}

void BrowserPage::handleBrowserBack() {
  if (auto* view = tabView(model_.current()); view && view->webView() && view->webView()->canGoBack()) {
    view->webView()->goBack();
    return;
  }
  if (model_.contains(model_.current())) deps_.hub->showPanel();
}

void BrowserPage::onProxyChanged() {
  if (deps_.proxy->busy()) return;
  if (deps_.proxy->connected() != proxyOnAtOpen_) {
    proxyOnAtOpen_ = deps_.proxy->connected();
    leaveBrowser(browser_text::kProxyChanged);
  }
}

bool BrowserPage::routeCovered() const { return deps_.navigator.covered && deps_.navigator.covered(*this); }

bool BrowserPage::shortcutsActive() const {
  return get_parent() && !leaving_ && deps_.hub->servicesInFront() && !routeCovered();
}

bool BrowserPage::browserKeyHandler(const KeyPress& key) {
  BrowserKey action = browserKeyAction(key);
  if (action == BrowserKey::none || !shortcutsActive()) return false;
  switch (action) {
    case BrowserKey::newTab: newTab(); break;
    case BrowserKey::closeTab: closeTab(model_.current()); break;
    case BrowserKey::nextTab: cycleTab(+1); break;
    case BrowserKey::previousTab: cycleTab(-1); break;
    case BrowserKey::reload: reloadCurrentTab(); break;
    case BrowserKey::none: break;
  }
  return true;
}

bool BrowserPage::onKey(GdkEventKey* event, bool press) {
  if (!press) {
    heldKeys_.erase(event->hardware_keycode);
    return false;
  }
  const bool repeat = !heldKeys_.insert(event->hardware_keycode).second;
  KeyPress key;
  key.keyval = event->keyval;
  key.keycode = event->hardware_keycode;
  key.control = event->state & GDK_CONTROL_MASK;
  key.alt = event->state & GDK_MOD1_MASK;
  key.meta = event->state & (GDK_META_MASK | GDK_SUPER_MASK);
  key.shift = event->state & GDK_SHIFT_MASK;
  key.repeat = repeat;
  return browserKeyHandler(key);
}

// ---------------------------------------------------------------- drag to reorder

// Wide, a chip moves as soon as the pointer leaves the drag threshold;
// narrow, only after a long press. The strip is not rebuilt during a drag,
// and the views are never touched: dropping only reorders the tabs.
void BrowserPage::setUpChipDrag() {
  stripDrag_ = Gtk::GestureDrag::create(strip_);
  stripDrag_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  stripDrag_->set_button(GDK_BUTTON_PRIMARY);
  stripDrag_->signal_drag_begin().connect([this](double x, double y) { chipPressed(x, y); });
  stripDrag_->signal_drag_update().connect([this](double dx, double dy) { chipMoved(dx, dy); });
  stripDrag_->signal_drag_end().connect([this](double, double) { chipReleased(true); });
  stripDrag_->signal_cancel().connect([this](GdkEventSequence*) { chipReleased(false); });
  stripLongPress_ = Gtk::GestureLongPress::create(strip_);
  stripLongPress_->set_propagation_phase(Gtk::PHASE_CAPTURE);
  stripLongPress_->set_button(GDK_BUTTON_PRIMARY);
  stripLongPress_->signal_pressed().connect([this](double, double) { chipLongPressed(); });
}

namespace {

// The widget's rectangle in the coordinates of ancestor.
std::optional<Gdk::Rectangle> rectIn(Gtk::Widget& widget, Gtk::Widget& ancestor) {
  int x = 0, y = 0;
  if (!widget.get_mapped() || !widget.translate_coordinates(ancestor, 0, 0, x, y)) return std::nullopt;
  return Gdk::Rectangle(x, y, widget.get_allocated_width(), widget.get_allocated_height());
}

bool inside(const Gdk::Rectangle& r, double x, double y) {
  return x >= r.get_x() && y >= r.get_y() && x < r.get_x() + r.get_width() && y < r.get_y() + r.get_height();
}

}  // namespace

Gtk::Widget* BrowserPage::chipOf(const TabPtr& tab) {
  if (!tab) return nullptr;
  for (auto* child : strip_.get_children()) {
    if (auto* chip = dynamic_cast<TabChip*>(child); chip && chip->tab() == tab) return chip;
  }
  return nullptr;
}

TabPtr BrowserPage::draggedTab() const { return chipDrag_ && chipDrag_->active ? chipDrag_->tab.lock() : nullptr; }

void BrowserPage::chipPressed(double x, double y) {
  tapSuppressed_ = false;
  chipDrag_.reset();
  if (leaving_) return;
  for (auto* child : strip_.get_children()) {
    auto* chip = dynamic_cast<TabChip*>(child);
    auto rect = chip ? rectIn(*chip, strip_) : std::nullopt;
    if (!rect || !inside(*rect, x, y)) continue;
    auto close = rectIn(chip->closeButton(), strip_);
    if (close && inside(*close, x, y)) return;
    TabPtr tab = chip->tab();
    if (!tab) return;
    ChipDrag drag;
    drag.tab = tab;
    drag.startX = drag.x = x;
    drag.startY = y;
    drag.grabX = x - rect->get_x();
    drag.top = rect->get_y();
    drag.armed = wide_;
    chipDrag_ = drag;
    return;
  }
}

void BrowserPage::chipLongPressed() {
  if (!chipDrag_ || chipDrag_->active || wide_) return;
  chipDrag_->armed = true;
  startChipDrag();
}

void BrowserPage::chipMoved(double dx, double dy) {
  if (!chipDrag_) return;
  chipDrag_->x = chipDrag_->startX + dx;
  if (!chipDrag_->active) {
    if (!chipDrag_->armed) return;
    const int threshold = Gtk::Settings::get_default()->property_gtk_dnd_drag_threshold();
    if (std::hypot(dx, dy) < threshold) return;
    startChipDrag();
    if (!chipDrag_) return;
  }
  moveDragProxy(chipDrag_->x);
}

void BrowserPage::startChipDrag() {
  Gtk::Widget* chip = chipOf(chipDrag_->tab.lock());
  if (!chip) {
    chipDrag_.reset();
    return;
  }
  chipDrag_->active = true;
  stripDrag_->set_state(Gtk::EVENT_SEQUENCE_CLAIMED);
  // The chip as it is drawn, carried on a transparent surface without a
  // shadow (a pop-up window: no frame from the window manager).
  const int w = chip->get_allocated_width(), h = chip->get_allocated_height();
  dragImage_ = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, w, h);
  {
    auto cr = Cairo::Context::create(dragImage_);
    gtk_widget_draw(chip->gobj(), cr->cobj());
  }
  chip->set_opacity(0.35);
  dragProxy_ = std::make_unique<Gtk::Window>(Gtk::WINDOW_POPUP);
  Gtk::Window& proxy = *dragProxy_;
  proxy.set_type_hint(Gdk::WINDOW_TYPE_HINT_DND);
  if (auto* toplevel = dynamic_cast<Gtk::Window*>(get_toplevel())) proxy.set_transient_for(*toplevel);
  if (auto visual = proxy.get_screen()->get_rgba_visual()) gtk_widget_set_visual(GTK_WIDGET(proxy.gobj()), visual->gobj());
  proxy.set_app_paintable(true);
  proxy.set_accept_focus(false);
  proxy.set_default_size(w, h);
  proxy.signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>& cr) {
        cr->set_operator(Cairo::OPERATOR_SOURCE);
        cr->set_source_rgba(0, 0, 0, 0);
        cr->paint();
        cr->set_operator(Cairo::OPERATOR_OVER);
        if (dragImage_) {
          cr->set_source(dragImage_, 0, 0);
          cr->paint();
        }
        return true;
      },
      false);
  moveDragProxy(chipDrag_->x);
  proxy.show();
}

void BrowserPage::moveDragProxy(double x) {
  if (!dragProxy_ || !chipDrag_ || !strip_.get_window()) return;
  int ox = 0, oy = 0;
  strip_.get_window()->get_origin(ox, oy);
  const Gtk::Allocation a = strip_.get_allocation();
  dragProxy_->move(ox + a.get_x() + static_cast<int>(x - chipDrag_->grabX), oy + a.get_y() + chipDrag_->top);
}

void BrowserPage::chipReleased(bool drop) {
  if (!chipDrag_) return;
  const ChipDrag drag = *chipDrag_;
  chipDrag_.reset();
  int from = -1, slot = -1;
  if (drag.active) {
    tapSuppressed_ = true;
    dragProxy_.reset();
    dragImage_.clear();
    TabPtr tab = drag.tab.lock();
    if (Gtk::Widget* chip = chipOf(tab)) chip->set_opacity(1);
    from = tab ? model_.indexOf(tab) : -1;
    // The drop slot: after every chip whose middle the pointer has passed
    // in reading order.
    if (drop && from >= 0) {
      slot = 0;
      const bool rtl = strip_.get_direction() == Gtk::TEXT_DIR_RTL;
      for (int i = 0; i < static_cast<int>(model_.tabs().size()); ++i) {
        Gtk::Widget* chip = chipOf(model_.tabs()[i]);
        auto rect = chip ? rectIn(*chip, strip_) : std::nullopt;
        if (!rect) continue;
        const double middle = rect->get_x() + rect->get_width() / 2.0;
        if (rtl ? drag.x < middle : drag.x > middle) slot = i + 1;
      }
    }
  }
  // After the event: the chip under the pointer must outlive its dispatch.
  afterFrame(lifetime_.token(), [this, from, slot] {
    if (from >= 0 && slot >= 0) {
      reorderTabs(from, slot);
    } else if (barsDeferred_) {
      rebuildBars();
    }
  });
}

// ---------------------------------------------------------------- host

KeepAliveOffstage::KeepAliveOffstage(Gtk::Widget& child) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), child_(child) {
  pack_start(child_, true, true);
}

void KeepAliveOffstage::setOffstage(bool offstage) {
  if (offstage == offstage_) return;
  offstage_ = offstage;
  // Unmapped, never unparented: the web views keep their pages.
  child_.set_child_visible(!offstage);
  queue_resize();
}

ServicesHost::ServicesHost(BrowserDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), deps_(std::move(deps)) {
  if constexpr (build::kDemoFlavour) {
    // The demo panel's own CA, for its service pages; never in a release build.
    static const bool trusted = [] {
      auto demo = readDemoPanelOverride(bundleDataDir());
      auto* environment = engine::plugins().webViewEnvironment();
      if (demo && environment) environment->trustAuthority(demo->rootsPem);
      return true;
    }();
    (void)trusted;
  }
  hub_ = deps_.hub ? deps_.hub : &OpenServiceHub::instance();
  deps_.hub = hub_;
  hubListener_ = hub_->listen([this] { update(); });
  // While the panel is in front, the last control outside the layer that had
  // the focus: the one that opened the browser when the layer shows.
  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    setFocus_.disconnect();
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
      setFocus_ = window->signal_set_focus().connect([this](Gtk::Widget* focus) {
        // Not while the focus is given back (the title bar, built again as
        // the layer hides, takes it back on its switch meanwhile).
        if (focus && !shown_ && !focusIdle_.connected() && !focus->is_ancestor(*this)) setOpener(focus->gobj());
      });
    }
  });
  update();
}

ServicesHost::~ServicesHost() {
  hubListener_.reset();
  setFocus_.disconnect();
  focusIdle_.disconnect();
  setOpener(nullptr);
}

void ServicesHost::setOpener(GtkWidget* widget) {
  if (opener_ == widget) return;
  if (opener_) g_object_remove_weak_pointer(G_OBJECT(opener_), reinterpret_cast<gpointer*>(&opener_));
  opener_ = widget;
  if (opener_) g_object_add_weak_pointer(G_OBJECT(opener_), reinterpret_cast<gpointer*>(&opener_));
}

// Once the shell has switched its layers: the browser's current tab takes
// the focus when it shows; the control that opened it gets it back when the
// panel returns, while that control is still on the screen.
void ServicesHost::placeFocus() {
  focusIdle_.disconnect();
  focusIdle_ = Glib::signal_idle().connect(
      [this] {
        if (shown_) {
          if (page_) page_->focusCurrentTab();
        } else if (opener_ && gtk_widget_is_drawable(opener_) && gtk_widget_get_toplevel(opener_) == GTK_WIDGET(get_toplevel()->gobj())) {
          gtk_widget_grab_focus(opener_);
        }
        return false;
      },
      Glib::PRIORITY_DEFAULT_IDLE);
}

void ServicesHost::update() {
  const auto& request = hub_->pendingRequest();
  if (keeper_ && (!request || hub_->requestId() != pageRequestId_)) {
    remove(*keeper_);
    delete keeper_;
    keeper_ = nullptr;
    page_ = nullptr;
  }
  if (request && !keeper_) {
    pageRequestId_ = hub_->requestId();
    page_ = Gtk::manage(new BrowserPage(request->subscription, request->workspace, deps_));
    keeper_ = Gtk::manage(new KeepAliveOffstage(*page_));
    pack_start(*keeper_, true, true);
    keeper_->show_all();
  }
  if (keeper_) keeper_->setOffstage(!hub_->servicesShown());
  const bool shown = keeper_ && hub_->servicesShown();
  set_visible(shown);
  if (shown != shown_) {
    shown_ = shown;
    placeFocus();
  }
}

}  // namespace talvero
