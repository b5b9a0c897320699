/*
 * Shows one service tab as a stack: a ring during setup, an error page, or the web page with its
 * loading overlay. Web view callbacks and downloads change the session, the session notifies, and
 * render() picks what is visible from the session's fields. The web view is created by the first
 * render() after the session turns ready, when the cookies are stored. Navigations, answers and
 * load errors pass through the guard, whose decision holds the engine's answer and an effect for
 * carryOut(). Callbacks can outlast the view, so they test a lifetime token before using it.
 */
#include "app/services/browser/service_tab_view.h"

#include "app/core/async/clock.h"
#include "app/core/notifiers/external_link.h"
#include "app/ui/kit/components.h"
#include "app/ui/kit/kit_base.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/services/browser/browser_texts.h"
#include "app/services/browser/page_scripts.h"
#include "app/services/downloads/download_sources.h"

namespace talvero {

namespace {

constexpr int kCrossFadeMs = 160;

// Compares addresses, not colours, so it relies on both functions handing out the same palette
// object.
bool isDarkWindow(Gtk::Widget& widget) { return &paletteOf(widget) == &paletteFor(Brightness::dark); }

// The page behind at 70 % under the page background, a card with a ring and
// the loading text in the middle.
class PageLoadingOverlay : public Gtk::EventBox {
 public:
  PageLoadingOverlay() {
    set_visible_window(false);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_valign(Gtk::ALIGN_CENTER);
    auto* ring = Gtk::make_managed<Loader>();
    ring->set_size_request(56, 56);
    auto* card = Gtk::make_managed<PanelCard>(*ring, PanelCardParams{.padding = Insets::all(0), .radius = 16});
    card->set_halign(Gtk::ALIGN_CENTER);
    column->pack_start(*card, false, false);
    column->pack_start(*makeText(browser_text::kLoading, textStyle(TextRole::bodyStrong).centered()), false,
                       false);
    add(*column);
    get_accessible()->set_name(browser_text::kLoadingLabel);
    show_all_children();
  }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override {
    // The wash is painted before the base class draws the children; the other way round it would
    // veil the card and the text too.
    setSourceColor(cr, paletteOf(*this).pageBackground, 0.7);
    cr->paint();
    return Gtk::EventBox::on_draw(cr);
  }
};

// Each name yields one entry, and an unknown one becomes `other` instead of being dropped.
// Otherwise a request for "microphone" and something unknown would shrink to microphone only,
// which is the one kind decidePermission() grants.
std::vector<PermissionResource> permissionResources(const std::vector<std::string>& names) {
  std::vector<PermissionResource> resources;
  for (const auto& name : names) {
    resources.push_back(name == "microphone"        ? PermissionResource::microphone
                        : name == "camera"          ? PermissionResource::camera
                        : name == "geolocation"     ? PermissionResource::geolocation
                        : name == "notifications"   ? PermissionResource::notifications
                        : name == "protected-media" ? PermissionResource::protectedMedia
                                                    : PermissionResource::other);
  }
  return resources;
}

}  // namespace

// The tab must already have its subscription, workspace and status, as they are dereferenced
// without a test. The guard takes its hosts from the same cookie domain as the session, so both
// work with the same set.
ServiceTabView::ServiceTabView(ServiceTabViewParams params)
    : params_(std::move(params)),
      guard_(ServiceHosts::fromCookieDomain(params_.tab->workspace->cookieDomain)) {
  session_ = std::make_unique<ServiceSession>(*params_.tab->subscription, *params_.tab->workspace, params_.session,
                                              params_.onClose);
  // In place before startTabSession(), so no change of the session is missed.
  sessionListener_ = session_->listen([this] { render(); });
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  auto* ring = Gtk::make_managed<Loader>();
  ring->set_halign(Gtk::ALIGN_CENTER);
  ring->set_valign(Gtk::ALIGN_CENTER);
  add(*ring, "setting-up");
  add(webArea_, "web");
  overlay_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_CROSSFADE);
  overlay_.set_transition_duration(kCrossFadeMs);
  overlay_.add(*Gtk::make_managed<PageLoadingOverlay>());
  webArea_.add_overlay(overlay_);
  // Hidden once faded out: the revealer's own window would otherwise take
  // every click and key meant for the page under it.
  overlay_.property_child_revealed().signal_changed().connect([this] {
    if (!overlay_.get_reveal_child() && !overlay_.get_child_revealed()) overlay_.hide();
  });
  show_all_children();
  set_visible_child("setting-up");
  session_->startTabSession();

