/*
 * Builds one product's card: the constructor keeps the params, asks the product rules what
 * applies, and stacks head, price, active count, strip, notices and action button into one panel.
 * After that the ticks rewrite just the countdown label; price, pill and button stay as they were
 * built. When a tick finds the presale over, the card queues one reload of the page, so the new
 * state arrives with new cards and not through changes to this one.
 */
#include "app/store/products/product_card.h"

#include <utility>

#include "app/ui/kit/style_classes.h"
#include "app/ui/kit/states.h"
#include "app/store/products/products_texts.h"

namespace talvero {

namespace t = products_text;

namespace {

constexpr int kLogoTile = 56;
constexpr int kLogoSize = 40;
constexpr int kReviewButton = 36;
// Left-to-right marks keep the countdown in its order (days, then the
// clock) although it holds Persian words.
const std::string kLeftToRight = "\u200E";

// The second mark goes right after the days word, so that the clock behind it keeps its order as
// well. With less than a day left the text has no days word, and the leading mark is the only one
// put in.
std::string leftToRight(const std::string& countdown) {
  std::string out = kLeftToRight + countdown;
  const std::string days = t::kCountdownDays;
  if (auto at = out.find(days); at != std::string::npos) out.insert(at + days.size(), kLeftToRight);
  return out;
}

// The attribute is given no start or end, so Pango strikes through the whole label.
Gtk::Label* struck(const std::string& text) {
  auto* label = makeText(text, textStyle(TextRole::small).in(ColorRole::subtleText).oneLine());
  Pango::AttrList attrs;
  auto strike = Pango::Attribute::create_attr_strikethrough(true);
  attrs.insert(strike);
  label->set_attributes(attrs);
  return label;
}

Gtk::Widget* makeNotice(const NoticeText& text) {
  NoticeParams p;
  p.tone = text.preorder ? Tone::info : Tone::warning;
  p.text = text.text;
  p.boldText = text.bold;
  p.tailText = text.tail;
  return Gtk::make_managed<Notice>(p);
}

// The logo on its soft tile.
Gtk::Widget* logoTile(const Product& product) {
  auto* tile = Gtk::make_managed<Gtk::Box>();
  style::softGradient(*tile);
  style::rounded(*tile, 20);
  tile->set_size_request(kLogoTile, kLogoTile);
  tile->set_valign(Gtk::ALIGN_START);
  auto* logo = Gtk::make_managed<ServiceLogo>(product.iconSvg, product.slug,
                                              product.typeLabel.empty() ? product.name : product.typeLabel, kLogoSize);
  logo->set_halign(Gtk::ALIGN_CENTER);
  logo->set_valign(Gtk::ALIGN_CENTER);
  tile->pack_start(*logo, true, true);
  return tile;
}

// The name, and the type under it.
Gtk::Widget* productNames(const Product& product) {
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  names->set_valign(Gtk::ALIGN_CENTER);
  names->pack_start(*makeText(product.name, textStyle(TextRole::subtitle).in(ColorRole::text).ellipsized()), false,
                    false);
  if (!product.typeLabel.empty()) {
    names->pack_start(*makeText(product.typeLabel, textStyle(TextRole::small).in(ColorRole::subtleText).ellipsized()),
                      false, false);
  }
  return names;
}

// The status pill and the review button (when onReview is given).
Gtk::Widget* headCorner(ProductPill pill, const std::function<void()>& onReview) {
  auto* corner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  corner->set_valign(Gtk::ALIGN_START);
  // There is no default case, so a compiler that warns about unhandled enum values points here
  // when ProductPill grows. A value without a case would add no pill.
  switch (pill) {
    case ProductPill::none:
      break;
    case ProductPill::waiting:
      corner->pack_start(*Gtk::make_managed<Pill>(productPillText(pill), Tone::warning, true), false, false);
      break;
    case ProductPill::comingSoon:
      corner->pack_start(*Gtk::make_managed<Pill>(productPillText(pill), Tone::neutral, false), false, false);
      break;
    case ProductPill::presale:
      corner->pack_start(*Gtk::make_managed<Pill>(productPillText(pill), Tone::danger, false, icons::timer), false, false);
      break;
    case ProductPill::preorder:
      corner->pack_start(*Gtk::make_managed<Pill>(productPillText(pill), Tone::accent, false), false, false);
      break;
  }
  if (onReview) {
    auto* star = Gtk::make_managed<Icon>(icons::starOutline, 20, ColorRole::warningColor);
    auto* review = Gtk::make_managed<PanelIconButton>(icons::starOutline, t::kReviewTooltip, onReview, star);
    review->set_size_request(kReviewButton, kReviewButton);
    review->set_halign(Gtk::ALIGN_END);
    corner->pack_start(*review, false, false);
  }
  return corner;
}

// Head: logo tile, name and type, status pill and review button.
Gtk::Widget* productHead(const Product& product, bool waiting, const std::function<void()>& onReview) {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*logoTile(product), false, false);
  head->pack_start(*productNames(product), true, true);
  head->pack_start(*headCorner(productPill(product, waiting), onReview), false, false);
  return head;
}

// Price block: the price (and the struck list price) and the duration.
Gtk::Widget* priceRow(const Product& product) {
  // Evaluated at the time of building. For an untiered product the label is the presale one only
  // if the presale is still running now; the ticks do not touch this row, so it takes a rebuilt
  // card to show the ordinary label.
  const PriceBlock price = priceBlock(product);
  auto* priceValue = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 6);
  priceValue->pack_start(*makeText(price.value, textStyle(TextRole::bodyStrong).in(ColorRole::text).oneLine()), false,
                         false);
  if (price.struckListPrice) {
    auto* list = struck(*price.struckListPrice);
    list->set_valign(Gtk::ALIGN_BASELINE);
    priceValue->pack_start(*list, false, false);
  }
  auto* duration = Gtk::make_managed<Pill>(price.duration, Tone::accent, false);
  duration->set_halign(Gtk::ALIGN_START);
  return makeMetaRow({MetaItem{icons::localOffer, price.label, priceValue},
                      MetaItem{icons::schedule, t::kDuration, duration}});
}

