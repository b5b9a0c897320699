/*
 * Builds the wallet page in GTK and keeps it in step with a WalletViewModel. The constructor lays
 * out three stack children (loading, error, content), then listens to the model; update() picks
 * the child to show, refills the cards when the view's revision has changed, and syncs the top-up
 * form in every state. Input runs the other way: the entry, the chips and the pay button only call
 * the model, and the widgets take their state back from it in updateForm(). The model has to exist
 * before the form is built and is started last.
 */
#include "app/store/wallet/wallet_page.h"

#include <algorithm>
#include <cmath>

#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifiers.h"
#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/fonts.h"
#include "app/store/wallet/wallet_texts.h"

namespace talvero {

namespace {


constexpr int kHistoryMaxWidth = kNarrowPageWidth;
constexpr int kContentMaxWidth = kWidePageWidth;
constexpr int kColumnsBreakpoint = 760;
constexpr double kBalancePx = 34;
constexpr double kReturnsPx = 20;
constexpr int kChipGlow = 4;  // room kept around a chip for its glow

void clear(Gtk::Box& box) {
  discardChildren(box);
}

// A paragraph whose ranges [start, end) (bytes) are bold.
Gtk::Label* makeRuns(const std::vector<std::pair<std::string, bool>>& runs, const TextStyle& style) {
  std::string text;
  std::vector<std::pair<std::size_t, std::size_t>> bold;
  for (const auto& [run, strong] : runs) {
    // Pango indexes attributes in bytes, as std::string::size() counts, so multi-byte Persian text
    // needs no conversion. The start is the size before the run is appended: after a plain run of
    // 10 bytes, a strong run of 4 is bold over [10, 14).
    if (strong) bold.emplace_back(text.size(), text.size() + run.size());
    text += run;
  }
  Gtk::Label* label = makeText(text, style);
  // The label keeps ownership of the list it returns, so a copy is extended and set in its place;
  // the attributes already on the label stay in force.
  PangoAttrList* attrs = pango_attr_list_copy(gtk_label_get_attributes(label->gobj()));
  for (const auto& [start, end] : bold) {
    PangoAttribute* weight = pango_attr_weight_new(static_cast<PangoWeight>(800));
    weight->start_index = static_cast<guint>(start);
    weight->end_index = static_cast<guint>(end);
    // The list takes ownership of the attribute, so it is not freed here. The label takes its own
    // reference to the list, and the unref below gives up only the one held by this function.
    pango_attr_list_insert(attrs, weight);
  }
  gtk_label_set_attributes(label->gobj(), attrs);
  pango_attr_list_unref(attrs);
  return label;
}

Gtk::Widget* whiteSeparator() {
  auto* line = Gtk::make_managed<Gtk::Box>();
  line->set_size_request(-1, 1);
  style::background(*line, Paint{ColorRole::white, 20});
  return line;
}

// The label over a figure, with an icon tile at the start.
Gtk::Widget* balanceBlock(IconCode icon, int tile, const Glib::ustring& label, FittedFigure* figure,
                          const Glib::ustring* line) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  auto* badge = Gtk::make_managed<IconBadge>(icon, tile, Paint{ColorRole::white, 15}, ColorRole::white);
  badge->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*badge, false, false);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  column->pack_start(*makeText(label, textStyle(TextRole::caption).in(ColorRole::white)), false, false);
  column->pack_start(*figure, false, false);
  // A null line means a block of label and figure alone, as for the balance; the returns block
  // passes one. The pointer is read only during this call.
  if (line) column->pack_start(*makeText(*line, textStyle(TextRole::small).in(ColorRole::white)), false, false);
  row->pack_start(*column, true, true);
  return row;
}

}  // namespace

// ---------------------------------------------------------------- chip

AmountChip::AmountChip(std::int64_t value, std::function<void()> onTap) : value_(value), onTap_(std::move(onTap)) {
  style::cardPress(*this);
  set_relief(Gtk::RELIEF_NONE);
  label_.set_text(toPersianDigits(value));
  styleLabel(label_, textStyle(TextRole::bodyStrong).in(ColorRole::text).oneLine());
  // The margins carry the glow room, 12 px above and below and 22 px at the sides, so the
  // allocation is 4 px larger on each side than the painted pill. on_draw takes the same 4 px off
  // again; the two must change together.
  setMargins(label_, 8 + kChipGlow, 18 + kChipGlow, 8 + kChipGlow, 18 + kChipGlow);
  add(label_);
  get_accessible()->set_name(toPersianDigits(value));
  show_all_children();
}

