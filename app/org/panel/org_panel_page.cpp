/*
 * Builds the organisation page out of GTK widgets and redraws it from the view model. A change in
 * the model schedules one idle update, which empties the sections and fills them again from the
 * current view. Button presses travel the other way, as tasks spawned on the model, whose
 * notifications lead to the next update. The application form stands outside this cycle: the page
 * owns it and keeps it across updates, so typed text survives. The model reaches the page's
 * dialogs through callbacks that capture the page, so the destructor ends the lifetime and
 * disposes the model first.
 */
#include "app/org/panel/org_panel_page.h"

#include "app/core/notifiers/notifiers.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/navigator.h"
#include "app/org/history/history_page.h"
#include "app/org/panel/org_admin_section.h"
#include "app/org/panel/org_rules.h"
#include "app/org/panel/org_texts.h"
#include "app/services/hub/open_service_in_app.h"

namespace talvero {

namespace t = org_texts;

namespace {

constexpr int kNarrowWidth = kNarrowPageWidth;
constexpr int kWideWidth = kWidePageWidth;
constexpr int kInviteMinWidth = kCardMinWidth;
constexpr int kGap = kCardGap;

// Walks the whole subtree because a finished hero card gives no direct access to its buttons.
// Nothing turns them on again: the update that follows the end of the busy state builds new cards.
void disableButtons(Gtk::Widget& root) {
  forEachDescendant(root, [](Gtk::Widget& w) {
    if (auto* button = dynamic_cast<Gtk::Button*>(&w)) button->set_sensitive(false);
    return WalkStep::into;
  });
}

// While busy, the button is insensitive and also gets no handler, so onLeave cannot run from this
// card. Neither has to be undone, as the next update replaces the card.
Gtk::Widget* membershipCard(const OrgMembership& membership, bool busy, std::function<void()> onLeave) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* badge = Gtk::make_managed<IconBadge>(icons::organisation, 40);
  badge->set_valign(Gtk::ALIGN_START);
  row->pack_start(*badge, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->pack_start(*makeText(membership.orgName, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  column->pack_start(*makeText(membershipSeatsLine(membership), textStyle(TextRole::small).in(ColorRole::subtleText)),
                     false, false);
  column->pack_start(*makeText(membershipNoteLine(membership), textStyle(TextRole::small).in(ColorRole::subtleText)),
                     false, false);
  row->pack_start(*column, true, true);
  auto* leave = Gtk::make_managed<PanelButton>(PanelButtonParams{.label = t::kLeaveButton,
                                                                 .onPressed = busy ? nullptr : std::move(onLeave),
                                                                 .variant = PanelButtonVariant::ghost,
                                                                 .size = PanelButtonSize::sm});
  leave->set_sensitive(!busy);
  leave->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*leave, false, false);
  return Gtk::make_managed<PanelCard>(*row);
}

}  // namespace

// The order matters: the environment is filled before it is moved into the model, and the model
// exists before the list and the listeners, whose callbacks use it. The first load is spawned
// last, when the widgets and the listeners are in place to show its result.
OrgPanelPage::OrgPanelPage(ApiClient& api, OpenServiceHub& hub, AppNotifiers& notifiers, OpenWalletPage openWallet,
                           std::function<DateTime()> now, std::function<Task<void>()> refreshInbox)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), api_(&api), hub_(&hub), openWallet_(std::move(openWallet)) {
  OrgPanelEnvironment env;
  env.showSnack = [this](const std::string& text) { showSnack(*this, text); };
  env.confirm = [this](OrgConfirmation c) {
    return confirmDialog(*this, c.confirmLabel, c.message, c.title, c.destructive);
  };
  env.showWalletShortfallDialog = [this](std::int64_t required, std::int64_t wallet) {
    return showWalletShortfallDialog(required, wallet);
  };
  // Without a wallet page this stays empty, and the model's openWallet then returns without doing
  // anything.
  if (openWallet_) env.openWallet = openWallet_;
  env.now = std::move(now);
  env.refreshInbox = std::move(refreshInbox);
  vm_ = std::make_unique<OrgPanelViewModel>(OrgRepository(api), notifiers, std::move(env));

  for (Gtk::Box* section : {&errorSlot_, &headerSlot_, &invitesSlot_, &noticeSlot_, &applicationSlot_, &adminSlot_,
                            &membershipsSlot_}) {
    // The packing order is the order on screen. Updates only fill, empty, show or hide these
    // boxes, so a part keeps its place however often it comes and goes.
    slot_.pack_start(*section, false, false);
  }
  list_ = Gtk::make_managed<PageList>(std::vector<Gtk::Widget*>{&slot_}, kWideWidth, [this] { return vm_->refresh(); });
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  loader_.set_vexpand(true);
  body->pack_start(loader_, true, true);
  body->pack_start(*list_, true, true);
  frame_ = Gtk::make_managed<PageFrame>(t::kPageTitle, *body);
  pack_start(*frame_, true, true);
  show_all_children();
  // Set after the first show_all_children. From here on a show_all from a parent skips these two,
  // which would otherwise put the loader and the list on screen together; update() alone picks the
  // visible one.
  loader_.set_no_show_all(true);
  list_->set_no_show_all(true);
  listening_ = vm_->listen([this] { scheduleUpdate(); });
  resumed_ = notifiers.resumeCounter().listen([this] { onOrgResumed(); });
  // Called directly, not through the idle queue, so the loader and the list match the model's
  // starting state before the load is spawned.
  update();
  spawn(vm_->startLoad());
}

// Ending the lifetime lets a coroutine still waiting in the shortfall dialog see that the page is
// gone. The form is taken out of its layout because form_ owns it and deletes it, while the layout
// belongs to the widget tree.
OrgPanelPage::~OrgPanelPage() {
  lifetime_.end();
  vm_->dispose();
  if (form_) {
    if (auto* parent = form_->get_parent()) parent->remove(*form_);
  }
}

// Completes at once when there is no modal host. Otherwise it waits for the dialog and, if the
// top-up button was pressed, for the wallet page too, so the caller resumes after both. The page
// opens with the missing amount: required 500000 and wallet 120000 give 380000.
Task<void> OrgPanelPage::showWalletShortfallDialog(std::int64_t required, std::int64_t wallet) {
  ModalHost* host = ModalHost::of(*this);
  if (!host) co_return;
  const LifetimeToken life = lifetime_.token();
  auto* surface = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::dialogSurface(*surface);
  // The host's width less 48, held between 280 and 400: a host of 360 gives 312, one of 300 gives
  // 280 (not 252), and one of 1000 gives 400.
  surface->set_size_request(std::min(400, std::max(280, host->get_allocated_width() - 48)), -1);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  setMargins(*column, 24, 24, 20, 24);
  column->pack_start(*makeText(t::kShortfallTitle, textStyle(TextRole::title).in(ColorRole::text)), false, false);
  column->pack_start(*makeText(walletShortfallText(required, wallet), textStyle(TextRole::body).in(ColorRole::text).spaced(1.85)),
                     false, false);
  // The button is built before showModal returns the id, so both share this cell. The handler
  // reads it at the press, when the real id has been stored.
  auto id = std::make_shared<ModalHost::ModalId>(0);
  auto* topUp = Gtk::make_managed<PanelButton>(PanelButtonParams{
      .label = walletShortfallButton(required, wallet),
      .onPressed = [host, id] { host->closeModal(*id, std::any(true)); },
      .expand = true});
  topUp->set_margin_top(8);
  column->pack_start(*topUp, false, false);
  surface->pack_start(*column, true, true);
  Completion<bool> closed;
  *id = host->showModal(*surface, ModalKind::dialog, true, [closed](std::optional<std::any> result) mutable {
    // Stays false when the dialog closes without a result or with one that is not a bool; the
    // pointer form of any_cast returns null there instead of throwing.
    bool chosen = false;
    if (result) {
      if (auto* b = std::any_cast<bool>(&*result)) chosen = *b;
    }
    closed.resolve(chosen);
  });
  surface->show_all();
  const bool chosen = co_await closed;
  // The page may have been destroyed during the wait, so the token is tested before openWallet_,
  // which is a member.
  if (!chosen || !life.alive() || !openWallet_) co_return;
  // The copy lives in the coroutine's frame, so the callable outlasts its task even if the page
  // goes away meanwhile.
  OpenWalletPage open = openWallet_;
  co_await open(required - wallet);
}

void OrgPanelPage::openHistory() { pushPage(*this, *Gtk::make_managed<OrgChatHistoryPage>(*api_, *hub_)); }

// Rebuilt after the handler that changed the state has returned: the pressed
// button may be one of the widgets replaced.
void OrgPanelPage::scheduleUpdate() {
  // Several notifications before the idle call share one rebuild. The slot comes from mem_fun on a
  // trackable widget, so it becomes empty when the page is destroyed; a plain lambda capturing the
  // page would lose that.
  if (updatePending_) return;
  updatePending_ = true;
  Glib::signal_idle().connect_once(sigc::mem_fun(*this, &OrgPanelPage::update));
}

// Updated in place: each part is rebuilt from the view, but the application
// form and the layout holding it stay, so a quiet reload keeps the focus, the
// selection and the scroll of a user who is typing.
void OrgPanelPage::update() {
  FocusKeeper keepFocus(*this);  // a quiet reload builds the sections again
  // Cleared before the rebuild, so a notification raised during it schedules another update
  // instead of being swallowed.
  updatePending_ = false;
  OrgPanelViewModel& vm = *vm_;
  const bool busy = uiBusy();
  // applicationSlot_ is left out on purpose: it holds the lasting form, and showApplication
  // decides what happens to it.
  for (Gtk::Box* section : {&errorSlot_, &headerSlot_, &invitesSlot_, &noticeSlot_, &adminSlot_, &membershipsSlot_}) {
    discardChildren(*section);
  }

  // Loading: the loader alone.
  loader_.set_visible(vm.loading());
  list_->set_visible(!vm.loading());
  // Returns with the application slot untouched. A form that was there is only hidden with the
  // list, and is kept if the load ends with the same key.
  if (vm.loading()) return;
  if (vm.error() || !vm.view()) {
    // With an error or no view there is nothing to refresh the form from, so it is dropped, along
    // with any text typed in it.
    showApplication(nullptr, busy);
    showLoadError();
    showSections();
    return;
  }

  const OrgView& view = *vm.view();
  const OrgPanelState state = orgPanelStateOf(view);
  headerSlot_.pack_start(*Gtk::make_managed<SectionHeader>(orgHeaderTitle(view), t::kHeaderSubtitle), false, false);
  showInvites(view, busy);
  showStateNotice(view, state);
  showApplication(showsApplication(state) ? &view : nullptr, busy);
  showAdministration(view, state, busy);
  showMemberships(view, busy);
  showSections();
}

// Brings its own header, because headerSlot_ stays empty on this path. A missing view without an
// error text falls back to kLoadFailed. The retry is a visible load, so the loader replaces the
// error while it runs.
void OrgPanelPage::showLoadError() {
  auto* narrow = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 20);
  narrow->pack_start(*Gtk::make_managed<SectionHeader>(t::kPageTitle, t::kHeaderSubtitle), false, false);
  narrow->pack_start(*makeErrorState(vm_->error().value_or(t::kLoadFailed), [this] { spawn(vm_->startLoad()); }), false,
                     false);
  errorSlot_.pack_start(*Gtk::make_managed<MaxWidthColumn>(*narrow, kNarrowWidth, Insets::all(0)), false, false);
}

