/*
 * Builds the widgets of an application: the form with its wallet part, and the two cards of steps
 * and prices. The form is put together once; refresh() then replaces just the wallet part and
 * resets the button, so typed text survives a new view. The result of applyShortfall() picks
 * between the success notice and the requirement card, and decides whether the button gets a
 * handler. A press runs submit(), which collects the texts, has them checked and ends either in
 * the error slot or in onSubmit_.
 */
#include "app/org/panel/org_apply_form.h"

#include "app/core/format/persian_format.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/org/panel/org_page_texts.h"
#include "app/org/panel/org_sheets.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace t = org_texts;
namespace pt = org_page_texts;

namespace {

constexpr int kBarHeight = 8;
// Bounds on the visible height of the usage field; the limit on its text is separate,
// kUsageMaxLength.
constexpr int kUsageMinLines = 4;
constexpr int kUsageMaxLines = 8;

// The purpose is a hint for on-screen keyboards and input methods. GTK does not filter by it, so
// letters can still be pasted into a number field and the texts need their check on submit.
Gtk::InputPurpose purposeOf(OrgKeyboard keyboard) {
  switch (keyboard) {
    case OrgKeyboard::number: return Gtk::INPUT_PURPOSE_DIGITS;
    case OrgKeyboard::phone: return Gtk::INPUT_PURPOSE_PHONE;
    case OrgKeyboard::email: return Gtk::INPUT_PURPOSE_EMAIL;
    case OrgKeyboard::url: return Gtk::INPUT_PURPOSE_URL;
    // Also takes in keyboards added to the enum later; without it they would run off the end of a
    // function that must return a value.
    default: return Gtk::INPUT_PURPOSE_FREE_FORM;
  }
}

Gtk::Widget* boldPair(const std::string& label, const std::string& value) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
  row->pack_start(*makeText(label, textStyle(TextRole::caption).in(ColorRole::mutedText).oneLine()), false, false);
  row->pack_start(*makeText(value, textStyle(TextRole::captionHeavy).in(ColorRole::text).oneLine()), false, false);
  return row;
}

// A small brand circle holding the step's number.
Gtk::Widget* stepNumber(int n) {
  auto* circle = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::brandGradient(*circle);
  style::rounded(*circle, 12);
  // The radius of 12 is half of this size, which makes the box a circle; change both together.
  // Aligning to the start stops the row from stretching it when the step's text wraps.
  circle->set_size_request(24, 24);
  circle->set_valign(Gtk::ALIGN_START);
  auto* digit = makeText(toPersianDigits(n), textStyle(TextRole::smallHeavy).in(ColorRole::white).centered());
  circle->pack_start(*digit, true, true);
  return circle;
}

}  // namespace

// Expects current to be below required, as the title shows the difference: 300000 of 1000000 asks
// for 700000 more. The figures are fixed at construction, so a changed balance needs a new card,
// which refresh() creates.
OrgWalletRequirementCard::OrgWalletRequirementCard(std::int64_t current, std::int64_t required,
                                                   std::function<void()> onTopUp)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12) {
  style::background(*this, Paint{ColorRole::warningColor, 10});
  style::rounded(*this, 16);
  // The padding sits on an inner box because margins on the card itself would fall outside its
  // tinted background.
  auto* inner = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  setMargins(*inner, 16, 16, 16, 16);
  pack_start(*inner, true, true);

  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  head->pack_start(*Gtk::make_managed<IconBadge>(icons::wallet, 40, Paint{ColorRole::warningColor, 15},
                                                 ColorRole::warningColor),
                   false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  texts->pack_start(*makeText(formatToman(required - current) + pt::kShortfallSuffix,
                              textStyle(TextRole::bodyStrong).in(ColorRole::text)),
                    false, false);
  texts->pack_start(*makeText(pt::kRequirementStart + formatToman(required) + pt::kRequirementEnd,
                              textStyle(TextRole::caption).in(ColorRole::mutedText)),
                    false, false);
  head->pack_start(*texts, true, true);
  inner->pack_start(*head, false, false);

  auto* bar = Gtk::make_managed<OrgFillBar>(walletRequirementProgress(current, required), kBarHeight);
  // Gives assistive technology a name and both amounts, since the bar's fill alone tells it
  // nothing.
  bar->get_accessible()->set_name(pt::kRequirementBarName);
  bar->get_accessible()->set_description(formatToman(current) + pt::kOf + formatToman(required));
  inner->pack_start(*bar, false, false);
  inner->pack_start(*makeEndsRow(*boldPair(pt::kCurrentBalance, formatToman(current)),
                                 *boldPair(pt::kMinimumBalance, formatToman(required))),
                    false, false);
  inner->pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                        .label = pt::kTopUpWallet, .onPressed = std::move(onTopUp), .icon = icons::wallet, .expand = true}),
                    false, false);
}