  DownloadController::Options options;
  options.hosts = guard_.hosts();
  options.subscriptionId = session_->subscription().id;
  // The same condition as in the session's cookie writing: a workspace link is given no choice
  // cookie, so the downloads get no name for one.
  if (!isWorkspaceLink(session_->workspace())) options.choiceCookie = session_->workspace().choiceCookie;
  options.client = params_.session.api;
  options.limits.responseTimeout = params_.session.timing.downloadResponse;
  DownloadController::Hooks hooks;
  LifetimeToken alive = lifetime_.token();
  hooks.setTabLoading = [this, alive](bool on) {
    if (alive) session_->setTabLoading(on);
  };
  hooks.mounted = [alive] { return alive.alive(); };
  hooks.showSnack = [this, alive](const DownloadSnack& snack) {
    if (alive && params_.showSnack) params_.showSnack(snack);
  };
  hooks.runBlobScript = [this, alive](std::string url, std::size_t max) -> Task<nlohmann::json> {
    // The script runs inside the page, so without a live web view there is nothing to fetch the
    // blob from.
    if (!alive || !webView_) throw DownloadNotSupported();
    engine::WebView* web = webView_.get();
    // Turns the engine's callback into a value to wait for: a pair of JSON text and error, of
    // which the first decides. Nothing after the wait reads the view, only this local answer, so
    // the token is not tested again.
    auto answer = co_await callback<std::pair<std::optional<std::string>, std::optional<std::string>>>(
        [web, url, max](auto done) {
          web->callAsyncScript(blobFetchScript, {{"url", url, 0}, {"max", std::nullopt, double(max)}},
                               [done](std::optional<std::string> json, std::optional<std::string> error) {
                                 done(std::make_pair(std::move(json), std::move(error)));
                               });
        });
    // No JSON means failure, with the engine's own message if it gave one.
    if (!answer.first) throw std::runtime_error(answer.second.value_or("script failed"));
    co_return nlohmann::json::parse(*answer.first);
  };
  hooks.readAccessToken = params_.session.readToken;
  // Captures the launcher alone and not the view, so it needs no lifetime test. A failed launch is
  // ignored.
  hooks.openExternal = [launcher = params_.session.urlLauncher](const std::string& url) {
    openExternalLinkWith(launcher, url, [](std::exception_ptr) {});
  };
  downloads_ = std::make_unique<DownloadController>(std::move(options), std::move(hooks));
}

Task<void> ServiceTabView::download(DownloadRequest request) {
  co_await downloads_->handleDownloadRequest(std::move(request));
}

ServiceTabView::~ServiceTabView() {
  // Dropped first, so nothing below can call render() on a view that is being taken down.
  sessionListener_.reset();
  // Stops the heartbeat and the loading limit, and keeps a start still in progress from going on
  // to ready.
  session_->dispose();
  // The status holds a plain pointer to the web view, so it is cleared before the view is
  // destroyed.
  if (params_.tab->status) params_.tab->status->controller = nullptr;
  // The web view leaves its parent itself (through GTK, not gtkmm: gtkmm
  // keeps a reference to a child it removes and did not manage).
  webView_.reset();
}