void OrgPanelPage::showInvites(const OrgView& view, bool busy) {
  if (view.invites.empty()) return;
  auto* grid = Gtk::make_managed<ResponsiveGrid>(kInviteMinWidth, kGap);
  // Each handler captures its own copy of the invitation, because a later answer replaces the view
  // it came from.
  for (const auto& invite : view.invites) {
    Gtk::Widget* card = makeHeroCard(HeroCardParams{
        .icon = icons::organisation,
        .eyebrow = t::kInviteEyebrow,
        .title = invite.orgName,
        .text = Glib::ustring(t::kInviteText),
        .primaryLabel = t::kAcceptInvite,
        .onPrimary = [this, invite] { spawn(vm_->perform(respondAction(invite, true))); },
        .secondaryLabel = Glib::ustring(t::kDeclineInvite),
        .onSecondary = [this, invite] { spawn(vm_->perform(respondAction(invite, false))); },
    });
    if (busy) disableButtons(*card);
    grid->append(*card);
  }
  invitesSlot_.pack_start(*grid, false, false);
}

// The three states handled here need view.org to hold a value, as their texts are built from it.
// Any other state leaves the slot empty, and showSections then hides it.
void OrgPanelPage::showStateNotice(const OrgView& view, OrgPanelState state) {
  if (state == OrgPanelState::pending) {
    noticeSlot_.pack_start(*makeEmptyState(icons::organisation, t::kPendingTitle, pendingText(*view.org)), false, false);
  } else if (state == OrgPanelState::rejected) {
    noticeSlot_.pack_start(*Gtk::make_managed<Notice>(NoticeParams{
                               .tone = Tone::danger, .title = Glib::ustring(t::kRejectedTitle), .text = rejectedText(*view.org)}),
                           false, false);
  } else if (state == OrgPanelState::suspended) {
    noticeSlot_.pack_start(*Gtk::make_managed<Notice>(NoticeParams{
                               .tone = Tone::danger, .title = Glib::ustring(t::kSuspendedTitle), .text = suspendedText(*view.org)}),
                           false, false);
  }
}

