/*
 * Builds the subscriptions page from GTK widgets and keeps it in step with
 * MySubscriptionsViewModel, which does the loading, opening and renewing. The constructor fills a
 * stack with a loader, an error list and a content list, connects two listeners and starts the
 * model last. A model change whose Shown snapshot differs from rendered_ runs update(), which
 * picks the stack page and gives the grid a builder for its tiles; inbox counts go through
 * updateBanners() instead. Taps come back from the cards as callbacks that spawn a task of the
 * model or call the shell.
 */
#include "app/services/subscriptions/my_subscriptions_page.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifiers.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/navigator.h"
#include "app/services/subscriptions/my_subscriptions_texts.h"
#include "app/services/subscriptions/subscription_rules.h"

namespace talvero {

namespace t = my_subscriptions_text;

namespace {

constexpr int kErrorWidth = kNarrowPageWidth;
constexpr int kContentWidth = kWidePageWidth;
constexpr int kGridMinTile = kCardMinWidth;
constexpr int kGridGap = kCardGap;
constexpr int kTile = 48;
constexpr int kBarHeight = 6;
// A card's height before one is measured.
constexpr int kCardEstimate = 230;

// A 48 x 48 rounded tile around a child.
Gtk::Widget* tile(Gtk::Widget& child, void (*paintBackground)(Gtk::Widget&)) {
  // The box is managed: the caller packs it into a container, which then owns it. The background
  // is a function pointer so that the buy tile and the service logo share this code with different
  // gradients.
  auto* box = Gtk::make_managed<Gtk::Box>();
  box->set_size_request(kTile, kTile);
  // Without the start alignment a row taller than 48 px would stretch the tile out of its square.
  box->set_valign(Gtk::ALIGN_START);
  paintBackground(*box);
  style::rounded(*box, 14);
  child.set_halign(Gtk::ALIGN_CENTER);
  child.set_valign(Gtk::ALIGN_CENTER);
  box->pack_start(child, true, true);
  return box;
}

// A free function, because PanelCard wants its finished content in the base initialiser, before
// the banner's own constructor body runs.
Gtk::Widget& inboxBannerRow(IconCode icon, const Glib::ustring& title, const Glib::ustring& actionLabel) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  row->pack_start(*Gtk::make_managed<Icon>(icon, 24, ColorRole::white), false, false);
  auto* label = makeText(title, textStyle(TextRole::bodyStrong).in(ColorRole::white));
  label->set_valign(Gtk::ALIGN_CENTER);
  // The label takes the spare width, which pushes the chip to the far end of the row.
  row->pack_start(*label, true, true);
  auto* chip = Gtk::make_managed<Gtk::Box>();
  style::background(*chip, Paint{ColorRole::white, 15});
  style::rounded(*chip, 12);
  chip->set_valign(Gtk::ALIGN_CENTER);
  auto* chipText = makeText(actionLabel, textStyle(TextRole::smallStrong).in(ColorRole::white).oneLine());
  setMargins(*chipText, 4, 10, 4, 10);
  chip->pack_start(*chipText, false, false);
  row->pack_start(*chip, false, false);
  return *row;
}

PanelCardParams inboxBannerParams(std::function<void()> onTap) {
  PanelCardParams params;
  params.variant = CardVariant::brand;
  params.padding = Insets::symmetric(18, 14);
  params.onTap = std::move(onTap);
  return params;
}

// hasAny switches only the wording, between a first and another subscription; layout and button
// stay the same.
Gtk::Widget& buySubscriptionColumn(bool hasAny, std::function<void()> onShowProducts) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*tile(*Gtk::make_managed<Icon>(icons::products, 24, ColorRole::white), style::brandGradient), false,
                   false);
  auto* title = makeText(hasAny ? t::kBuyAnother : t::kBuyFirst, textStyle(TextRole::subtitle).in(ColorRole::text));
  title->set_valign(Gtk::ALIGN_CENTER);
  head->pack_start(*title, true, true);
  column->pack_start(*head, false, false);
  column->pack_start(*makeText(hasAny ? t::kBuyAnotherText : t::kBuyFirstText,
                               textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.85)),
                     false, false);
  PanelButtonParams button;
  button.label = t::kShowProducts;
  button.onPressed = std::move(onShowProducts);
  button.expand = true;
  // Packed from the end, so in a card taller than its content the spare height falls between the
  // text and the button, and the button stays at the bottom.
  column->pack_end(*Gtk::make_managed<PanelButton>(button), false, false);
  return *column;
}

