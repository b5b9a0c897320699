/*
 * Lays out the signed-in panel: a stack of sections surrounded by a side rail, or by an app bar
 * and a floating bottom bar on a phone, with the services layer as the alternative to all of it.
 * PanelShellState holds the selection and reaches the widgets through the functions of makeView.
 * Changes go through scheduleRender to render, which picks the screen kind, shows the section,
 * updates or rebuilds the chrome and then settles the keyboard focus. Callbacks that can outlive
 * the shell check a lifetime token, and window signals are connected again whenever the toplevel
 * changes.
 */
#include "app/shell/panel/panel_shell.h"

#include <algorithm>

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/states.h"
#include "app/shell/window/key_button.h"
#include "app/ui/nav/dialogs.h"
#include "app/shell/panel/shell_focus.h"
#include "app/shell/panel/shell_texts.h"
#include "app/ui/theme/theme_controller.h"
#include "app/services/browser/services_host.h"

namespace talvero {

namespace {

// Tells pushSection whether a page brings its own frame or needs a titled page around it.
bool hasOwnFrame(Gtk::Widget& page) {
  return forEachDescendant(page, [](Gtk::Widget& w) {
    return dynamic_cast<PageFrame*>(&w) ? WalkStep::stop : WalkStep::into;
  });
}

}  // namespace

Task<bool> showUpdateDialog(const Gtk::Widget& context, const UpdateDialogTexts& texts) {
  return confirmDialog(context, texts.confirmLabel, texts.message, texts.title, false);
}

PanelShell::PanelShell(PanelShellParams params) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), params_(std::move(params)) {
  // ensureSection and pushSection call the factory without a check, so it has to be set before the
  // first of them runs.
  if (!params_.pageFactory) params_.pageFactory = sectionPage;
  style::pageBackground(*this);
  set_hexpand(true);
  set_vexpand(true);

  // The section stack stays in place; the chrome around it changes.
  sections_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // Otherwise the stack would ask for the size of its largest section, even while a smaller one is
  // shown.
  sections_.set_hhomogeneous(false);
  sections_.set_vhomogeneous(false);
  sections_.set_hexpand(true);
  sections_.set_vexpand(true);
  // The body lies under the floating bottom bar; its lists scroll clear of it.
  body_.add(bodyInset_);
  bottomBarSlot_.set_valign(Gtk::ALIGN_END);
  bottomBarSlot_.signal_size_allocate().connect([this](Gtk::Allocation&) { updateBodyInset(); });
  body_.add_overlay(bottomBarSlot_);
  // Pointer input that the bar's own children do not take reaches the lists beneath.
  body_.set_overlay_pass_through(bottomBarSlot_, true);
  content_.pack_start(appBarSlot_, false, false);
  content_.pack_start(body_, true, true);
  railSlot_.set_hexpand(false);
  panel_.pack_start(railSlot_, false, false);
  panel_.pack_start(content_, true, true);

  // The services layer lies over the panel's layout; the browser's page
  // (ServicesHost) goes into its slot.
  services_.set_name("services-layer");
  layers_.set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  layers_.add(panel_, "panel");
  layers_.add(services_, "services");
  pack_start(layers_, true, true);
  // A Gtk::Stack accepts only a visible widget as its visible child, so the layers are shown
  // before render chooses between them.
  show_all_children();

  // The environment moves into the state here; from now on it is read through
  // state_->environment(), not params_. The services host is built from the state and so comes
  // after it.
  state_ = std::make_unique<PanelShellState>(std::move(params_.environment), makeView());
  servicesHost_ = Gtk::make_managed<ServicesHost>(browserDeps(*state_));
  services_.pack_start(*servicesHost_, true, true);
  if (params_.theme) themeListening_ = params_.theme->listen([this] { state_->rebuildShell(); });
  signal_hierarchy_changed().connect([this](Gtk::Widget*) { onHierarchyChanged(); });
  state_->start();
  scheduleRender();
}