// The section gets callbacks instead of the model. A ready request goes through perform; a chooser
// that may end without one goes through interact. Both take the model's single hold, so they
// exclude each other.
void OrgPanelPage::showAdministration(const OrgView& view, OrgPanelState state, bool busy) {
  if (!showsAdministration(state)) return;
  OrgAdminHandlers handlers;
  handlers.context = this;
  handlers.life = vm_->life();
  handlers.readOnly = isReadOnly(state);
  handlers.busy = busy;
  handlers.interact = [this](OrgChooser chooser) { spawn(vm_->interact(std::move(chooser))); };
  handlers.perform = [this](OrgAction request) { spawn(vm_->perform(std::move(request))); };
  handlers.openWallet = [this] { spawn(vm_->openWallet(0)); };
  handlers.enterAccount = [this](std::string sub) {
    // The subscription is looked up through the page's own client.
    spawn(openServiceInApp(inAppNavigator(*this), std::move(sub), "/", panelSubscriptions(*api_), *hub_));
  };
  handlers.openHistory = [this] { openHistory(); };
  for (Gtk::Widget* widget : buildAdminSection(view, handlers)) adminSlot_.pack_start(*widget, false, false);
}

// The header is added only when a membership is left after filtering. The list is local to this
// call, so each leave handler keeps a copy of its entry.
void OrgPanelPage::showMemberships(const OrgView& view, bool busy) {
  const auto memberships = visibleMemberships(view);
  if (memberships.empty()) return;
  membershipsSlot_.pack_start(*Gtk::make_managed<SubsectionHeader>(t::kMembershipsHeader), false, false);
  for (const auto& membership : memberships) {
    membershipsSlot_.pack_start(*membershipCard(membership, busy,
                                                [this, membership] { spawn(vm_->perform(leaveAction(membership))); }),
                                false, false);
  }
}