void AmountChip::setSelected(bool selected) {
  // updateForm() calls this on each chip at every update, so an unchanged state returns before a
  // redraw is queued.
  if (selected == selected_) return;
  selected_ = selected;
  setColorRole(label_, selected ? ColorRole::white : ColorRole::text);
  queue_draw();
}

// A click does not select the chip by itself. It only reports to the callback, and the selected
// look follows when updateForm() compares the model's amount with the chip's value.
void AmountChip::on_clicked() {
  if (onTap_) onTap_();
}

bool AmountChip::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  // Replaces the button's own drawing altogether: the base on_draw is not called and true ends the
  // handling, so pill, border, focus ring and label must all be painted here.
  const PaletteRoles& palette = paletteOf(*this);
  const double g = kChipGlow;
  const double w = get_allocated_width() - 2 * g, h = get_allocated_height() - 2 * g;
  if (selected_) {
    // The glow: layers widening and fading below the chip.
    for (int i = 3; i >= 1; --i) {
      // Drawn from the widest layer inwards: i = 3 grows the pill by 3 px a side at a quarter of
      // the glow's alpha, i = 1 by 1 px at half. The layers overlap, so the colour builds up
      // towards the chip, and the 2 px offset moves the glow downwards.
      roundedRectPath(cr, g - i, g - i + 2, w + 2 * i, h + 2 * i, (h + 2 * i) / 2);
      setSourceColor(cr, brandGlow.color, brandGlow.color.a / (i + 1));
      cr->fill();
    }
    roundedRectPath(cr, g, g, w, h, h / 2);
    const double n = std::hypot(w, h);
    // The gradient runs from the top right to the bottom left corner, along the unit vector at
    // right angles to the other diagonal; half is the distance from the centre at which it reaches
    // those corners. For w = 80 and h = 60, n is 100, the vector is (-0.6, 0.8) and half is 48;
    // the bottom left corner (-40, 30) projects to 24 + 24 = 48, the last stop. The other two
    // corners project to 0, the middle of the gradient, whatever the chip's proportions.
    const double ux = -h / n, uy = w / n, half = w * h / n;
    auto gradient = Cairo::LinearGradient::create(g + w / 2 - ux * half, g + h / 2 - uy * half,
                                                  g + w / 2 + ux * half, g + h / 2 + uy * half);
    for (const auto& [color, at] : brandGradient.stops) {
      // Colour channels are stored as 0 to 255 and cairo takes 0 to 1; alpha is passed on
      // unscaled, as in the glow above.
      gradient->add_color_stop_rgba(at, color.r / 255.0, color.g / 255.0, color.b / 255.0, color.a);
    }
    cr->set_source(gradient);
    cr->fill();
  } else {
    // The half pixel inset centres the 1 px border on whole pixels, so it is not smeared over two.
    // fill_preserve keeps the path for the stroke that follows.
    roundedRectPath(cr, g + 0.5, g + 0.5, w - 1, h - 1, (h - 1) / 2);
    setSourceColor(cr, palette.card);
    cr->fill_preserve();
    cr->set_line_width(1);
    setSourceColor(cr, palette.border);
    cr->stroke();
  }
  if (has_visible_focus()) {
    // The focus ring, just outside the chip (in the room of its glow).
    roundedRectPath(cr, g - 2, g - 2, w + 4, h + 4, (h + 4) / 2);
    cr->set_line_width(kFocusRingPx);
    setSourceColor(cr, palette.accentColor);
    cr->stroke();
  }
  // The label is a child that would not be painted otherwise, as the base handler is skipped; it
  // comes last to lie on top of the pill.
  propagate_draw(label_, cr);
  return true;
}

// ---------------------------------------------------------------- figure

FittedFigure::FittedFigure(const Glib::ustring& text, double px, ColorRole color)
    : text_(text), px_(px), color_(color) {
  // Only the height is requested, 1.5 times the text size: 34 px at a text scale of 1 reserves 51
  // px. The width stays open, so a long figure never widens the page and is shrunk in on_draw
  // instead.
  set_size_request(-1, static_cast<int>(std::ceil(px * 1.5 * desktopTextScale())));
  get_accessible()->set_name(text);
}