OrgApplyForm::OrgApplyForm(const OrgView& view, std::function<void(OrgFormTexts)> onSubmit,
                           std::function<void(std::int64_t)> onTopUp)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), onSubmit_(std::move(onSubmit)), onTopUp_(std::move(onTopUp)) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->pack_start(*makeText(t::kApplyFormTitle, textStyle(TextRole::headline).in(ColorRole::text)), false, false);
  column->pack_start(walletSlot_, false, false);

  const OrgFormTexts initial = initialApplyForm(view);
  // Looks a key up by linear search and falls back to an empty string, so a field without an
  // initial text starts blank.
  auto initialOf = [&](const std::string& key) {
    for (const auto& [k, v] : initial) {
      if (k == key) return v;
    }
    return std::string();
  };
  for (const auto& field : applyFormFields()) {
    auto* group = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    auto* entry = Gtk::make_managed<Gtk::Entry>();
    group->pack_start(*makeFieldLabel(field.label, *entry), false, false);
    entry->set_text(initialOf(field.key));
    // Counted in characters, not bytes, which matters for Persian text. GTK also cuts a longer
    // initial text down to this length.
    entry->set_max_length(field.maxLength);
    entry->set_input_purpose(purposeOf(field.keyboard));
    if (field.leftToRight) {
      // Without its own direction the entry would follow the right-to-left page; with it, the
      // start alignment means the left edge.
      entry->set_direction(Gtk::TEXT_DIR_LTR);
      entry->set_alignment(Gtk::ALIGN_START);
    }
    // "next": Enter moves on to the following field.
    moveFocusOnEnter(*entry);
    // The managed entry belongs to its container, and the map keeps a plain pointer for entry()
    // and texts(). Each field needs its key here, or at() in those methods throws.
    entries_[field.key] = entry;
    group->pack_start(*entry, false, false);
    column->pack_start(*group, false, false);
  }
  auto* usageGroup = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  usageGroup->pack_start(*makeFieldLabel(t::kUsageLabel, usage_), false, false);
  usage_.get_buffer()->set_text(initialOf(kUsageKey));
  auto* usageBox = makeMultilineField(usage_, kUsageMinLines, kUsageMaxLines, kUsageMaxLength);
  usageGroup->pack_start(*usageBox, false, false);
  usageGroup->pack_start(*makeText(t::kUsageHelp, textStyle(TextRole::small).in(ColorRole::subtleText)), false, false);
  column->pack_start(*usageGroup, false, false);
  column->pack_start(errorSlot_, false, false);
  submit_ = Gtk::make_managed<PanelButton>(PanelButtonParams{.label = t::kSubmitApplication, .expand = true});
  column->pack_start(*submit_, false, false);
  pack_start(*Gtk::make_managed<PanelCard>(*column), true, true);
  // Has to follow the creation of submit_, which refresh() dereferences.
  refresh(view, false);
  show_all_children();
}

// Can be called repeatedly, as it first empties the wallet slot. The limit is exact: a shortfall
// of 0 shows the notice and enables the button, a shortfall of 1 shows the card and disables it.
void OrgApplyForm::refresh(const OrgView& view, bool busy) {
  discardChildren(walletSlot_);
  const std::int64_t shortfall = applyShortfall(view);
  if (shortfall < 1) {
    walletSlot_.pack_start(*Gtk::make_managed<Notice>(NoticeParams{.tone = Tone::success, .text = t::kWalletEnough}),
                           false, false);
  } else {
    walletSlot_.pack_start(
        *Gtk::make_managed<OrgWalletRequirementCard>(view.wallet, view.minWallet,
                                                     [this, shortfall] { if (onTopUp_) onTopUp_(shortfall); }),
        false, false);
  }
  // GTK 3 widgets start hidden, and the constructor's show_all_children() does not reach those
  // packed by later refreshes.
  walletSlot_.show_all();
  submit_->setLoading(busy);
  const bool enabled = shortfall < 1;
  // With too little in the wallet the handler is empty as well as the button insensitive. While
  // busy the handler stays and only the sensitivity blocks a press.
  submit_->setOnPressed(enabled ? std::function<void()>([this] { submit(); }) : std::function<void()>());
  submit_->set_sensitive(enabled && !busy);
}