// Unlike the banner's parameters these carry no onTap: the callback sits on the button inside the
// card.
PanelCardParams buySubscriptionParams() {
  PanelCardParams params;
  params.variant = CardVariant::soft;
  params.borderColor = ColorRole::accentColor;
  return params;
}

}  // namespace

// ---------------------------------------------------------------- inbox banner

InboxBanner::InboxBanner(IconCode icon, const Glib::ustring& title, const Glib::ustring& actionLabel,
                         std::function<void()> onTap)
    : PanelCard(inboxBannerRow(icon, title, actionLabel), inboxBannerParams(std::move(onTap))) {
  // GTK 3 widgets start hidden, so the banner shows itself and its children here.
  show_all();
}

// ---------------------------------------------------------------- buy card

BuySubscriptionCard::BuySubscriptionCard(bool hasAny, std::function<void()> onShowProducts)
    : PanelCard(buySubscriptionColumn(hasAny, std::move(onShowProducts)), buySubscriptionParams()) {
  show_all();
}

// ---------------------------------------------------------------- credit bar

CreditBar::CreditBar(const Subscription& subscription)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 8),
      fraction_(creditFraction(subscription)),
      near_(nearExpiry(subscription)) {
  // fraction_ and near_ were worked out once in the initialisers. The bar does not follow later
  // changes of the subscription; a new card brings a new bar.
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  const TextStyle plain = textStyle(TextRole::caption).in(ColorRole::mutedText);
  row->pack_start(*makeText(creditLabel(subscription), plain), false, false);
  if (subscription.expiresAt) {
    row->pack_start(*makeText(formatJalaliDate(*subscription.expiresAt), textStyle(TextRole::captionStrong).in(ColorRole::text)),
                    false, false);
  }
  // Packed from the end, so the days stay at the far side whether or not a date label precedes
  // them. Their colour follows near_, the same flag that colours the bar.
  row->pack_end(*makeText(formatDaysLeft(subscription.daysRemaining),
                          textStyle(TextRole::captionHeavy).in(near_ ? ColorRole::warningColor : ColorRole::accentColor)),
                false, false);
  pack_start(*row, false, false);
  bar_.set_size_request(-1, kBarHeight);
  // The false connects the handler ahead of the default draw handler, which drawBar then keeps
  // from running by returning true.
  bar_.signal_draw().connect(sigc::mem_fun(*this, &CreditBar::drawBar), false);
  pack_start(bar_, false, false);
}

// Paints the full track first and the filled part over it. The radius of half the height makes
// both ends semicircles.
bool CreditBar::drawBar(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = bar_.get_allocated_width(), h = bar_.get_allocated_height();
  const PaletteRoles& palette = paletteOf(*this);
  roundedRectPath(cr, 0, 0, w, h, h / 2);
  setSourceColor(cr, palette.neutralFill);
  cr->fill();
  // With a width of 200 and a fraction of 0.25 the filled part is 50 wide. It starts at x = 0 in
  // left to right and at 200 - 50 = 150 in right to left.
  const double filled = w * fraction_;
  // From the start side: the right edge in right to left.
  const double x = get_direction() == Gtk::TEXT_DIR_RTL ? w - filled : 0;
  roundedRectPath(cr, x, 0, filled, h, h / 2);
  if (near_) {
    setSourceColor(cr, palette.warningColor);
  } else {
    // The gradient spans the filled part rather than the whole track, so even a short bar runs
    // through all the brand stops.
    auto gradient = Cairo::LinearGradient::create(x, 0, x + filled, 0);
    for (const auto& [color, offset] : brandGradient.stops) {
      // Cairo takes channels from 0 to 1. Dividing by 255.0 instead of 255 avoids an integer
      // division that would turn nearly every channel into 0; alpha is passed on as it is.
      gradient->add_color_stop_rgba(offset, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a);
    }
    cr->set_source(gradient);
  }
  cr->fill();
  return true;
}

// ---------------------------------------------------------------- card

