/*
 * Runs the in-app browser page: a tab strip and top bar above a stack that holds a service picker
 * for an empty tab and a web view for a service's tab. User actions, shortcuts and hub requests
 * are put to the view model, which decides; the page then syncs its views, redraws the bars and,
 * once idle, publishes the open tabs to the hub. Cookies are cleared before the first view is
 * made, so that its session carries the reset to wait on. Leaving happens once and ends only the
 * hub request the page was opened for.
 */
#include "app/services/browser/browser_page.h"

#include "app/core/format/persian_format.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/navigator.h"
#include "app/services/browser/after_frame.h"
#include "app/services/browser/browser_texts.h"
#include "app/services/browser/service_picker.h"
#include "app/services/downloads/download_save.h"
#include "app/services/downloads/downloads_texts.h"

namespace talvero {

// Members are built in the header's order, not in the order written here. tabStrip_ takes
// viewModel_.tabs(), so viewModel_ must stay declared before it.
BrowserPage::BrowserPage(const Subscription& subscription, const Workspace& workspace, BrowserDeps deps)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      deps_(std::move(deps)),
      viewModel_(subscription, workspace),
      shortcuts_([this](const KeyPress& key) { return browserKeyHandler(key); }),
      tabStrip_(viewModel_.tabs(),
                TabStripActions{.select = [this](const TabPtr& tab) { selectTab(tab); },
                                .close = [this](const TabPtr& tab) { closeTab(tab); },
                                .newTab = [this] { newTab(); },
                                .reload = [this] { reloadCurrentTab(); },
                                .showPanel = [this] { deps_.hub->showPanel(); },
                                .reorder = [this](int from, int to) { reorderTabs(from, to); },
                                .renderAgain = [this] { rebuildBars(); },
                                .leaving = [this] { return viewModel_.leaving(); }}),
      views_([this](const TabPtr& tab) { return makeView(tab); }, [this] { rebuildBars(); }) {
  // snack() and leaveBrowser() call navigatorFor without checking it, so it needs a value before
  // any listener can fire.
  if (!deps_.navigator.navigatorFor) deps_.navigator.navigatorFor = inAppNavigator;
  if (!deps_.session.api) deps_.session.api = deps_.api;
  style::background(*this, Paint{ColorRole::pageBackground});

  // Starting values for later comparison: onProxyChanged() looks for a proxy state different from
  // this one, and leaveBrowser() for a hub request newer than this one.
  proxyOnAtOpen_ = deps_.proxy->connected();
  servedRequestId_ = deps_.hub->requestId();
  deps_.hub->attachBrowser(this);
  hubListener_ = deps_.hub->listen([this] { rebuildBars(); });
  proxyListener_ = deps_.proxy->listen([this] { onProxyChanged(); });
  if (deps_.auth) {
    authListener_ = deps_.auth->listen([this] { leaveWhenLoggedOut(); });
  }
  // Must come before rebuild(): makeView() copies deps_.session into the view, and a view made
  // earlier would miss the cookieReset set here.
  clearCookies();
  buildBars();
  pack_start(views_, true, true);

  signal_hierarchy_changed().connect([this](Gtk::Widget*) {
    // A page mounted after the login ended leaves at once.
    leaveWhenLoggedOut();
    // Runs on every change of hierarchy, so the shortcuts follow the page to a new window; the
    // cast gives null while the top level is not a window.
    shortcuts_.attach(dynamic_cast<Gtk::Window*>(get_toplevel()));
  });
  rebuild();
  show_all_children();
}

// The listeners go first, so that a notification raised during the teardown can't reach bars and
// views being taken apart. After leaveBrowser() the hub has already been told to detach this page,
// and is told again here.
BrowserPage::~BrowserPage() {
  shortcuts_.detach();
  hubListener_.reset();
  proxyListener_.reset();
  authListener_.reset();
  deps_.hub->detachBrowser(this);
  views_.disposeAll(model().viewOrder());
  // Cookies go again, not waited for; the queue keeps them before any later
  // page's own.
  auto* environment = deps_.session.environment ? deps_.session.environment() : nullptr;
  if (environment) environment->clearCookies(nullptr);
}

// Every cookie of the web views goes before the first tab sets its own.
void BrowserPage::clearCookies() {
  // The callback holds the completion itself and not the page, so it may arrive after the page is
  // gone. It ignores the result: a failed clearing also resolves, as does a missing environment,
  // because otherwise whoever waits on the reset would wait forever.
  cookieReset_ = std::make_shared<Completion<void>>();
  auto* environment = deps_.session.environment ? deps_.session.environment() : nullptr;
  if (environment) {
    environment->clearCookies([reset = cookieReset_](bool) { reset->resolve(); });
  } else {
    cookieReset_->resolve();
  }
  deps_.session.cookieReset = cookieReset_;
}

// The tab strip, then (wide only) the reload button and the address field,
// then the progress line over the views.
void BrowserPage::buildBars() {
  pack_start(tabStrip_, false, false);
  topBar_.set_size_request(-1, 46);
  auto* reload = Gtk::manage(new PanelIconButton(icons::retry, browser_text::kReload, [this] { reloadCurrentTab(); }));
  reloadButton_ = reload;
  reload->show();
  topBar_.pack_start(*reload, false, false);
  // Keeps show_all_children() from revealing the bar on a narrow page; its visibility is set by
  // rebuildBars() alone. For the same reason the bar's children are shown by hand here.
  topBar_.set_no_show_all(true);
  addressField_.set_size_request(-1, 34);
  addressField_.set_valign(Gtk::ALIGN_CENTER);
  style::background(addressField_, Paint{ColorRole::softBackground});
  setMargins(addressField_, 0, 12, 0, 0);
  topBar_.pack_start(addressField_, true, true);
  addressField_.show();
  pack_start(topBar_, false, false);
  progressLine_.set_size_request(-1, 2);
  pack_start(progressLine_, false, false);
}

void BrowserPage::snack(const std::string& text) {
  InAppNavigator navigator = deps_.navigator.navigatorFor(*this);
  if (navigator.showSnack) navigator.showSnack(text);
}

// Without the richer snack hook only the text is shown, and the duration and the open button are
// lost. The button is offered only when there is a path to open.
void BrowserPage::downloadSnack(const DownloadSnack& snack) {
  if (!deps_.navigator.snack) {
    this->snack(snack.text);
    return;
  }
  std::optional<std::pair<std::string, std::function<void()>>> action;
  if (!snack.openPath.empty()) {
    // Captures the path and the launcher but not the page, so the button still works after the
    // browser has closed; the launcher must outlive the snack.
    action = std::make_pair(std::string(downloads_text::kOpenAction), [saved = SavedDownload{snack.openPath, snack.openPath},
                                                                        launcher = deps_.session.urlLauncher] {
      // The coroutine takes its values as parameters, which are copied into its frame. Captures
      // would live in the temporary lambda, which is gone once this statement ends.
      spawn([](SavedDownload saved, engine::UrlLauncher* launcher) -> Task<void> {
        co_await openSavedDownload(saved, launcher);
      }(saved, launcher));
    });
  }
  // Seconds become milliseconds: a count of 4 is passed as 4000.
  deps_.navigator.snack(*this, snack.text, static_cast<unsigned>(snack.duration.count() * 1000), std::move(action));
}

// An empty tab shows the service picker, a service's tab its web view.
Gtk::Widget* BrowserPage::makeView(const TabPtr& tab) {
  if (tab->empty()) return Gtk::manage(new ServicePicker(*this, tab, *deps_.api));
  // The stored callbacks hold the tab weakly, so they don't keep a closed tab alive; onClose then
  // finds nothing and does nothing.
  std::weak_ptr<BrowserTab> weak = tab;
  ServiceTabViewParams params{
      .tab = tab,
      .session = deps_.session,
      .onClose = [this, weak](std::optional<std::string> message) {
        if (auto t = weak.lock()) closeTab(t, std::move(message));
      },
      .isActive = [this, weak] { return weak.lock() == model().current() && deps_.hub->servicesShown(); },
      .hub = deps_.hub,
      .showSnack = [this](const DownloadSnack& snack) { downloadSnack(snack); }};
  return Gtk::manage(new ServiceTabView(std::move(params)));
}

// The views follow viewOrder: new tabs get theirs appended; nothing is ever
// re-parented.
void BrowserPage::rebuild() {
  // Views before bars, so the bars describe a tab that already has its view. Publishing waits for
  // an idle call and is dropped if the page is destroyed first.
  views_.sync(model());
  rebuildBars();
  tabStrip_.revealCurrentAfterLayout();
  afterFrame(lifetime_.token(), [this] { publishTabs(); });
}

void BrowserPage::rebuildBars() {
  if (viewModel_.leaving()) return;
  // Held back under a drag.
  if (!tabStrip_.render()) return;
  const TabPtr& current = model().current();
  // False without a current tab, which disables reload and leaves renderProgress() with its plain
  // line.
  const bool ready = current && current->status->ready();
  topBar_.set_visible(wide_);
  reloadButton_->set_sensitive(ready);
  renderAddress(current);
  renderProgress(current, ready);
  // The two render calls have just put new widgets in, and GTK 3 widgets start hidden.
  addressField_.show_all();
  progressLine_.show_all();
}

void BrowserPage::renderAddress(const TabPtr& current) {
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
}

void BrowserPage::renderProgress(const TabPtr& current, bool ready) {
  for (auto* child : progressLine_.get_children()) progressLine_.remove(*child), delete child;
  // A progress of 0.4 fills the bar to 40 percent, while 0 gives no fraction to show and pulses.
  // At 1, or when the tab isn't ready, a one-pixel border line takes the bar's place.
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
    style::background(*line, Paint{ColorRole::border});
    progressLine_.pack_start(*line, true, true);
  }
}