// Both connections belong to the previous toplevel, so they are dropped before new ones are made.
// Outside a window no key handler is connected.
void PanelShell::onHierarchyChanged() {
  attachToWindow();
  keyPress_.disconnect();
  focusUnplaced_.disconnect();
  // A dialog closed whose opener is gone: the section's header takes the
  // focus.
  if (ModalHost* host = ModalHost::of(*this)) {
    focusUnplaced_ = host->signal_focus_unplaced().connect([this] {
      // Looked up again when the signal fires, as the shell's place may have changed since the
      // connection was made. The handler declines when the current route does not contain the
      // shell or nothing has been rendered yet.
      ModalHost* host = ModalHost::of(*this);
      if (!host || !host->currentRoute() || !isAncestor(*host->currentRoute(), *this) || !shownSection_) {
        return false;
      }
      placeFocus(*shownSection_);
      auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
      // placeFocus can return without focusing anything, so the answer is whether the window
      // really has a focused widget now.
      return window && window->get_focus();
    });
  }
  // After the focused widget and the modals had the key.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel())) {
    keyPress_ = window->signal_key_press_event().connect([this](GdkEventKey* e) { return onKey(e); }, true);
  }
}

PanelShell::~PanelShell() {
  // Ended first, so that token-guarded callbacks do nothing from here on. The idles of afterFrame
  // are not disconnected anywhere and depend on this alone.
  lifetime_.end();
  for (auto& c : headerWatch_) c.disconnect();
  renderIdle_.disconnect();
  insetIdle_.disconnect();
  // The listener calls into state_, so it goes before the state is disposed.
  themeListening_.reset();
  state_->dispose();
  activeChanged_.disconnect();
  stateChanged_.disconnect();
  keyPress_.disconnect();
  focusUnplaced_.disconnect();
}

// The constructor calls this before state_ is assigned, so the functions look up the host, the
// width and the state when they run instead of capturing them here.
ShellView PanelShell::makeView() {
  ShellView view;
  view.kind = [this] { return currentKind(); };
  view.rebuild = [this] { scheduleRender(); };
  view.canGoBack = [this] {
    ModalHost* host = ModalHost::of(*this);
    // The first route is the base one: only a second route or an open modal leaves something to go
    // back from.
    return host && (host->routeCount() > 1 || host->modalCount() > 0);
  };
  view.popToFirstRoute = [this] {
    if (ModalHost* host = ModalHost::of(*this)) host->popToFirstRoute();
  };
  view.pushSection = [this](Section section) { pushSection(section); };
  // Finishes when the page is popped, not when it is pushed: the pop callback resolves the
  // completion awaited here.
  view.pushAnnouncements = [this](std::function<void()> onRead) -> Task<void> {
    Completion<void> ended;
    pushSection(Section::announcements, [ended]() mutable { ended.resolve(); }, std::move(onRead));
    co_await ended;
  };
  view.pushProxy = [this] { pushSection(Section::proxy); };
  view.observeLifecycle = [this](std::function<void()> onResumed) { return observeLifecycle(std::move(onResumed)); };
  view.shellRouteCurrent = [this] {
    ModalHost* host = ModalHost::of(*this);
    // Without a modal host nothing can cover the shell, so it counts as current.
    if (!host) return true;
    Gtk::Widget* route = host->currentRoute();
    return route && isAncestor(*route, *this) && host->modalCount() == 0;
  };
  view.afterFrame = [alive = lifetime_.token()](std::function<void()> fn) {
    // An idle, not the frame clock: the clock stops while the window is minimised.
    Glib::signal_idle().connect_once([alive, fn] {
      if (alive.alive()) fn();
    });
  };
  view.confirm = [this](const UpdateDialogTexts& texts) { return showUpdateDialog(*this, texts); };
  return view;
}

// Gives a page its services and its ways back into the shell. The pages' navigation callbacks
// check the token, since a page may call them after the shell has ended.
SectionContext PanelShell::sectionContext(std::function<void()> onAnnouncementsRead) {
  SectionContext context;
  const ShellEnvironment& environment = state_->environment();
  context.auth = environment.auth;
  context.api = environment.api;
  context.settings = environment.settings;
  context.proxy = environment.proxy;
  context.hub = environment.hub;
  context.notifiers = environment.notifiers;
  context.refreshInbox = environment.refreshInbox;
  context.openLink = linkOpener(environment.urlLauncher);
  context.shell = this;
  auto token = lifetime_.token();
  context.selectSection = [this, token](Section section) {
    if (token.alive()) state_->selectSection(section);
  };
  context.openSection = [this, token](Section section) {
    if (token.alive()) state_->openSection(section);
  };
  // A caller's own callback replaces the report to the state; sections built by ensureSection pass
  // none and use the default.
  context.onAnnouncementsRead = onAnnouncementsRead ? std::move(onAnnouncementsRead) : [this, token] {
    if (token.alive()) state_->announcementsRead();
  };
  return context;
}