// The user's active subscriptions of the product, with the manage button.
Gtk::Widget* activeRow(std::int64_t activeCount, const std::function<void()>& onManage) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  auto* icon = Gtk::make_managed<Icon>(icons::checkCircle, 18, ColorRole::successColor);
  icon->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*icon, false, false);
  auto* text = makeText(activeCountText(activeCount), textStyle(TextRole::caption).in(ColorRole::text));
  text->set_valign(Gtk::ALIGN_CENTER);
  // Taking the spare width here pushes the manage button to the end of the row.
  row->pack_start(*text, true, true);
  PanelButtonParams manage;
  manage.label = t::kManage;
  manage.variant = PanelButtonVariant::quiet;
  manage.size = PanelButtonSize::sm;
  manage.onPressed = onManage;
  row->pack_start(*Gtk::make_managed<PanelButton>(manage), false, false);
  return Gtk::make_managed<PanelCard>(*row, PanelCardParams{Insets::symmetric(12, 8), ColorRole::border, 1, {},
                                                            CardVariant::soft, 14});
}

// The presale strip; countdown receives its clock.
Gtk::Widget* presaleStrip(Gtk::Label*& countdown) {
  // countdown is a reference to the card's own pointer: assigning it here is what lets presaleTick
  // and countdownText find the label later. Without this call the pointer stays null, and both of
  // them check for that.
  auto* strip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  style::background(*strip, Paint{ColorRole::dangerColor, 10});
  style::rounded(*strip, 14);
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  setMargins(*inner, 10, 14, 10, 14);
  auto* icon = Gtk::make_managed<Icon>(icons::timer, 18, ColorRole::dangerColor);
  inner->pack_start(*icon, false, false);
  inner->pack_start(*makeText(t::kPresaleEnds, textStyle(TextRole::captionStrong).in(ColorRole::dangerColor)),
                    false, false);
  // Starts at zero; the first tick, run at the end of the card's constructor, writes the real
  // time. If the presale ends between building the strip and that tick, zero stays on the clock.
  countdown = makeText(leftToRight(formatCountdown(std::chrono::microseconds(0))),
                       textStyle(TextRole::bodyStrong).in(ColorRole::dangerColor).oneLine());
  // Set on the label itself, this overrides GTK's default text direction, so the clock also reads
  // from the left in a right-to-left interface.
  countdown->set_direction(Gtk::TEXT_DIR_LTR);
  countdown->set_halign(Gtk::ALIGN_END);
  inner->pack_end(*countdown, false, false);
  strip->pack_start(*inner, true, true);
  return strip;
}