void BrowserPage::focusCurrentTab() { tabStrip_.focusTab(model().current()); }

void BrowserPage::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // Only a new width matters; a change of height alone is ignored. At 720 the page counts as wide,
  // at 719 as narrow. The bars are rebuilt after the frame, because changing children during
  // allocation would disturb the layout in progress.
  if (allocation.get_width() != barWidth_) {
    barWidth_ = allocation.get_width();
    wide_ = barWidth_ >= kWideBrowserWidth;
    tabStrip_.setWidth(barWidth_, wide_);
    afterFrame(lifetime_.token(), [this] { rebuildBars(); });
  }
}

void BrowserPage::publishTabs() {
  // The call was queued earlier, so the page may have begun to leave or been unmounted since.
  if (viewModel_.leaving() || !get_parent()) return;
  std::vector<OpenTabSummary> summaries;
  for (const auto& tab : model().tabs()) {
    // An empty tab has no subscription to read below; a browser with only pickers publishes an
    // empty list.
    if (tab->empty()) continue;
    summaries.push_back({tab->subscription->id, subscriptionDisplayName(*tab->subscription),
                         tab->subscription->product, tab == model().current()});
  }
  deps_.hub->publishOpenTabs(summaries);
}

void BrowserPage::selectTab(const TabPtr& tab) {
  if (viewModel_.selectTab(tab)) rebuild();
}