bool FittedFigure::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double w = get_allocated_width(), h = get_allocated_height();
  auto layout = create_pango_layout(text_);
  Pango::FontDescription font = get_pango_context()->get_font_description();
  font.set_size(textPoints(px_));
  font.set_weight(static_cast<Pango::Weight>(900));
  layout->set_font_description(font);
  int tw = 0, th = 0;
  layout->get_pixel_size(tw, th);
  // Shrinks only, never enlarges: text 300 px wide in 240 px is drawn at 0.8, while text 200 px
  // wide keeps its size and, in right to left, starts at x = 40.
  const double scale = tw > w && tw > 0 ? w / tw : 1.0;
  setSourceColor(cr, roleColor(paletteOf(*this), color_));
  cr->save();
  // The start edge: the right one in right to left.
  const double x = get_direction() == Gtk::TEXT_DIR_RTL ? w - tw * scale : 0;
  // The translation comes before the scaling, so the offsets count in widget pixels; the other way
  // round they would shrink with the text. The shrunken line is centred in the reserved height.
  cr->translate(x, (h - th * scale) / 2);
  cr->scale(scale, scale);
  layout->show_in_cairo_context(cr);
  cr->restore();
  return true;
}

// ---------------------------------------------------------------- row

WalletTransactionRow::WalletTransactionRow(const WalletTransaction& t) : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12) {
  // Zero counts as money in, matching signedAmountText(), which puts "+" before it; icon, colour
  // and sign therefore agree.
  const bool credit = t.amount >= 0;
  auto* badge = credit ? Gtk::make_managed<IconBadge>(icons::southWest, 40, Paint{ColorRole::successColor, 10},
                                                      ColorRole::successColor)
                       : Gtk::make_managed<IconBadge>(icons::northEast, 40, Paint{ColorRole::softBackground},
                                                      ColorRole::subtleText);
  badge->set_valign(Gtk::ALIGN_START);
  pack_start(*badge, false, false);

  auto* text = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  text->pack_start(*makeText(transactionTitle(t), textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
  if (t.note) text->pack_start(*makeText(*t.note, textStyle(TextRole::caption).in(ColorRole::mutedText)), false, false);
  if (t.createdAt) {
    text->pack_start(*makeText(formatDateTime(*t.createdAt), textStyle(TextRole::small).in(ColorRole::subtleText)),
                     false, false);
  }
  pack_start(*text, true, true);

  auto* figures = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 3);
  figures->set_valign(Gtk::ALIGN_START);
  amount_ = makeText(signedAmountText(t.amount),
                     textStyle(TextRole::price).in(credit ? ColorRole::successColor : ColorRole::text).oneLine());
  // Set left to right whatever the page's direction, so that the sign stands before the digits.
  amount_->set_direction(Gtk::TEXT_DIR_LTR);
  amount_->set_halign(Gtk::ALIGN_END);
  figures->pack_start(*amount_, false, false);
  auto* after = makeText(wallet_text::kBalanceAfter + toPersianDigits(t.balanceAfter),
                         textStyle(TextRole::small).in(ColorRole::mutedText).oneLine());
  after->set_halign(Gtk::ALIGN_END);
  figures->pack_start(*after, false, false);
  pack_start(*figures, false, false);
}

// ---------------------------------------------------------------- page

WalletPage::WalletPage(ApiClient& api, AppNotifiers& notifiers, std::int64_t initialAmount, WalletScreenHost host)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  using namespace wallet_text;
  // The default sink has to be set before host is moved into the model below. openWalletTopUp()
  // leaves showSnack unset and so gets this one; a sink passed by the caller is kept.
  if (!host.showSnack) {
    host.showSnack = [this](const std::string& text, std::chrono::seconds duration) {
      SnackOptions options;
      // The model gives whole seconds and the snack takes milliseconds: 4 s becomes 4000.
      options.durationMs = static_cast<unsigned>(std::chrono::milliseconds(duration).count());
      showSnack(*this, text, options);
    };
  }
  // Created before any form widget, because buildTopUpCard() reads the model's amount text to
  // prefill the entry.
  vm_ = std::make_unique<WalletViewModel>(WalletRepository(api), notifiers, initialAmount, std::move(host));
  auto reload = [this] { return vm_->loadWallet(); };

  auto* loader = Gtk::make_managed<Loader>();
  loader->set_valign(Gtk::ALIGN_CENTER);
  stack_.add(*loader, "loading");

  errorList_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(kTitle, kSubtitle), &errorSlot_}, kHistoryMaxWidth,
      reload);
  stack_.add(*errorList_, "error");

  auto* columns = Gtk::make_managed<TwoColumnLayout>(std::vector<Gtk::Widget*>{&balanceSlot_, &howSlot_},
                                                     std::vector<Gtk::Widget*>{buildTopUpCard()}, kColumnsBreakpoint);
  balanceSlot_.set_margin_bottom(16);
  auto* history = Gtk::make_managed<SubsectionHeader>(kHistoryHeader);
  history->set_margin_top(24);
  history->set_margin_bottom(12);
  historyRows_ = Gtk::make_managed<LazyColumn>(LazyColumn::Params{0, 0, kHistoryRowEstimate});
  PanelCardParams card;
  card.padding = Insets::symmetric(18, 4);
  historyCard_ = Gtk::make_managed<PanelCard>(*historyRows_, card);
  // Keeps show_all_children() below from revealing an empty card before the first view is in; from
  // then on fillHistory() alone sets its visibility.
  historyCard_->set_no_show_all(true);
  content_ = Gtk::make_managed<PageList>(
      std::vector<Gtk::Widget*>{Gtk::make_managed<SectionHeader>(kTitle, kSubtitle), columns, history, &historySlot_,
                                historyCard_},
      kContentMaxWidth, reload);
  stack_.add(*content_, "content");

  frame_ = Gtk::make_managed<PageFrame>(kTitle, stack_);
  pack_start(*frame_, true, true);
  show_all_children();
  // The order matters: all widgets stand before the first update, which is called by hand to show
  // the model's initial state, and start() comes last so that what it changes meets a page already
  // listening.
  listening_ = vm_->listen([this] { update(); });
  resumed_ = notifiers.resumeCounter().listen([this] { onWalletResumed(); });
  update();
  vm_->start();
}