// Can run any number of times: it derives the visible child from the session's fields alone. The
// order of the tests matters, as a setup error comes before readiness and readiness before the web
// view.
void ServiceTabView::render() {
  if (const auto& error = session_->setupError()) {
    // Built anew each time because the error text may differ; the old view has to leave the stack
    // before its name is used again.
    if (setupErrorView_) remove(*setupErrorView_);
    setupErrorView_ = makeErrorView(icons::errorState, browser_text::kSetupFailedTitle, *error,
                                    [this] { session_->retrySetup(); });
    add(*setupErrorView_, "setup-error");
    setupErrorView_->show_all();
    set_visible_child("setup-error");
    return;
  }
  if (!session_->ready()) {
    set_visible_child("setting-up");
    return;
  }
  // If creation fails, webView_ stays empty and the next render() tries again.
  if (!webView_) createWebView();
  set_visible_child("web");
  // A load error wins over loading, so the ring never covers the retry button.
  const bool covered = session_->loading() && !session_->loadError();
  if (covered) overlay_.show();
  overlay_.set_reveal_child(covered);
  // If the overlay is already fully faded out, no further change of child_revealed will come to
  // hide it, so it is hidden here. During a fade the signal handler does it at the end.
  if (!covered && !overlay_.get_child_revealed()) overlay_.hide();
  if (session_->loadError() && !loadErrorView_) {
    loadErrorView_ = makeErrorView(icons::brokenLink, browser_text::kLoadFailedTitle,
                                   browser_text::kLoadFailedMessage, [this] {
                                     // Clears the error before the new load, so the notification
                                     // takes the error view away.
                                     session_->setLoadError(false);
                                     if (!webView_) return;
                                     // The failed address is asked for again: a page that
                                     // never loaded would have nothing to reload.
                                     if (failedUri_.empty()) {
                                       webView_->reload();
                                     } else {
                                       webView_->loadUri(failedUri_);
                                     }
                                   });
    webArea_.add_overlay(*loadErrorView_);
    loadErrorView_->show_all();
  } else if (!session_->loadError() && loadErrorView_) {
    webArea_.Gtk::Container::remove(*loadErrorView_);
    loadErrorView_ = nullptr;
  }
}

void ServiceTabView::createWebView() {
  // The platform is looked up at creation time; without one the web area stays without a page.
  auto* environment = params_.session.environment ? params_.session.environment() : nullptr;
  if (!environment) return;
  engine::WebViewOptions options;
  options.uri = session_->workspace().url;
  // The blob script has to be there from document start, or a page could revoke an object URL
  // before a download has read it.
  options.scripts = {kBlobKeepAliveScript, kThemeSyncScript};
  options.dark = isDarkWindow(*this);
  // The web process cancels the main frame's requests that leave the tab's
  // hosts before they are sent; it knows them by the cookie domain.
  options.mainFrameRule = session_->workspace().cookieDomain;
  options.downloadResponseLimit = params_.session.timing.downloadResponse;
  // The engine's waits run on appClock() like the program's own. The function handed back cancels
  // the scheduled call and keeps it alive until then.
  options.startTimer = [](std::chrono::milliseconds after, std::function<void()> fire) -> std::function<void()> {
    ClockCallPtr call = appClock().schedule(after, std::move(fire));
    return [call] { call->cancel(); };
  };
  // Must come before the options are moved into createWebView().
  wireWebViewCallbacks(options.callbacks);
  webView_ = environment->createWebView(std::move(options));
  if (!webView_) return;
  // Added through GTK: no gtkmm wrapper may hold the view once it is closed,
  // or its web process's helpers outlive it.
  GtkWidget* widget = webView_->widget();
  gtk_widget_show(widget);
  gtk_container_add(GTK_CONTAINER(webArea_.gobj()), widget);
  // Matches the value given in the options, so a later style update reaches the engine only if the
  // brightness has really changed.
  darkAtLastSync_ = isDarkWindow(*this);
  // A plain pointer without ownership; the destructor clears it.
  params_.tab->status->controller = webView_.get();
  params_.tab->status->setReady(true);
  // The session starts out as loading, so what this call adds is the time limit: a page that never
  // reports an end loses its overlay after 25 s by default.
  session_->setTabLoading(true);
}