namespace {

// Header row: logo tile, title and tags, status pill.
Gtk::Widget* cardHeader(const Subscription& subscription, std::optional<int> ordinal) {
  const Product& product = subscription.product;
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  // A product without a type label hands its name to the logo as the fallback text.
  const std::string fallback = product.typeLabel.empty() ? product.name : product.typeLabel;
  head->pack_start(*tile(*Gtk::make_managed<ServiceLogo>(product.iconSvg, product.slug, fallback, 32),
                         style::softGradient),
                   false, false);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  names->pack_start(*makeText(subscriptionDisplayName(subscription),
                              textStyle(TextRole::subtitle).in(ColorRole::text).ellipsized()),
                    false, false);
  auto* tags = Gtk::make_managed<WrapRow>(6);
  // Up to three tags follow in a fixed order: type, organisation, ordinal. Each one is left out
  // when its value is absent.
  if (!product.typeLabel.empty()) {
    auto* type = makeText(product.typeLabel, textStyle(TextRole::small).in(ColorRole::subtleText));
    type->set_valign(Gtk::ALIGN_CENTER);
    tags->append(*type);
  }
  if (subscription.orgName) tags->append(*Gtk::make_managed<Pill>(*subscription.orgName, Tone::brand, false, icons::organisation));
  if (ordinal) tags->append(*Gtk::make_managed<Pill>(t::kOrdinalPrefix + toPersianDigits(*ordinal), Tone::accent, false));
  if (!tags->children().empty()) names->pack_start(*tags, false, false);
  head->pack_start(*names, true, true);
  const StatusPill status = statusPill(subscription);
  auto* pill = Gtk::make_managed<Pill>(status.text, status.tone, true);
  pill->set_valign(Gtk::ALIGN_START);
  head->pack_start(*pill, false, false);
  return head;
}

// The waiting and paused notices.
void addCardNotices(Gtk::Box& column, const Subscription& subscription) {
  const Product& product = subscription.product;
  // Waiting and paused are tested separately, and each adds its own notice. A preorder changes the
  // wording only inside the waiting case.
  const bool waiting = isWaiting(subscription);
  if (waiting) {
    NoticeParams notice;
    if (subscription.preorder) {
      // The bold part is put together from a space, the formatted duration of the product and the
      // bold tail, so the sentence names how many days begin at activation.
      notice = {Tone::info, std::nullopt, t::kPreorderText,
                std::string(" ") + formatDays(product.durationDays) + t::kPreorderBoldTail, t::kPreorderTail};
    } else {
      notice = {Tone::warning, std::nullopt, t::kWaitingText, std::string(t::kWaitingBold), std::string(t::kWaitingTail)};
    }
    auto* shown = Gtk::make_managed<Notice>(notice);
    boundNarrowestWidth(shown->paragraph());
    column.pack_start(*shown, false, false);
  }
  const bool paused = subscription.status == "paused";
  if (paused) {
    NoticeParams notice;
    notice.tone = Tone::warning;
    notice.text = t::kPausedNotice;
    auto* shown = Gtk::make_managed<Notice>(notice);
    boundNarrowestWidth(shown->paragraph());
    column.pack_start(*shown, false, false);
  }

}

// A paused or waiting card gets one ghost button that only states what it waits for; both
// callbacks are dropped. Otherwise the card gets the open button and, near the end, a renew
// button.
Gtk::Widget* cardActions(const Subscription& subscription, std::optional<int> ordinal, std::function<void()> onOpen,
                         std::function<void()> onRenew) {
  const Product& product = subscription.product;
  const bool waiting = isWaiting(subscription);
  const bool paused = subscription.status == "paused";
  auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  PanelButtonParams main;
  main.expand = true;
  if (paused || waiting) {
    main.variant = PanelButtonVariant::ghost;
    // Paused is tested first: a paused preorder reads as waiting for the organisation and, by the
    // next line, gets no info icon.
    main.label = paused ? t::kAwaitOrganisation : subscription.preorder ? t::kAwaitApproval : t::kAwaitAccount;
    if (!paused && subscription.preorder) main.icon = icons::noticeInfo;
    actions->pack_start(*Gtk::make_managed<PanelButton>(main), true, true);
  } else {
    main.label = t::kOpen;
    // A feature product still shows the open button, but with no handler attached.
    if (!product.isFeature) main.onPressed = std::move(onOpen);
    auto* open = Gtk::make_managed<PanelButton>(main);
    // Several cards carry the same visible button text, so the accessible name adds the service
    // and, where there is one, the ordinal. The inner parentheses below are needed because two
    // char pointers cannot be added.
    std::string name = t::kOpenNamePrefix + subscriptionDisplayName(subscription);
    if (ordinal) name += t::kOpenNameOrdinal + (t::kOrdinalPrefix + toPersianDigits(*ordinal));
    open->get_accessible()->set_name(name);
    actions->pack_start(*open, true, true);
    // Both conditions must hold: a subscription about to end that cannot be renewed shows the open
    // button alone.
    if (nearExpiry(subscription) && subscription.canRenew) {
      PanelButtonParams renew;
      renew.label = t::kRenew;
      renew.variant = PanelButtonVariant::ghost;
      renew.onPressed = std::move(onRenew);
      actions->pack_start(*Gtk::make_managed<PanelButton>(renew), false, false);
    }
  }
  return actions;
}

}  // namespace