ScreenKind PanelShell::currentKind() const {
  int width = get_allocated_width();
  // GTK reports a width of 1 before the first allocation, so the window's width stands in until
  // the shell has its own.
  if (width <= 1) {
    if (auto* window = dynamic_cast<const Gtk::Window*>(get_toplevel())) width = window->get_allocated_width();
  }
  return screenKindOf(width);
}

// The new width is handed to render because get_allocated_width still returns the old one until
// the base class has run. Before the first render a width change triggers nothing here.
void PanelShell::on_size_allocate(Gtk::Allocation& allocation) {
  // The layout follows the width live: the chrome of the new width is put
  // in place before the children are allocated, so this very frame shows it.
  if (rendered_ && screenKindOf(allocation.get_width()) != kind_) render(allocation.get_width());
  Gtk::Box::on_size_allocate(allocation);
}

// Lowers the minimum to that of the content without the rail; otherwise the rail would stop the
// window from shrinking to the width where the phone chrome replaces it. If the box needs 600 with
// the rail and the content alone 360, the shell reports 360.
void PanelShell::get_preferred_width_vfunc(int& minimum, int& natural) const {
  Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  int contentMinimum = 0, contentNatural = 0;
  content_.get_preferred_width(contentMinimum, contentNatural);
  minimum = std::min(minimum, contentMinimum);
}

// Requests made while an idle is pending share it, so several changes in one action cost one
// render.
void PanelShell::scheduleRender() {
  if (renderIdle_.connected()) return;
  // Before the next frame's layout, after the action that asked for it.
  renderIdle_ = Glib::signal_idle().connect(
      [this] {
        render();
        return false;
      },
      G_PRIORITY_HIGH_IDLE);
}

// Runs a pending render at once; render disconnects the idle, so it does not run a second time.
void PanelShell::flush() {
  if (renderIdle_.connected()) render();
}

// Builds a section on its first showing and keeps it in built_, so returning to it finds the same
// widget. The stack's child name is the section's index.
Gtk::Widget* PanelShell::ensureSection(Section section) {
  auto& slot = built_[static_cast<std::size_t>(sectionIndex(section))];
  if (slot) return slot;
  Gtk::Widget* page = params_.pageFactory(section, sectionContext());
  // Every section lies in the shell's frame: a page that can also be pushed
  // (with its own app bar) shows only its body here.
  page = Gtk::make_managed<EmbeddedPageScope>(*page);
  page->set_hexpand(true);
  page->set_vexpand(true);
  sections_.add(*page, std::to_string(sectionIndex(section)));
  // Must come before render makes it the visible child, which the stack refuses for a hidden
  // widget.
  page->show_all();
  slot = page;
  return slot;
}

ChromeState PanelShell::chromeState() const {
  ChromeState chrome;
  chrome.section = state_->section();
  chrome.badges = state_->badgeInputs();
  const auto& profile = state_->authController().profile();
  if (profile) {
    chrome.userName = userDisplayName(*profile);
    chrome.phone = profile->phone;
  }
  // Covers both a missing profile and a profile whose display name is empty.
  if (chrome.userName.empty()) chrome.userName = shell_text::kDefaultUserName;
  return chrome;
}