// The web view's callbacks; each does nothing once this view is gone.
void ServiceTabView::wireWebViewCallbacks(engine::WebViewCallbacks& cb) {
  LifetimeToken alive = lifetime_.token();
  // Once the view is gone a navigation is refused, while decideResponse below lets an answer pass.
  cb.decideNavigation = [this, alive](const auto& navigation) { return alive && decideNavigation(navigation); };
  cb.mainFrameRefused = [this, alive](const auto& navigation) {
    // The request has already been cancelled, so the answer is dropped. The call is made for its
    // effect, such as opening the address outside, and for the guard's memory of the cancel.
    if (alive) decideNavigation(navigation);
  };
  cb.decideResponse = [this, alive](const auto& response) { return !alive || decideResponse(response); };
  cb.loadStarted = [this, alive] {
    if (!alive) return;
    session_->setLoadError(false);
    session_->setTabLoading(true);
  };
  cb.loadFinished = [this, alive] {
    if (alive) session_->setTabLoading(false);
  };
  cb.progress = [this, alive](double value) {
    if (alive) params_.tab->status->setProgress(value);
  };
  cb.loadFailed = [this, alive](const std::string& uri, bool quiet) {
    if (alive) loadFailed(uri, quiet);
  };
  cb.processEnded = [this, alive] {
    if (!alive) return;
    // The page is gone with its process: the retry reloads it.
    failedUri_.clear();
    // Ends the loading limit as well; a dead process will report no end of its load.
    session_->setTabLoading(false);
    session_->setLoadError(true);
  };
  cb.download = [this, alive](const engine::WebViewCallbacks::Download& info) {
    if (!alive) return;
    spawn(download(
        DownloadRequest{info.uri, info.suggestedName, info.mimeType, info.contentDisposition, info.unanswered}));
  };
  cb.decidePermission = [this, alive](const engine::WebViewCallbacks::Permission& request) {
    if (!alive) return false;
    return decidePermission(guard_.hosts(), request.origin, permissionResources(request.resources)).grant;
  };
}

// Without a hook the tab counts as active.
bool ServiceTabView::tabActive() const { return params_.isActive ? params_.isActive() : true; }

// Navigations of any frame, and the main frame's that the web process
// refused; the main frame's rule is applied before its request leaves.
bool ServiceTabView::decideNavigation(const engine::WebViewCallbacks::Navigation& navigation) {
  // An answer does not say whether a redirect led to it, so redirect targets are noted here for
  // decideResponse(). A later plain navigation to the same address removes the note.
  if (navigation.redirect) {
    // Keeps the set bounded: with the limit at 16 it can grow to 17 addresses, and the next
    // redirect empties it before adding its own.
    if (redirectedTo_.size() > NavigationGuard::kIgnoreOnceLimit) redirectedTo_.clear();
    redirectedTo_.insert(navigation.uri);
  } else {
    redirectedTo_.erase(navigation.uri);
  }
  // A new window is judged as a main-frame navigation, so a link that asks for one gets the same
  // classes and effects as a plain link.
  NavigationInput input{navigation.uri, navigation.mainFrame || navigation.newWindow, navigation.redirect, tabActive()};
  NavigationDecision decision = guard_.guardNavigation(input);
  carryOut(decision.effect, navigation.uri);
  return decision.answer == NavAnswer::allow;
}

void ServiceTabView::carryOut(NavEffect effect, const std::string& uri) {
  switch (effect) {
    case NavEffect::none:
      break;
    case NavEffect::openExternal:
      // Not waited for, and a failure to open is ignored: the page stays as it is.
      openExternalLinkWith(params_.session.urlLauncher, uri, [](std::exception_ptr) {});
      break;
    case NavEffect::showPanel:
      params_.hub->showPanel();
      break;
    case NavEffect::showBackupSection:
      params_.hub->showPanelSection(PanelSection::backup);
      break;
    case NavEffect::closeTab:
      // The closing itself is put off until after a yield, so the web view is not torn down inside
      // its own callback.
      session_->closeTabView();
      break;
    case NavEffect::sessionEnded:
      session_->sessionEnded();
      break;
  }
}