SubscriptionCard::SubscriptionCard(const Subscription& subscription, std::optional<int> ordinal,
                                   std::function<void()> onOpen, std::function<void()> onRenew)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), subscription_(subscription) {
  // The card keeps its own copy in subscription_, so it stays valid after the model swaps its list
  // for a newer one.
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->pack_start(*cardHeader(subscription, ordinal), false, false);
  if (subscription.isActive) column->pack_start(*Gtk::make_managed<CreditBar>(subscription), false, false);
  addCardNotices(*column, subscription);
  // Packed from the end, so the buttons sit at the bottom of the card however many notices stand
  // above them.
  column->pack_end(*cardActions(subscription, ordinal, std::move(onOpen), std::move(onRenew)), false, false);
  pack_start(*Gtk::make_managed<PanelCard>(*column), true, true);
  show_all_children();
}

// ---------------------------------------------------------------- page

MySubscriptionsPage::MySubscriptionsPage(ApiClient& api, OpenServiceHub& hub, AppNotifiers& notifiers,
                                         std::function<void()> onShowProducts, std::function<void()> onShowGifts,
                                         std::function<void()> onShowOrganisation, PurchaseFlowUiFactory purchaseUi)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      notifiers_(notifiers),
      onShowProducts_(std::move(onShowProducts)),
      onShowGifts_(std::move(onShowGifts)),
      onShowOrganisation_(std::move(onShowOrganisation)) {
  // The factory runs before vm_ and the page's children are set up, so it should only keep the
  // widget reference for later. Without a factory the model gets an empty PurchaseFlowUi.
  PurchaseFlowUi ui = purchaseUi ? purchaseUi(*this) : PurchaseFlowUi{};
  vm_ = std::make_unique<MySubscriptionsViewModel>(std::move(ui), api, hub, notifiers_);

  auto* loader = Gtk::make_managed<Loader>();
  loader->set_valign(Gtk::ALIGN_CENTER);
  stack_.add(*loader, "loading");
  // The error and content lists each make their own header, since a GTK widget can have only one
  // parent.
  errorList_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle), &errorSlot_}, kErrorWidth,
      [this] { return reload(); });
  stack_.add(*errorList_, "error");
  grid_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kGridGap, kGridMinTile, kCardEstimate});
  gridSlot_.pack_start(*grid_, false, false);
  noteSlot_.set_margin_top(18);
  bannerSlot_.set_margin_bottom(14);
  contentList_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(t::kTitle, t::kSubtitle), &bannerSlot_, &gridSlot_,
                                &noteSlot_},
      kContentWidth, [this] { return reload(); });
  stack_.add(*contentList_, "content");
  frame_ = Gtk::make_managed<PageFrame>(t::kTitle, stack_);
  pack_start(*frame_, true, true);
  show_all_children();

  // The snapshot includes a count of applied answers, so a reload redraws even when loading and
  // error end up as they were. Listening begins before start() at the end, so that no change of
  // the first load is missed.
  listening_ = vm_->listen([this] {
    // A renewal starting or ending changes busy alone: the cards stay.
    if (rendered_ != vm_->shown()) update();
  });
  inbox_ = notifiers_.inboxCounts().listen([this] { updateBanners(); });
  // The listener reports later changes; this call draws the counts that are already there.
  updateBanners();
  update();
  vm_->start();
}