// dispose() runs while the page's members still exist. They are then destroyed in reverse order of
// declaration, so both listeners are gone before vm_, which is declared first; keep it first.
WalletPage::~WalletPage() { vm_->dispose(); }

std::vector<WalletTransactionRow*> WalletPage::rows() {
  std::vector<WalletTransactionRow*> out;
  // A depth-first walk with an explicit stack. Children are pushed in reverse so that the first is
  // popped first, which returns the rows in their order on the page; a row found is not searched
  // further. The result is empty while no row is built.
  std::vector<Gtk::Widget*> todo{historyRows_};
  while (!todo.empty()) {
    Gtk::Widget* w = todo.back();
    todo.pop_back();
    if (auto* row = dynamic_cast<WalletTransactionRow*>(w)) {
      out.push_back(row);
    } else if (auto* c = dynamic_cast<Gtk::Container*>(w)) {
      auto kids = c->get_children();
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) todo.push_back(*it);
    }
  }
  return out;
}

Gtk::Widget* WalletPage::buildTopUpCard() {
  using namespace wallet_text;
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*Gtk::make_managed<IconBadge>(icons::addCircle, 40), false, false);
  auto* title = makeText(kTopUpTitle, textStyle(TextRole::headline).in(ColorRole::text));
  title->set_valign(Gtk::ALIGN_CENTER);
  head->pack_start(*title, true, true);
  head->set_margin_bottom(16);
  column->pack_start(*head, false, false);

  chipRow_ = Gtk::make_managed<WrapRow>(8);
  chipRow_->set_margin_bottom(12);
  column->pack_start(*chipRow_, false, false);

  column->pack_start(*makeFieldLabel(kAmountLabel, amount_), false, false);
  amount_.set_alignment(0.5);
  amount_.set_direction(Gtk::TEXT_DIR_LTR);
  // The purpose is only a hint to input methods and filters nothing; keeping to digits is the job
  // of the formatter attached below.
  amount_.set_input_purpose(Gtk::INPUT_PURPOSE_NUMBER);
  amount_.set_placeholder_text(kDefaultHint);
  // The prefill is set before the changed handler is connected, so it is not reported back to the
  // model as typing.
  amount_.set_text(vm_->amountText());
  attachDigitsOnlyFormatter(amount_);
  amount_.signal_changed().connect([this] {
    // updating_ is true while updateForm() writes the model's text into the entry; without the
    // test that write would come straight back as user input.
    if (!updating_) vm_->setAmountText(amount_.get_text());
  });
  // Enter in the field makes the same call as the pay button, so any check or refusal belongs in
  // the model rather than in either handler.
  amount_.signal_activate().connect([this] { spawn(vm_->startWalletTopUp()); });
  amount_.set_margin_bottom(8);
  column->pack_start(amount_, false, false);

  styleLabel(rangeLine_, textStyle(TextRole::caption).in(ColorRole::mutedText).centered());
  rangeLine_.set_halign(Gtk::ALIGN_CENTER);
  rangeLine_.set_margin_bottom(12);
  column->pack_start(rangeLine_, false, false);
  column->pack_start(noticeSlot_, false, false);

  PanelButtonParams p;
  p.label = kPayAndTopUp;
  p.icon = icons::openInNew;
  p.iconAfter = true;
  p.expand = true;
  p.onPressed = [this] { spawn(vm_->startWalletTopUp()); };
  pay_ = Gtk::make_managed<PanelButton>(p);
  column->pack_start(*pay_, false, false);
  return Gtk::make_managed<PanelCard>(*column);
}