// A subscription already open is brought to the front and not opened twice. A path is then loaded
// in that tab if it yields an address there; for a new tab the path goes into its workspace.
void BrowserPage::openInBrowser(const Subscription& subscription, const Workspace& workspace,
                                const std::optional<std::string>& path) {
  TabPtr tab = model().findTab(subscription.id);
  if (!tab) {
    spawn(openServiceTab(nullptr, subscription, path ? workspaceWithPath(workspace, path) : workspace));
    return;
  }
  selectTab(tab);
  if (!path) return;
  std::optional<std::string> address = BrowserViewModel::addressInTab(*tab, workspace, *path);
  if (!address) return;
  // No controller yet means nothing can load the address; it is not kept for later, so the user
  // has to ask again.
  if (!tab->status->controller) {
    snack(browser_text::kNotReadyYet);
  } else {
    tab->status->controller->loadUri(*address);
  }
}

Task<bool> BrowserPage::confirmReplaceTab(TabPtr tab, Subscription subscription) {
  const std::string name = subscriptionDisplayName(subscription);
  // With no way to ask, the answer is no and the existing tab stays.
  if (!deps_.navigator.confirm) co_return false;
  co_return co_await deps_.navigator.confirm(
      *this, browser_text::kOpen, name + browser_text::kReplaceMiddle + tabTitle(*tab) + browser_text::kReplaceTail,
      browser_text::kReplaceTitle + name);
}