// The body runs before the members are destroyed, so the change listener and the purchase flow end
// while the page's widgets still exist. The model's own destructor calls dispose() again, so it
// has to bear a second call.
MySubscriptionsPage::~MySubscriptionsPage() {
  vm_->dispose();
}

PageList* MySubscriptionsPage::list() {
  // The names compared here must match those given to stack_.add() in the constructor.
  const Glib::ustring shown = stack_.get_visible_child_name();
  if (shown == "error") return errorList_;
  if (shown == "content") return contentList_;
  return nullptr;
}

std::vector<SubscriptionCard*> MySubscriptionsPage::cards() {
  std::vector<SubscriptionCard*> out;
  for (Gtk::Widget* child : grid_->builtItems()) {
    // The built items can include the buy tile, which the cast filters out: with three
    // subscriptions all in view, four items give three cards.
    if (auto* card = dynamic_cast<SubscriptionCard*>(child)) out.push_back(card);
  }
  return out;
}

void MySubscriptionsPage::updateBanners() {
  // The banners are rebuilt from the current counts each time, so one whose count fell to zero
  // disappears.
  discardChildren(bannerSlot_);
  const InboxCounts counts = notifiers_.inboxCounts().value();
  if (counts.gifts > 0) {
    bannerSlot_.pack_start(*Gtk::make_managed<InboxBanner>(icons::gifts, t::kGiftBanner, t::kGiftAction, onShowGifts_),
                           false, false);
  }
  if (counts.invites > 0) {
    bannerSlot_.pack_start(*Gtk::make_managed<InboxBanner>(icons::organisation, t::kInviteBanner, t::kInviteAction,
                                                           onShowOrganisation_),
                           false, false);
  }
  // Hiding the empty slot also drops its bottom margin, which would otherwise leave a gap above
  // the cards.
  bannerSlot_.set_visible(counts.gifts > 0 || counts.invites > 0);
  bannerSlot_.show_all_children();
}

void MySubscriptionsPage::update() {
  FocusKeeper keepFocus(*this);  // a quiet reload builds the cards again
  const MySubscriptionsViewModel& vm = *vm_;
  // Recorded before the early returns, so the loading and error states count as drawn too and the
  // listener does not draw them twice.
  rendered_ = vm.shown();
  if (vm.loading()) {
    stack_.set_visible_child("loading");
    return;
  }
  if (vm.error()) {
    discardChildren(errorSlot_);
    // The retry is a visible load, as reload() leaves silent at false.
    errorSlot_.pack_start(*makeErrorState(*vm.error(), [this] { spawn(reload()); }), false, false);
    errorSlot_.show_all();
    stack_.set_visible_child("error");
    return;
  }
  discardChildren(errorSlot_);
  // The cards, then the tile to buy one; built as they scroll into view.
  grid_->setItems(vm.subscriptions().size() + 1, [this](std::size_t i) -> Gtk::Widget* {
    // Read from the model when a tile is built, which may be long after update() if it is scrolled
    // to later. The item count above must therefore be renewed with every swap of the list, which
    // the snapshot comparison sees to.
    const auto& subscriptions = vm_->subscriptions();
    // With three subscriptions, indices 0 to 2 are cards and 3 is the buy tile. With none, index 0
    // is the buy tile in its first-purchase wording.
    if (i >= subscriptions.size()) {
      return Gtk::make_managed<BuySubscriptionCard>(!subscriptions.empty(), onShowProducts_);
    }
    const Subscription& s = subscriptions[i];
    // The callbacks copy the subscription, because s refers into the model's list and would dangle
    // once a reload replaces it.
    auto onOpen = [this, s] { spawn(vm_->openSubscriptionService(s, inAppNavigator(*this))); };
    auto onRenew = [this, s] { spawn(vm_->renewSubscription(s)); };
    return Gtk::make_managed<SubscriptionCard>(s, vm_->ordinalOf(s.id), onOpen, onRenew);
  });

  discardChildren(noteSlot_);
  if (!vm.subscriptions().empty()) {
    noteSlot_.pack_start(*makeText(t::kSpeedNote, textStyle(TextRole::small).in(ColorRole::subtleText).centered()),
                         false, false);
  }
  noteSlot_.set_visible(!vm.subscriptions().empty());
  noteSlot_.show_all_children();
  // Switched last, so the content appears with its grid and note already in place.
  stack_.set_visible_child("content");
}

}  // namespace talvero