// The card's action: buy, or a ghost button saying why not.
PanelButton* productActionButton(const ProductCardParams& params, const Subscription* waiting) {
  const ProductAction action = productAction(params.product, waiting, params.activeCount, params.waitingTierIds);
  PanelButtonParams button;
  button.label = action.label;
  button.expand = true;
  // The callback is handed over for an enabled action only, so the ghost button has no way to
  // start a purchase. Its hourglass is likewise left to the rules, which ask for it while a
  // pre-order awaits delivery.
  if (action.enabled) {
    button.onPressed = params.onBuy;
  } else {
    button.variant = PanelButtonVariant::ghost;
    if (action.leadingIcon) button.icon = icons::hourglass;
  }
  return Gtk::make_managed<PanelButton>(button);
}

}  // namespace

ProductCard::ProductCard(ProductCardParams params) : Gtk::Box(Gtk::ORIENTATION_VERTICAL), params_(std::move(params)) {
  // Both references below go into params_, not into the constructor's argument, which has been
  // moved from by now. params_ lives as long as the card.
  const Product& product = params_.product;
  const Subscription* waiting = params_.waitingSubscription ? &*params_.waitingSubscription : nullptr;
  auto* body = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  body->pack_start(*productHead(product, waiting != nullptr, params_.onReview), false, false);
  if (!product.description.empty()) {
    body->pack_start(*makeText(product.description, textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.85)),
                     false, false);
  }
  body->pack_start(*priceRow(product), false, false);
  if (params_.activeCount > 0) body->pack_start(*activeRow(params_.activeCount, params_.onManage), false, false);
  // The strip is for untiered products, while the timer does not look at tiers. A tiered product
  // in presale therefore ticks with a null countdown_ and still gets its reload at the end.
  if (showsPresaleStrip(product, waiting != nullptr)) body->pack_start(*presaleStrip(countdown_), false, false);
  if (showsPreorderNotice(product, waiting != nullptr)) {
    body->pack_start(*makeNotice(preorderProductNotice(product)), false, false);
  }
  // Never appears together with the strip or the pre-order notice, since both of those rules
  // require that nothing is waiting.
  if (waiting) body->pack_start(*makeNotice(waitingNotice(product, *waiting)), false, false);
  action_ = productActionButton(params_, waiting);
  body->pack_start(*action_, false, false);

  pack_start(*Gtk::make_managed<PanelCard>(*body, PanelCardParams{}), true, true);
  show_all_children();
  // Comes last because the first tick writes into countdown_, which presaleStrip has set by this
  // point.
  restartPresaleCountdown();
}

// The timer's callback captures this, so it is stopped before any member goes away.
ProductCard::~ProductCard() { timer_.stop(); }

// Stops the previous timer first, so a repeated call does not leave two of them running. It then
// ticks once directly, so the clock is right without waiting a whole period.
void ProductCard::restartPresaleCountdown() {
  timer_.stop();
  if (!isPresaleRunning(params_.product) || params_.waitingSubscription) return;
  // A false result means that there is no presale date or that the end has just been handled; in
  // neither case is a timer needed.
  if (!presaleTick()) return;
  timer_.every(params_.presaleTick, [this] { return presaleTick(); });
}

// Returns whether ticking should go on. The end is judged on microseconds, not on the displayed
// seconds: with 400 ms left the clock already shows 00:00:00 but the tick returns true, and a tick
// one second later sees -600 ms and ends the countdown.
bool ProductCard::presaleTick() {
  const auto remaining = presaleRemaining(params_.product);
  if (!remaining) return false;
  if (countdown_) countdown_->set_text(leftToRight(formatCountdown(*remaining)));
  if (remaining->count() >= 0 || reloaded_) return true;
  // Set before the reload is queued, so a card asks for it at most once. The idle handler gets its
  // own copy of the reload function and nothing of the card, so it can still run when the card has
  // been destroyed.
  reloaded_ = true;
  timer_.stop();
  // The reload rebuilds the cards, this one included: after this tick.
  if (params_.reload) Glib::signal_idle().connect_once(params_.reload);
  return false;
}

// Takes out the marks that leftToRight put in, so the result equals what formatCountdown returned.
// The mark is several bytes long in UTF-8, hence the erase by its size and not by one.
std::string ProductCard::countdownText() const {
  if (!countdown_) return {};
  std::string text = countdown_->get_text();
  for (auto at = text.find(kLeftToRight); at != std::string::npos; at = text.find(kLeftToRight)) {
    text.erase(at, kLeftToRight.size());
  }
  return text;
}

}  // namespace talvero