// Brings the widgets in line with the state. The width is given when on_size_allocate calls, and
// is otherwise measured by currentKind. The focus is recorded before the chrome is replaced and
// restored after it, because discarded widgets take the focus with them.
void PanelShell::render(std::optional<int> width) {
  renderIdle_.disconnect();
  if (!lifetime_.token().alive() || !state_->mounted()) return;
  rendered_ = true;
  kind_ = width ? screenKindOf(*width) : currentKind();
  const Section section = state_->section();
  sections_.set_visible_child(*ensureSection(section));
  state_->publishHooks(kind_);
  // shownSection_ is empty before the first render, so the first section also counts as newly
  // shown and receives the focus.
  const bool sectionShown = shownSection_ != section;
  shownSection_ = section;

  const ChromeState chrome = chromeState();
  // Only the selection moved: the items follow in place.
  const bool inPlace = chromeKind_ == kind_ && chrome_ && chrome.sameBesidesSection(*chrome_);
  // The item that has the keyboard focus keeps it when the chrome is built
  // again (new badges, the other rail).
  const int focusedItem = focusedChromeItem();
  // Only the phone chrome uses this: it replaces the app bar on each render, even when the bottom
  // bar is updated in place.
  bool appBarFocused = false;
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && appBar_ && window->get_focus()) {
    appBarFocused = isAncestor(*appBar_, *window->get_focus());
  }
  if (kind_ != ScreenKind::phone) {
    renderRail(chrome, inPlace);
  } else {
    renderPhoneChrome(chrome, inPlace, appBarFocused);
  }
  // Stored only after the comparison above, which needs the chrome of the previous render.
  chrome_ = chrome;
  chromeKind_ = kind_;
  railSlot_.set_visible(kind_ != ScreenKind::phone);
  appBarSlot_.set_visible(kind_ == ScreenKind::phone);
  bottomBarSlot_.set_visible(kind_ == ScreenKind::phone);
  layers_.set_visible_child(state_->servicesInFront() ? static_cast<Gtk::Widget&>(services_) : panel_);
  updateBodyInset();
  // A new section takes the focus to its header, even from a chrome item. Otherwise the item that
  // had it gets it back.
  if (sectionShown) {
    placeFocus(section);
  } else if (focusedItem >= 0) {
    refocusChromeItem(focusedItem);
  }
}

std::function<void(Section)> PanelShell::selectAction() {
  return [this, token = lifetime_.token()](Section section) {
    if (token.alive()) state_->selectSection(section);
  };
}

// Returns the item's index, or -1 when none has the focus. clearChrome empties both lists before
// either is filled, so at most one of them has items.
int PanelShell::focusedChromeItem() const {
  int focusedItem = -1;
  for (int i = 0; i < static_cast<int>(railItems_.size()); ++i) {
    if (railItems_[i]->is_focus()) focusedItem = i;
  }
  for (int i = 0; i < static_cast<int>(navItems_.size()); ++i) {
    if (navItems_[i]->is_focus()) focusedItem = i;
  }
  return focusedItem;
}

// The index carries over between rail and bottom bar: item 2 of one gives the focus to item 2 of
// the other. An index past the end of the new list is dropped, and an item updated in place that
// still has the focus is left alone.
void PanelShell::refocusChromeItem(int focusedItem) {
  const bool rail = kind_ != ScreenKind::phone;
  const int count = static_cast<int>(rail ? railItems_.size() : navItems_.size());
  if (focusedItem < count && !(rail ? railItems_[focusedItem]->is_focus() : navItems_[focusedItem]->is_focus())) {
    if (rail) {
      railItems_[focusedItem]->grab_focus();
    } else {
      navItems_[focusedItem]->grab_focus();
    }
  }
}

void PanelShell::renderRail(const ChromeState& chrome, bool inPlace) {
  // Item i stands for sectionAt(i), so the selection can be applied by index without building the
  // rail again.
  if (inPlace) {
    for (int i = 0; i < static_cast<int>(railItems_.size()); ++i) {
      const bool selected = sectionAt(i) == chrome.section;
      railItems_[i]->setSelected(selected, sectionIcon(sectionAt(i), selected, chrome.badges.proxyConnected));
    }
    return;
  }
  clearChrome();
  RailActions actions;
  actions.select = selectAction();
  actions.logout = [this, token = lifetime_.token()] {
    if (token.alive()) spawn(state_->logoutAndStopProxy());
  };
  rail_ = buildSideRail(kind_ == ScreenKind::tablet, chrome, actions, &railItems_);
  railSlot_.pack_start(*rail_, true, true);
}