bool BrowserPage::focusInPicker(const Gtk::Window* window) const {
  const Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  // Walks up from the focused widget and stops at views_, so only a picker inside the stack
  // counts; no window or no focus gives false.
  for (const Gtk::Widget* w = focus; w && w != &views_; w = w->get_parent()) {
    if (dynamic_cast<const ServicePicker*>(w)) return true;
  }
  return false;
}

// Parameters are taken by value because the coroutine outlives its caller's references while the
// dialog is open. The page itself may go in that time, so the token is checked after the wait
// before any member is touched.
Task<void> BrowserPage::openServiceTab(TabPtr requesting, Subscription subscription, Workspace workspace) {
  LifetimeToken alive = lifetime_.token();
  // Opened from the service picker with the keyboard: the picker goes, and
  // its tab's chip takes the focus.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // Read before any rebuild, while the picker still exists.
  const bool fromPicker = focusInPicker(window);
  const auto settleFocus = [this, window, fromPicker] {
    // Steps in only when the focus is lost or still in a picker, so focus the user has meanwhile
    // moved elsewhere stays there.
    if (fromPicker && window && (!window->get_focus() || focusInPicker(window))) focusCurrentTab();
  };
  const BrowserViewModel::OpenStart start = viewModel_.startOpen(subscription, workspace);
  if (start.existing) {
    selectTab(start.existing);
  } else {
    if (start.toConfirm) {
      bool ok = co_await confirmReplaceTab(start.toConfirm, subscription);
      if (!ok || !alive) co_return;
    }
    // Decided again after the wait, since tabs may have changed while the dialog was open; the
    // confirmed tab is passed along.
    switch (viewModel_.openService(requesting, subscription, workspace, start.toConfirm)) {
      case BrowserViewModel::Opened::dropped: co_return;
      case BrowserViewModel::Opened::tooMany:
        snack(browser_text::kTooManyHead + toPersianDigits(kMaxServiceTabs) + browser_text::kTooManyTail);
        co_return;
      // The service now lives in the tab that asked, so this returns before the check below that
      // could close that tab.
      case BrowserViewModel::Opened::inRequesting:
        rebuild();
        settleFocus();
        co_return;
      case BrowserViewModel::Opened::opened: rebuild(); break;
    }
  }
  // Reached when the service was already open or got a tab of its own, which may leave the asking
  // tab without a purpose.
  if (viewModel_.requestingTabGoes(requesting)) closeTab(requesting);
  settleFocus();
}

void BrowserPage::newTab() {
  if (viewModel_.newTab()) rebuild();
}

// The tab is taken by value on purpose: callers such as browserKeyHandler() pass
// model().current(), a reference that changes as the tab is removed.
void BrowserPage::closeTab(TabPtr tab, std::optional<std::string> message) {
  switch (viewModel_.closing(tab)) {
    case BrowserViewModel::Closing::none: return;
    case BrowserViewModel::Closing::leave: leaveBrowser(std::move(message)); return;
    case BrowserViewModel::Closing::close: break;
  }
  if (message) snack(tabTitle(*tab) + browser_text::kClosedTabSeparator + *message);
  // The cookie has to be collected here, as the tab leaves the model, but is deleted only after
  // rebuild() has synced the views.
  std::optional<engine::WebCookie> choice = viewModel_.closeTab(tab);
  rebuild();
  // The service's choice cookie goes with its tab.
  auto* environment = deps_.session.environment ? deps_.session.environment() : nullptr;
  if (environment && choice) environment->deleteCookie(*choice, nullptr);
}