// The application part for a view that shows it (null: none). The form keeps
// its state while appliedAt stays; the steps and prices beside it follow the
// view.
void OrgPanelPage::showApplication(const OrgView* view, bool busy) {
  if (!view || !view->enabled) {
    // This also empties the slot, so repeated updates do not stack a second closed notice under
    // the first.
    dropApplicationForm();
    if (view) {
      applicationSlot_.pack_start(*makeEmptyState(icons::organisation, t::kApplyClosedTitle, t::kApplyClosedText), false,
                                  false);
    }
    return;
  }
  const auto key = applyFormKey(*view);
  // form_ is tested by itself because after a drop there is no form to keep, whatever the keys
  // say. With an equal key the existing form stays; a different one builds a new form from the
  // view.
  if (!form_ || key != formKey_) {
    dropApplicationForm();
    formKey_ = key;
    form_ = std::make_unique<OrgApplyForm>(
        *view, [this](OrgFormTexts texts) { spawn(vm_->perform(applyAction(texts))); },
        [this](std::int64_t amount) { spawn(vm_->openWallet(amount)); });
    applicationFirst_ = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
    // The layout is managed by its container, but the form in it belongs to form_.
    applicationSlot_.pack_start(*Gtk::make_managed<TwoColumnLayout>(std::vector<Gtk::Widget*>{applicationFirst_},
                                                                    std::vector<Gtk::Widget*>{form_.get()}),
                                false, false);
  }
  discardChildren(*applicationFirst_);
  applicationFirst_->pack_start(*makeApplicationSteps(*view), false, false);
  if (!view->plans.empty()) applicationFirst_->pack_start(*makePricingCard(*view), false, false);
  // Runs for a new form as well as a kept one, so both take the current busy state.
  form_->refresh(*view, busy);
}

// The form leaves its parent before the slot is emptied, or it would be torn down with the layout
// while form_ still owned it. applicationFirst_ points into that layout and is cleared with it.
void OrgPanelPage::dropApplicationForm() {
  if (form_) {
    if (auto* parent = form_->get_parent()) parent->remove(*form_);
  }
  discardChildren(applicationSlot_);
  applicationFirst_ = nullptr;
  form_.reset();
  formKey_.reset();
}

// Shows the parts that hold something (an empty one would still take the
// gap between parts).
void OrgPanelPage::showSections() {
  for (Gtk::Box* section : {&errorSlot_, &headerSlot_, &invitesSlot_, &noticeSlot_, &applicationSlot_, &adminSlot_,
                            &membershipsSlot_}) {
    section->set_visible(!section->get_children().empty());
    // Newly made widgets start hidden, so rebuilt children must be shown here. The call leaves the
    // visibility of the section itself alone.
    section->show_all_children();
  }
}

}  // namespace talvero