void PanelShell::renderPhoneChrome(const ChromeState& chrome, bool inPlace, bool appBarFocused) {
  const auto select = selectAction();
  if (inPlace) {
    for (int i = 0; i < static_cast<int>(navItems_.size()); ++i) navItems_[i]->setSelected(sectionAt(i) == chrome.section);
  } else {
    // This discards the app bar too and sets appBar_ to null, so the separate discard below
    // applies only to an update in place.
    clearChrome();
    bottomBar_ = buildBottomBar(chrome, select, &navItems_);
    bottomBarSlot_.pack_start(*bottomBar_, false, false);
  }
  // The app bar's button and title follow the section; its button keeps
  // the keyboard focus.
  if (appBar_) discardWidget(*appBar_);
  AppBarActions actions;
  actions.back = [select] { select(Section::subscriptions); };
  actions.menu = [this, token = lifetime_.token()] {
    if (token.alive()) showMenu();
  };
  appBar_ = buildPhoneAppBar(chrome, actions);
  appBarSlot_.pack_start(*appBar_, false, false);
  if (appBarFocused) {
    if (auto buttons = descendants<Gtk::Button>(*appBar_); !buttons.empty()) buttons.front()->grab_focus();
  }
}

// Prefers the first header that is showing, then the page itself while no header shows, and gives
// null for a section without a widget.
Gtk::Widget* PanelShell::focusTarget(Section section) {
  Gtk::Widget* page = sectionWidget(section);
  if (!page) return nullptr;
  for (SectionHeader* header : descendants<SectionHeader>(*page)) {
    if (shownWithin(*page, *header)) return header;
  }
  return page;
}

void PanelShell::placeFocus(Section section) {
  // Watches on an earlier section's headers would otherwise still move the focus after the
  // selection has changed.
  for (auto& c : headerWatch_) c.disconnect();
  headerWatch_.clear();
  // Not behind a dialog, a pushed page or the browser.
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  ModalHost* host = ModalHost::of(*this);
  if (!window || state_->servicesInFront()) return;
  if (host && (host->modalCount() > 0 || (host->currentRoute() && !isAncestor(*host->currentRoute(), *this)))) return;
  Gtk::Widget* target = focusTarget(section);
  if (!target) return;
  // A page built again (its data reloaded) takes the focused header away:
  // the new header takes the focus.
  auto focusHeader = [this, section](SectionHeader& header) {
    focusOnce(header, headerText(header), Atk::ROLE_HEADING);
    // Waits for an idle so that the rebuilt page can be in place, and acts only if nothing else
    // took the focus and the section is still the shown one. track_obj drops the call if the shell
    // is destroyed first.
    headerWatch_.push_back(header.signal_unmap().connect([this, section] {
      Glib::signal_idle().connect_once(sigc::track_obj(
          [this, section] {
            // The shell may have left its window meanwhile: ask again.
            auto* now = dynamic_cast<Gtk::Window*>(get_toplevel());
            if (now && !now->get_focus() && shownSection_ == section) placeFocus(section);
          },
          *this));
    }));
  };
  if (auto* header = dynamic_cast<SectionHeader*>(target)) {
    focusHeader(*header);
    return;
  }
  focusOnce(*target, sectionLabel(section), Atk::ROLE_PANEL);
  // Still loading: the header takes over when it shows, if the focus is
  // still on the section.
  for (SectionHeader* header : descendants<SectionHeader>(*target)) {
    headerWatch_.push_back(header->signal_map().connect([this, target, header, focusHeader] {
      // If the user has moved on meanwhile, the header that appears must not pull the focus back.
      if (!target->is_focus()) return;
      for (auto& c : headerWatch_) c.disconnect();
      focusHeader(*header);
    }));
  }
}

// Collapses repeated requests into one idle, which reads the bar's height when it runs. A visible
// bar 64 high gives an inset of 64; with the rail the inset is 0.
void PanelShell::updateBodyInset() {
  if (insetIdle_.connected()) return;
  // After the allocation that changed it: the lists lay out again next frame.
  insetIdle_ = Glib::signal_idle().connect(
      [this] {
        const bool bar = bottomBarSlot_.get_visible() && bottomBar_;
        bodyInset_.setInset(bar ? bottomBarSlot_.get_allocated_height() : 0);
        return false;
      },
      G_PRIORITY_HIGH_IDLE);
}

// The pointers and item lists refer to children of these slots, so they are reset together with
// them; later renders test appBar_ and walk the lists.
void PanelShell::clearChrome() {
  for (Gtk::Box* slot : {&railSlot_, &appBarSlot_, &bottomBarSlot_}) {
    discardChildren(*slot);
  }
  rail_ = appBar_ = bottomBar_ = nullptr;
  railItems_.clear();
  navItems_.clear();
}