void WalletPage::update() {
  FocusKeeper keepFocus(*this);  // a quiet reload builds the lists again
  using namespace wallet_text;
  const WalletViewModel& vm = *vm_;
  // Loading is tested first and so hides an error or an older view while it lasts.
  if (vm.loading()) {
    stack_.set_visible_child("loading");
  } else if (vm.error() || !vm.view()) {
    clear(errorSlot_);
    // The fallback text serves the state with neither error nor view, which also ends up in this
    // branch.
    errorSlot_.pack_start(*makeErrorState(vm.error().value_or(kLoadFailed), [this] { spawn(vm_->loadWallet()); }),
                          false, false);
    errorSlot_.show_all();
    stack_.set_visible_child("error");
  } else {
    // The cards are rebuilt only for a new revision; other changes, such as those to the form,
    // leave the built rows alone. shownRevision_ starts at 0, so a first view is filled in only if
    // its revision is not 0.
    if (vm.viewRevision() != shownRevision_) {
      shownRevision_ = vm.viewRevision();
      fillView(*vm.view());
    }
    stack_.set_visible_child("content");
  }
  updateForm();
}

void WalletPage::fillView(const WalletView& view) {
  fillBalance(view);
  fillHowItWorks(view);
  fillHistory(view);
  // Widgets start hidden in GTK 3, and the slots were filled after the constructor's
  // show_all_children(), so they are shown here.
  for (Gtk::Box* slot : {&balanceSlot_, &howSlot_, &historySlot_}) slot->show_all();
  // The history card is marked no_show_all, which also stops show_all() from reaching the column
  // inside it; the column needs its own show().
  historyRows_->show();
}

void WalletPage::fillBalance(const WalletView& view) {
  using namespace wallet_text;
  clear(balanceSlot_);
  auto* balance = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  // balance_ is set anew at each fill, so a pointer taken from balanceFigure() holds only until
  // the next one.
  balance_ = Gtk::make_managed<FittedFigure>(formatToman(view.balance), kBalancePx, ColorRole::white);
  balance->pack_start(*balanceBlock(icons::balanceWallet, 52, kBalanceLabel, balance_, nullptr), false, false);
  balance->pack_start(*whiteSeparator(), false, false);
  const Glib::ustring returnsLine = kReturnsLine;
  // The total covers the transactions in this view, not a figure sent by the server, so it depends
  // on how many entries the answer lists.
  balance->pack_start(*balanceBlock(icons::redeem, 40, kReturnsLabel,
                                    Gtk::make_managed<FittedFigure>(formatToman(returnsTotal(view)), kReturnsPx,
                                                                    ColorRole::white),
                                    &returnsLine),
                      false, false);
  PanelCardParams brand;
  brand.variant = CardVariant::brand;
  balanceSlot_.pack_start(*Gtk::make_managed<PanelCard>(*balance, brand), false, false);
}

void WalletPage::fillHowItWorks(const WalletView& view) {
  using namespace wallet_text;
  clear(howSlot_);
  auto* how = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
  how->pack_start(*makeText(kHowTitle, textStyle(TextRole::subtitle).in(ColorRole::text)), false, false);
  const TextStyle body = textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.85);
  // Both percentages are needed for the detailed sentence; with one missing the general text is
  // shown. A percentage of 0 is present and still counts.
  if (view.cashbackPercent && view.referralPercent) {
    // makeRuns() joins the pieces without adding spaces, so the texts around the percentages must
    // carry their own.
    how->pack_start(*makeRuns({{kHowStart, false},
                               {formatPercent(*view.cashbackPercent) + kPercentSign, true},
                               {kHowMiddle, false},
                               {formatPercent(*view.referralPercent) + kPercentSign, true},
                               {kHowEnd, false}},
                              body),
                    false, false);
  } else {
    how->pack_start(*makeText(kHowGeneral, body), false, false);
  }
  PanelCardParams soft;
  soft.variant = CardVariant::soft;
  howSlot_.pack_start(*Gtk::make_managed<PanelCard>(*how, soft), false, false);
}