// The main frame's answer: what got past the web process's rule (its own
// failures aside) is judged by the whole policy again, then its status.
bool ServiceTabView::decideResponse(const engine::WebViewCallbacks::Response& response) {
  // Answers of inner frames are not judged: a 401 in an embedded frame does not end the session.
  if (!response.mainFrame) return true;
  // An error status ends the loading state at once, without waiting for the error page to finish.
  if (response.status >= 400) session_->setTabLoading(false);
  // The address must match the noted one exactly, as text.
  const bool redirect = redirectedTo_.count(response.uri) > 0;
  NavigationDecision decision = guard_.guardResponse({response.uri, response.status, redirect, tabActive()});
  carryOut(decision.effect, response.uri);
  return decision.answer == NavAnswer::allow;
}

// Sorts a failed load into three cases: a cancel's echo or a quiet failure shows nothing, an
// address outside the tab is handled by policy, and an own address gets the error view with its
// retry.
void ServiceTabView::loadFailed(const std::string& uri, bool quiet) {
  session_->setTabLoading(false);
  // The guard is asked first, so it hears of quiet failures too.
  if (!guard_.shouldShowLoadError(uri, true, true) || quiet) return;
  // An address the tab does not keep failed before its answer could be
  // judged: the main frame's rule applies now.
  if (classifyUrl(guard_.hosts(), uri) != Nav::allow) {
    // Status 0 stands for no answer, so only the class of the address counts. The returned answer
    // is dropped, as the load has already failed; what matters is the effect.
    decideResponse({uri, 0, true});
    return;
  }
  // Stored before setLoadError(), whose notification builds the view with the retry that reads
  // this address.
  failedUri_ = uri;
  session_->setLoadError(true);
}

// Serves both the setup error and the load error. Close calls onClose directly and without a
// message, while the retry is up to the caller.
Gtk::Widget* ServiceTabView::makeErrorView(IconCode icon, const Glib::ustring& title, const Glib::ustring& message,
                                           std::function<void()> retry) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->set_halign(Gtk::ALIGN_CENTER);
  column->set_valign(Gtk::ALIGN_CENTER);
  column->set_size_request(std::min(420, 420), -1);
  auto* badge = Gtk::make_managed<IconBadge>(icon, 64, Paint{ColorRole::accentSoft, 100}, ColorRole::accentColor);
  badge->set_halign(Gtk::ALIGN_CENTER);
  column->pack_start(*badge, false, false);
  column->pack_start(*makeText(title, textStyle(TextRole::title).centered()), false, false);
  column->pack_start(*makeText(message, textStyle(TextRole::body).in(ColorRole::mutedText).centered().spaced(1.8)),
                     false, false);
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  buttons->set_halign(Gtk::ALIGN_CENTER);
  buttons->pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{.label = browser_text::kRetry,
                                                                        .onPressed = std::move(retry),
                                                                        .icon = icons::retry}),
                      false, false);
  buttons->pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                          .label = browser_text::kClose,
                          .onPressed = [this] { if (params_.onClose) params_.onClose(std::nullopt); },
                          .variant = PanelButtonVariant::ghost}),
                      false, false);
  column->pack_start(*buttons, false, false);
  auto* background = Gtk::make_managed<Gtk::EventBox>();
  // An opaque background, because the load error lies on top of the web page and would otherwise
  // let it show through.
  style::background(*background, Paint{ColorRole::pageBackground});
  background->add(*column);
  return background;
}

void ServiceTabView::on_style_updated() {
  Gtk::Stack::on_style_updated();
  // Before the web view exists there is nothing to keep in step; createWebView() reads the
  // brightness itself.
  if (!webView_) return;
  bool dark = isDarkWindow(*this);
  // With no earlier value the brightness is only recorded. After that, a window going from light
  // to dark gives false against true and one setDark(true), while style updates that keep the
  // brightness send nothing.
  if (!darkAtLastSync_) {
    darkAtLastSync_ = dark;
  } else if (*darkAtLastSync_ != dark) {
    darkAtLastSync_ = dark;
    syncWebColorScheme();
  }
}

void ServiceTabView::syncWebColorScheme() {
  if (webView_ && darkAtLastSync_) webView_->setDark(*darkAtLastSync_);
}

}  // namespace talvero