void PanelShell::showMenu() {
  MenuActions actions;
  const auto token = lifetime_.token();
  actions.open = [this, token](Section section) {
    if (!token.alive()) return;
    // Announcements open through a task of their own, which has to be spawned; the other sections
    // open with a plain call.
    if (section == Section::announcements) {
      spawn(state_->openAnnouncementsPage());
    } else {
      state_->openSection(section);
    }
  };
  actions.logout = [this, token] {
    if (token.alive()) spawn(state_->logoutAndStopProxy());
  };
  // The sheet follows the session's notifications (a new profile name) while open.
  auto state = [this, token, last = chromeState()]() mutable {
    // Once the shell has ended, the sheet keeps receiving the last state it saw instead of reading
    // a state that is gone.
    if (token.alive()) last = chromeState();
    return last;
  };
  showMenuSheet(*this, std::move(state), std::move(actions), &state_->authController());
}

bool PanelShell::onKey(GdkEventKey* event) {
  // The mask drops lock keys, so Escape still works with Num Lock on, while Shift+Escape does not
  // match.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  const bool escape = event->keyval == GDK_KEY_Escape && modifiers == 0;
  const bool altLeft = (event->keyval == GDK_KEY_Left || event->keyval == GDK_KEY_KP_Left) && modifiers == GDK_MOD1_MASK;
  return (escape || altLeft) && handleBack();
}

// Takes the key only when the browser is really in front: not with a dialog open, and not under a
// pushed page. False lets the key travel on; true means the browser page has handled it.
bool PanelShell::handleBack() {
  if (!servicesLayerInFront() || !state_->mounted()) return false;
  ModalHost* host = ModalHost::of(*this);
  if (host && host->modalCount() > 0) return false;
  if (host && host->currentRoute() && !isAncestor(*host->currentRoute(), *this)) return false;
  BrowserPage* page = servicesHost_->page();
  if (!page) return false;
  page->handleBrowserBack();
  return true;
}

// Builds a new page instead of reusing the one from ensureSection, which stays in the stack; a
// widget can have only one parent.
void PanelShell::pushSection(Section section, std::function<void()> onPopped, std::function<void()> onRead) {
  Gtk::Widget* page = params_.pageFactory(section, sectionContext(std::move(onRead)));
  if (hasOwnFrame(*page)) {
    pushPage(*this, *page, std::move(onPopped));
  } else {
    pushTitledPage(*this, sectionLabel(section), *page, std::move(onPopped));
  }
}

// Holds one callback at a time; a later call replaces it. If the shell is not in a window yet,
// onHierarchyChanged attaches it once it is.
std::function<void()> PanelShell::observeLifecycle(std::function<void()> onResumed) {
  onResumed_ = std::move(onResumed);
  attachToWindow();
  return [this] {
    onResumed_ = nullptr;
    activeChanged_.disconnect();
    stateChanged_.disconnect();
  };
}

void PanelShell::attachToWindow() {
  if (!onResumed_) return;
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  if (window == window_) return;
  activeChanged_.disconnect();
  stateChanged_.disconnect();
  window_ = window;
  if (!window) return;
  // Starts from the window's present state: a window already active does not report a resume at
  // once, while one that starts inactive reports it on its first activation.
  background_ = !window->is_active();
  // The toplevel returns to the foreground: active again after it was
  // inactive or iconified.
  auto check = [this] {
    // Both signals below run this check, and background_ makes a return count once: after
    // minimising and restoring, the first check that finds the window active and not iconified
    // reports it, and later ones do nothing.
    if (!window_ || !onResumed_) return;
    const bool foreground = window_->is_active() && !iconified_;
    if (!foreground) {
      background_ = true;
    } else if (background_) {
      background_ = false;
      onResumed_();
      state_->notifiers().bumpResumeCounter();
    }
  };
  activeChanged_ = window->property_is_active().signal_changed().connect(check);
  stateChanged_ = window->signal_window_state_event().connect(
      [this, check](GdkEventWindowState* event) {
        iconified_ = (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
        check();
        // Only observes the event, so it is passed on to the other handlers.
        return false;
      },
      false);
}

}  // namespace talvero