void WalletPage::fillHistory(const WalletView& view) {
  using namespace wallet_text;
  clear(historySlot_);
  if (view.transactions.empty()) {
    historySlot_.pack_start(*makeEmptyState(icons::history, kEmptyTitle, kEmptyMessage), false, false);
  }
  historyCard_->set_visible(!view.transactions.empty());
  // The rows, built as they scroll into view; a divider above all but the first.
  auto transactions = std::make_shared<const std::vector<WalletTransaction>>(view.transactions);
  // Also called for an empty history, with a count of 0, so that the column does not stay on the
  // previous view's items.
  historyRows_->setItems(transactions->size(), [transactions](std::size_t i) -> Gtk::Widget* {
    auto* item = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    if (i > 0) {
      auto* divider = Gtk::make_managed<Gtk::Box>();
      divider->set_size_request(-1, 1);
      style::background(*divider, Paint{ColorRole::border});
      item->pack_start(*divider, false, false);
    }
    auto* row = Gtk::make_managed<WalletTransactionRow>((*transactions)[i]);
    // The margins sit on the row and not on the item, so the divider keeps the full width and
    // touches the item's top edge.
    setMargins(*row, 14, 0, 14, 0);
    item->pack_start(*row, false, false);
    item->show_all();
    return item;
  });
}

void WalletPage::updateForm() {
  const WalletViewModel& vm = *vm_;
  // set_text() emits changed before it returns, so the flag has to be up around the call. When the
  // texts already agree the field is left alone, caret included.
  updating_ = true;
  if (amount_.get_text() != vm.amountText()) amount_.set_text(vm.amountText());
  updating_ = false;
  amount_.set_placeholder_text(vm.hint());

  const auto presets = vm.presets();
  // Chips are replaced only when the presets differ, so an ordinary update keeps the existing
  // widgets and the focus on them. chips_ is emptied along with them, as its pointers do not own
  // the chips.
  if (presets != shownPresets_) {
    shownPresets_ = presets;
    for (AmountChip* chip : chips_) discardWidget(*chip);
    chips_.clear();
    for (std::int64_t v : presets) {
      auto* chip = Gtk::make_managed<AmountChip>(v, [this, v] { vm_->selectPreset(v); });
      chipRow_->append(*chip);
      // The row is already on screen when presets change, so each new chip must be shown
      // explicitly.
      chip->show_all();
      chips_.push_back(chip);
    }
  }
  const auto amount = vm.amount();
  // amount is optional, and an absent one equals no value, so an empty or unreadable field leaves
  // every chip unselected. Typing 200000 selects that chip just as a tap does.
  for (AmountChip* chip : chips_) chip->setSelected(amount == chip->value());

  const std::string range = vm.rangeLine();
  rangeLine_.set_text(range);
  rangeLine_.set_visible(!range.empty());

  // The notice is rebuilt only when the message changes; otherwise each update would create it
  // again and announce it as an alert once more.
  if (vm.topUpError() != shownNotice_) {
    shownNotice_ = vm.topUpError();
    clear(noticeSlot_);
    if (shownNotice_) {
      NoticeParams np;
      np.tone = Tone::danger;
      np.text = *shownNotice_;
      auto* notice = Gtk::make_managed<Notice>(np);
      announceAsAlert(*notice);
      notice->set_margin_bottom(12);
      noticeSlot_.pack_start(*notice, false, false);
      notice->show_all();
    }
  }
  pay_->setLoading(vm.topUpBusy());
}

Task<void> openWalletTopUp(const Gtk::Widget& context, std::int64_t amount, ApiClient& api, AppNotifiers& notifiers,
                           LinkOpener openLink) {
  WalletScreenHost host;
  host.openLink = std::move(openLink);
  // This is a plain function and not a coroutine: the page is built at the call itself, and the
  // task returned is the one of the push.
  return pushPageUntilPopped(context, *Gtk::make_managed<WalletPage>(api, notifiers, amount, std::move(host)));
}

}  // namespace talvero