void BrowserPage::cycleTab(int delta) {
  if (model().tabs().size() <= 1) return;
  // The focus in the strip or in the tab going out of sight moves to the
  // chip of the tab now shown (out of a web view, which keeps Tab).
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  Gtk::Widget* focus = window ? window->get_focus() : nullptr;
  // In GTK, is_ancestor asks whether the focused widget lies inside the argument. It must be asked
  // before rebuild(), which can take the focus away.
  const bool follow = focus && (focus->is_ancestor(tabStrip_.chipRow()) || focus->is_ancestor(views_));
  viewModel_.cycleTab(delta);
  rebuild();
  if (follow) focusCurrentTab();
}

void BrowserPage::reloadCurrentTab() {
  if (const auto& current = model().current(); current && current->status->controller) {
    current->status->controller->reload();
  }
}

// The views don't depend on the chips' order, so only the bars are redrawn; the hub's list follows
// tab order and is published again.
void BrowserPage::reorderTabs(int oldIndex, int newIndex) {
  viewModel_.reorderTabs(oldIndex, newIndex);
  rebuildBars();
  afterFrame(lifetime_.token(), [this] { publishTabs(); });
}

void BrowserPage::leaveBrowser(std::optional<std::string> message) {
  // Succeeds only once, so a logout and a proxy change arriving together leave a single time.
  if (!viewModel_.startLeaving()) return;
  deps_.hub->detachBrowser(this);
  OpenServiceHub* hub = deps_.hub;
  const int served = servedRequestId_;
  afterFrame(lifetime_.token(), [this, hub, served, message] {
    // If the hub went from request 3 to 4 before this idle call, the newer request is not this
    // page's to close: no message, no return to the first route, no end of request.
    if (hub->requestId() != served) return;
    if (message) snack(*message);
    // With the panel in front, its routes are left as they are and only the request ends.
    if (hub->servicesInFront()) {
      InAppNavigator navigator = deps_.navigator.navigatorFor(*this);
      if (navigator.popToFirstRoute) navigator.popToFirstRoute();
    }
    hub->endRequest(served);
  });
}

void BrowserPage::leaveWhenLoggedOut() {
  // Before the page is mounted nothing happens; the hierarchy handler in the constructor repeats
  // the check once it is.
  if (deps_.auth && deps_.auth->status() != AuthStatus::authenticated && get_parent()) leaveBrowser();
}

// Back first goes through the web view's own history; with none left, or no web view, it shows the
// panel and the tabs stay open.
void BrowserPage::handleBrowserBack() {
  if (auto* view = tabView(model().current()); view && view->webView() && view->webView()->canGoBack()) {
    view->webView()->goBack();
    return;
  }
  if (model().contains(model().current())) deps_.hub->showPanel();
}

void BrowserPage::onProxyChanged() {
  // States in transition are skipped and only settled ones compared. Opened with the proxy on, the
  // page stays through a reconnect that ends on, but leaves once it settles off.
  if (deps_.proxy->busy()) return;
  if (deps_.proxy->connected() != proxyOnAtOpen_) {
    proxyOnAtOpen_ = deps_.proxy->connected();
    leaveBrowser(browser_text::kProxyChanged);
  }
}

bool BrowserPage::routeCovered() const { return deps_.navigator.covered && deps_.navigator.covered(*this); }

bool BrowserPage::shortcutsActive() const {
  return get_parent() && !viewModel_.leaving() && deps_.hub->servicesInFront() && !routeCovered();
}

bool BrowserPage::browserKeyHandler(const KeyPress& key) {
  BrowserKey action = browserKeyAction(key);
  // False hands the key back, for instance to the web page. Past this point the key counts as
  // handled even if nothing changes, as with nextTab when one tab is open.
  if (action == BrowserKey::none || !shortcutsActive()) return false;
  switch (action) {
    case BrowserKey::newTab: newTab(); break;
    case BrowserKey::closeTab: closeTab(model().current()); break;
    case BrowserKey::nextTab: cycleTab(+1); break;
    case BrowserKey::previousTab: cycleTab(-1); break;
    case BrowserKey::reload: reloadCurrentTab(); break;
    case BrowserKey::none: break;
  }
  return true;
}

}  // namespace talvero