// Keeps the order of applyFormFields(), with the usage text last because it lives in a text view
// outside entries_.
OrgFormTexts OrgApplyForm::texts() const {
  OrgFormTexts out;
  for (const auto& field : applyFormFields()) out.emplace_back(field.key, entries_.at(field.key)->get_text());
  out.emplace_back(kUsageKey, const_cast<Gtk::TextView&>(usage_).get_buffer()->get_text());
  return out;
}

// The outcome is either an error message or the texts to send. On success onSubmit_ receives the
// texts returned by the check, not the ones read from the entries.
void OrgApplyForm::submit() {
  auto outcome = validateApplyForm(texts());
  if (auto* message = std::get_if<std::string>(&outcome)) {
    error_ = *message;
    showError();
    return;
  }
  // Clears the message of an earlier failed attempt before the texts are handed on.
  error_.reset();
  showError();
  if (onSubmit_) onSubmit_(std::get<OrgFormTexts>(std::move(outcome)));
}

// Redraws the slot from error_, so error_ must be set or reset first. Each failed attempt creates
// and announces a new notice, even if the message is unchanged.
void OrgApplyForm::showError() {
  discardChildren(errorSlot_);
  if (error_) {
    auto* notice = Gtk::make_managed<Notice>(NoticeParams{.tone = Tone::danger, .text = *error_});
    announceAsAlert(*notice);
    errorSlot_.pack_start(*notice, false, false);
  }
  errorSlot_.show_all();
}

Gtk::Widget* makeApplicationSteps(const OrgView& view) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  column->pack_start(*makeText(pt::kStepsTitle, textStyle(TextRole::subtitle).in(ColorRole::text)), false, false);
  // The position in the array gives the step its number, 1 to 5, so reordering the entries
  // renumbers them.
  const std::string steps[] = {
      pt::kStep1Start + formatToman(view.minWallet) + pt::kStep1End,
      pt::kStep2,
      pt::kStep3,
      pt::kStep4,
      pt::kStep5Start + formatDays(view.termDays) + pt::kStep5End,
  };
  int n = 1;
  for (const auto& step : steps) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    row->pack_start(*stepNumber(n++), false, false);
    row->pack_start(*makeText(step, textStyle(TextRole::bodySmall).in(ColorRole::mutedText).spaced(1.7)), true, true);
    column->pack_start(*row, false, false);
  }
  return Gtk::make_managed<PanelCard>(*column, PanelCardParams{.variant = CardVariant::soft});
}

// An empty plan list still gives a card with its title, so leaving the card out is up to the
// caller.
Gtk::Widget* makePricingCard(const OrgView& view) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->pack_start(*makeText(pt::kPricingTitle, textStyle(TextRole::subtitle).in(ColorRole::text)), false, false);
  for (const auto& plan : view.plans) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
    auto* logo = Gtk::make_managed<ServiceLogo>(plan.icon, plan.type, plan.productName, 28);
    logo->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*logo, false, false);
    auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
    texts->pack_start(*makeText(plan.productName, textStyle(TextRole::bodyStrong).in(ColorRole::text)), false, false);
    // The term comes from the view and is the same for each plan.
    texts->pack_start(*makeText(pt::kPlanTermStart + toPersianDigits(view.termDays) + pt::kPlanTermEnd,
                                textStyle(TextRole::small).in(ColorRole::subtleText)),
                      false, false);
    row->pack_start(*texts, true, true);
    row->pack_start(*makeText(toPersianDigits(plan.price) + pt::kToman,
                              textStyle(TextRole::bodyStrong).in(ColorRole::text).oneLine()),
                    false, false);
    column->pack_start(*row, false, false);
  }
  // A fee of zero leaves the line out instead of showing a zero amount.
  if (view.panelFee > 0) {
    column->pack_start(*makeText(pt::kPanelFee + formatToman(view.panelFee),
                                 textStyle(TextRole::caption).in(ColorRole::mutedText)),
                       false, false);
  }
  return Gtk::make_managed<PanelCard>(*column);
}

}  // namespace talvero
