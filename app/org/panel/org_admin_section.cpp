/*
 * Builds the administration part of the organisation page as a list of GTK widgets: the figures,
 * the account cards with their seats, and the member rows. buildAdminSection reads one OrgView and
 * lays everything out from it; the widgets keep no link back to the view, only copies. A tap leads
 * to a sheet coroutine passed to h.interact, which yields an OrgAction or nothing, or in the case
 * of renewal directly to h.perform. Nothing is posted here. The handlers' readOnly and busy flags
 * are read while building, so a change in either shows only after the section is built again.
 */
#include "app/org/panel/org_admin_section.h"

#include <utility>

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/ui/kit/layout.h"
#include "app/ui/kit/lazy_column.h"
#include "app/ui/kit/states.h"
#include "app/ui/kit/style_classes.h"
#include "app/ui/nav/dialogs.h"
#include "app/org/members/members_section.h"
#include "app/org/panel/org_page_texts.h"
#include "app/org/panel/org_rules.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace t = org_texts;
namespace pt = org_page_texts;

namespace {

// The grids take these as the least width of a tile or an account card.
constexpr int kTileMinWidth = 130;
constexpr int kAccountMinWidth = kCardMinWidth;
constexpr int kGap = 12;
constexpr int kLabelMaxLength = 40;
constexpr int kSeatBarHeight = 6;
constexpr double kSeatPillMaxShare = 0.45;
// Heights of an account card and a member row before one is measured.
constexpr int kAccountEstimate = 320;
constexpr int kMemberEstimate = 64;

// Wraps a finished request in a coroutine, for sheet options that need no further question but
// must still return an OrgChoice.
OrgChoice just(OrgAction request) { co_return std::move(request); }

// Both settings are needed: GTK applies the line limit of a wrapping label only when ellipsizing
// is on.
Gtk::Label* clamped(Gtk::Label* label, int lines) {
  label->set_lines(lines);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  return label;
}

// A disabled button gets no handler as well as being insensitive, so a press cannot reach
// onPressed either way.
PanelButton* smallButton(const std::string& label, IconCode icon, bool enabled, std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<PanelButton>(PanelButtonParams{.label = label,
                                                                  .onPressed = enabled ? std::move(onPressed) : nullptr,
                                                                  .size = PanelButtonSize::sm,
                                                                  .icon = icon});
  button->set_sensitive(enabled);
  return button;
}

// Busy disables the button instead of hiding it, so the row keeps its layout while an action runs.
PanelIconButton* optionsButton(bool busy, std::function<void()> onPressed) {
  auto* button = Gtk::make_managed<PanelIconButton>(icons::menu, pt::kOptions, busy ? nullptr : std::move(onPressed));
  button->set_sensitive(!busy);
  button->set_valign(Gtk::ALIGN_START);
  return button;
}

// A pill that never takes more than its share of the window's width.
class CappedPill : public Pill {
 public:
  using Pill::Pill;

 protected:
  // In a window 400 wide the cap is 180, so a pill that asks for 230 gets 180. The minimum is
  // capped too, because GTK expects it not to exceed the natural width.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Pill::get_preferred_width_vfunc(minimum, natural);
    if (auto* top = const_cast<CappedPill*>(this)->get_toplevel(); top && top->get_is_toplevel()) {
      const int cap = static_cast<int>(top->get_allocated_width() * kSeatPillMaxShare);
      // A window that has no real width yet gives a cap of 0 (a width of 1 times 0.45 is cut to
      // 0); the pill then keeps its own request.
      if (cap > 0) natural = std::min(natural, cap), minimum = std::min(minimum, cap);
    }
  }
};

Gtk::Widget* seatRow(const OrgAccount& account, const OrgSeat& seat, const OrgAdminHandlers& h) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  column->pack_start(*clamped(makeText(seat.memberName, textStyle(TextRole::bodyStrong).in(ColorRole::text)), 2), false,
                     false);
  auto* phone = makeText(seat.phone, textStyle(TextRole::small).in(ColorRole::subtleText));
  // Phone digits read left to right even in a right-to-left page. With this direction set on the
  // label, its end is the right-hand edge, where the right-to-left name above it starts.
  phone->set_direction(Gtk::TEXT_DIR_LTR);
  phone->set_halign(Gtk::ALIGN_END);
  column->pack_start(*phone, false, false);
  row->pack_start(*column, true, true);
  const OrgPill pill = seatPill(seat);
  auto* pillWidget = Gtk::make_managed<CappedPill>(pill.text, pill.tone, false);
  pillWidget->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*pillWidget, false, false);
  if (hasSeatOptions(account, seat, h.readOnly)) {
    // The handler owns copies of the account and the seat, since the tap comes long after the
    // references passed to seatRow may have gone.
    auto* options = optionsButton(h.busy, [h, account, seat] {
      h.interact([ctx = h.context, life = h.life, account, seat] { return showSeatOptions(*ctx, life, account, seat); });
    });
    options->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*options, false, false);
  }
  return row;
}

OrgChoice renameAccount(const Gtk::Widget& context, LifetimeToken life, OrgAccount account) {
  auto label = co_await promptForText(context, t::kAccountNamePrompt, account.label);
  // A closed prompt gives no label, and the page may have gone while it was open; in both cases no
  // request is made.
  if (!label || !life.alive()) co_return std::nullopt;
  co_return renameAccountAction(account, *label);
}

Gtk::Widget* summaryRow(const std::string& label, const std::string& value) {
  return makeEndsRow(*makeText(label, textStyle(TextRole::caption).in(ColorRole::mutedText)),
                     *makeText(value, textStyle(TextRole::captionHeavy).in(ColorRole::text).oneLine()));
}

}  // namespace

// Called while the PanelCard base is still being constructed, so it must work from its argument
// alone and not touch members of the tile.
Gtk::Widget& OrgStatTile::content(const OrgStatTileParams& p) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
  auto* badge = p.warn
                    ? Gtk::make_managed<IconBadge>(p.icon, 34, Paint{ColorRole::warningColor, 10}, ColorRole::warningColor)
                    : Gtk::make_managed<IconBadge>(p.icon, 34);
  badge->set_halign(Gtk::ALIGN_START);
  column->pack_start(*badge, false, false);
  column->pack_start(*makeText(p.label, textStyle(TextRole::small).in(ColorRole::mutedText)), false, false);
  column->pack_start(*makeText(p.value, textStyle(TextRole::title).in(ColorRole::text).ellipsized()), false, false);
  // A missing caption becomes a single space, which still takes up a line, so tiles with and
  // without a caption keep a similar height.
  column->pack_start(*clamped(makeText(p.caption.value_or(" "),
                                       textStyle(TextRole::small)
                                           .in(p.warn ? ColorRole::warningColor : ColorRole::subtleText)),
                              2),
                     false, false);
  return *column;
}

// content does not read onTap, so moving it out in the same initializer does no harm, whichever
// argument is evaluated first.
OrgStatTile::OrgStatTile(OrgStatTileParams params)
    : PanelCard(content(params), PanelCardParams{.padding = Insets::all(16), .onTap = std::move(params.onTap)}) {}

// Returns managed widgets in display order: tiles, accounts header, cards or the empty state,
// members header, the history button where it applies, and the members card. The caller has to put
// them into a container, which then owns them.
std::vector<Gtk::Widget*> buildAdminSection(const OrgView& view, const OrgAdminHandlers& h) {
  std::vector<Gtk::Widget*> out;
  const OrgStats stats = orgStats(view);
  auto* tiles = Gtk::make_managed<ResponsiveGrid>(kTileMinWidth, kGap);
  const auto tile = [&](OrgStatTileParams params) { tiles->append(*Gtk::make_managed<OrgStatTile>(std::move(params))); };
  // walletShort puts both this tile and the next bill into the warning colours; of the four tiles
  // only this one can be tapped.
  tile({icons::wallet, pt::kWalletTile, stats.wallet, std::nullopt, stats.walletShort, h.openWallet});
  tile({icons::invoices, pt::kNextBillTile, stats.nextBill, stats.nextBillCaption, stats.walletShort, {}});
  tile({icons::subscriptions, pt::kActiveAccountsTile, stats.activeAccounts, std::nullopt, false, {}});
  tile({icons::account, pt::kMembersTile, stats.activeMembers, stats.membersCaption, false, {}});
  out.push_back(tiles);

  // Governs the new-account and invite buttons: both stay visible but are disabled while read-only
  // or busy.
  const bool canChange = !h.readOnly && !h.busy;
  out.push_back(Gtk::make_managed<SubsectionHeader>(
      pt::kAccountsHeader, std::nullopt, smallButton(pt::kNewAccount, icons::products, canChange, [h, view] {
        h.interact([ctx = h.context, life = h.life, view] { return requestOrgAccount(*ctx, life, view); });
      })));
  if (!view.accounts.empty()) {
    // The account cards, built as they scroll into view.
    auto* grid = Gtk::make_managed<LazyColumn>(LazyColumn::Params{kGap, kAccountMinWidth, kAccountEstimate});
    // The builder below runs on scrolling, after this function has returned, so it cannot refer to
    // view. Shared pointers let the stored callback be copied without copying the lists.
    auto accounts = std::make_shared<const std::vector<OrgAccount>>(view.accounts);
    // Worked out once here and shared by all the cards, not once per card.
    auto members = std::make_shared<const std::vector<OrgMember>>(seatableMembers(view));
    grid->setItems(accounts->size(), [accounts, members, h](std::size_t i) {
      return buildAccountCard((*accounts)[i], *members, h);
    });
    out.push_back(grid);
  } else {
    out.push_back(makeEmptyState(icons::subscriptions, pt::kNoAccountsTitle, pt::kNoAccountsText));
  }

  out.push_back(Gtk::make_managed<SubsectionHeader>(
      pt::kMembersHeader, std::nullopt, smallButton(pt::kInvite, icons::mobile, canChange, [h] {
        h.interact([ctx = h.context, life = h.life] { return inviteMembers(*ctx, life); });
      })));
  // Unlike the header buttons, this one ignores busy. It is left out for read-only users and when
  // the view lists no features.
  if (!h.readOnly && !view.features.empty()) {
    out.push_back(Gtk::make_managed<PanelButton>(PanelButtonParams{
        .label = pt::kHistory, .onPressed = h.openHistory, .variant = PanelButtonVariant::ghost, .icon = icons::chatBackup,
        .expand = true}));
  }
  // The member rows in one card, built as they scroll into view; a divider
  // above all but the first.
  auto* rows = Gtk::make_managed<LazyColumn>(LazyColumn::Params{0, 0, kMemberEstimate});
  // The rows are also built late, so they share one copy of the whole view; the member options
  // need the view as well as the member.
  auto shared = std::make_shared<const OrgView>(view);
  rows->setItems(view.members.size(), [shared, h](std::size_t i) -> Gtk::Widget* {
    const OrgMember& member = shared->members[i];
    // Each row's handler copies its member, and on a tap copies the view into the coroutine call,
    // so the options sheet does not depend on this list staying alive.
    Gtk::Widget* row = buildMemberRow(member, h.readOnly, h.busy, [h, member, shared] {
      h.interact([ctx = h.context, life = h.life, member, view = *shared] {
        return showMemberOptions(*ctx, life, member, view);
      });
    });
    // The first row has no divider and is returned bare; the later ones are wrapped in a box with
    // the line above.
    if (i == 0) return row;
    auto* item = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
    setMargins(*divider, 12, 0, 12, 0);
    item->pack_start(*divider, false, false);
    item->pack_start(*row, false, false);
    // GTK 3 widgets start hidden, and this item is built on demand, so it has to show its own
    // children.
    item->show_all();
    return item;
  });
  out.push_back(Gtk::make_managed<PanelCard>(*rows));
  return out;
}

namespace {

// Logo, label, product and state pill; the options button where there are options.
Gtk::Widget* accountCardHeader(const OrgAccount& account, const OrgAdminHandlers& h) {
  auto* head = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  auto* logo = Gtk::make_managed<ServiceLogo>(account.icon, account.type, account.productName, 40);
  logo->set_valign(Gtk::ALIGN_START);
  head->pack_start(*logo, false, false);
  auto* names = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  names->pack_start(*clamped(makeText(account.label, textStyle(TextRole::bodyStrong).in(ColorRole::text)), 2), false,
                    false);
  names->pack_start(*makeText(account.productName, textStyle(TextRole::small).in(ColorRole::subtleText)), false, false);
  const OrgPill pill = accountPill(account);
  auto* pillWidget = Gtk::make_managed<Pill>(pill.text, pill.tone, true);
  pillWidget->set_halign(Gtk::ALIGN_START);
  names->pack_start(*pillWidget, false, false);
  head->pack_start(*names, true, true);
  // The button is missing altogether when the account offers no options to this user; busy only
  // disables it.
  if (hasAccountOptions(account, h.readOnly)) {
    head->pack_start(*optionsButton(h.busy, [h, account] {
                       h.interact([ctx = h.context, life = h.life, account] { return showAccountOptions(*ctx, life, account); });
                     }),
                     false, false);
  }
  return head;
}

// The seats: count and bar, one row a seat, the enter, add-seat and renew buttons.
void addAccountSeats(Gtk::Box& column, const OrgAccount& account, const std::vector<OrgMember>& members,
                     const OrgAdminHandlers& h) {
  // Used seats come first, then the total, in Persian digits; the bar below shows the same
  // relation as a fraction.
  column.pack_start(*makeEndsRow(*makeText(pt::kAccountMembers, textStyle(TextRole::bodyStrong).in(ColorRole::text)),
                                  *makeText(toPersianDigits(account.used) + pt::kOf + toPersianDigits(account.seats),
                                            textStyle(TextRole::caption).in(ColorRole::mutedText).oneLine())),
                     false, false);
  column.pack_start(*Gtk::make_managed<OrgFillBar>(seatsFraction(account), kSeatBarHeight), false, false);
  for (const auto& seat : account.members) column.pack_start(*seatRow(account, seat, h), false, false);
  // openSub is dereferenced while the button is being built, so hasEnterButton may be true only
  // for an account that has it. While busy, the handler is empty and openSub is not read.
  if (hasEnterButton(account, h.readOnly)) {
    column.pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                           .label = pt::kEnterAccount,
                           .onPressed = h.busy ? std::function<void()>()
                                               : [h, sub = *account.openSub] { h.enterAccount(sub); },
                           .variant = PanelButtonVariant::ghost,
                           .icon = icons::chevron,
                           .expand = true}),
                       false, false);
  }
  auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 8);
  if (hasAddSeatButton(account)) {
    // Whether the button is there and whether it can be pressed are separate questions:
    // hasAddSeatButton decides the first, this the second.
    const bool enabled = addSeatEnabled(account, h.readOnly, h.busy);
    auto* add = Gtk::make_managed<PanelButton>(PanelButtonParams{
        .label = addSeatLabel(account),
        .onPressed = enabled ? std::function<void()>([h, account, members] {
          h.interact(
              [ctx = h.context, life = h.life, account, members] { return addSeat(*ctx, life, account, members); });
        })
                             : std::function<void()>(),
        .icon = icons::account,
        .expand = true});
    add->set_sensitive(enabled);
    buttons->pack_start(*add, true, true);
  }
  if (hasRenewButton(account)) {
    const bool enabled = renewEnabled(h.readOnly, h.busy);
    // An expired account makes renewal the main step: the button is primary and takes the spare
    // width. Otherwise it is a ghost button at its natural width, next to add-seat if that is
    // shown.
    const bool expired = account.status == "expired";
    // Renewal needs no sheet, so the request goes straight to h.perform; an account without a
    // renewPrice yields no request and the press does nothing.
    auto* renew = Gtk::make_managed<PanelButton>(PanelButtonParams{
        .label = t::kRenewLabel,
        .onPressed = enabled ? std::function<void()>([h, account] {
          if (auto request = renewAccountAction(account)) h.perform(std::move(*request));
        })
                             : std::function<void()>(),
        .variant = expired ? PanelButtonVariant::primary : PanelButtonVariant::ghost,
        .expand = expired});
    renew->set_sensitive(enabled);
    buttons->pack_start(*renew, expired, expired);
  }
  // An empty button row would still add the column's spacing of 12, so it is packed only when it
  // holds a button.
  if (!buttons->get_children().empty()) column.pack_start(*buttons, false, false);
}

}  // namespace

// members are the candidates for the add-seat sheet, not the people already seated; those come
// from account.members.
Gtk::Widget* buildAccountCard(const OrgAccount& account, const std::vector<OrgMember>& members,
                              const OrgAdminHandlers& h) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  column->pack_start(*accountCardHeader(account, h), false, false);

  const std::string line = accountStatusLine(account);
  // An expired account gets its status line as a warning notice; for other states the line is
  // plain text, and an empty one adds nothing.
  if (account.status == "expired") {
    column->pack_start(*Gtk::make_managed<Notice>(NoticeParams{.tone = Tone::warning, .text = line}), false, false);
  } else if (!line.empty()) {
    column->pack_start(*makeText(line, textStyle(TextRole::small).in(ColorRole::mutedText)), false, false);
  }

  if (hasSeatsBlock(account)) addAccountSeats(*column, account, members, h);
  return Gtk::make_managed<PanelCard>(*column);
}

// plans must not be empty, since rebuild reads selected() before the constructor ends.
// requestOrgAccount meets this by showing a text instead of the sheet when there are no plans.
OrgAccountPlanSheet::OrgAccountPlanSheet(std::vector<OrgPlan> plans, OnSubmit onSubmit)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), plans_(std::move(plans)), onSubmit_(std::move(onSubmit)) {
  pack_start(tiles_, false, false);
  pack_start(*makeFieldLabel(pt::kLabelField, name_), false, false);
  name_.set_placeholder_text(pt::kLabelHint);
  // GTK counts characters here, not bytes, so Persian names get the full 40.
  name_.set_max_length(kLabelMaxLength);
  pack_start(name_, false, false);
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
  style::background(*box, Paint{ColorRole::softBackground});
  style::rounded(*box, 16);
  setMargins(summary_, 14, 16, 14, 16);
  box->pack_start(summary_, true, true);
  pack_start(*box, false, false);
  pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                 .label = pt::kContinue, .onPressed = [this] { submit(); }, .expand = true}),
             false, false);
  rebuild();
  show_all_children();
}

void OrgAccountPlanSheet::select(std::size_t index) {
  // An index past the end is ignored and the current choice stays.
  if (index >= plans_.size()) return;
  selected_ = index;
  rebuild();
}

// Recreates the tiles and the cost summary from the current choice, which keeps the mark and the
// figures in step.
void OrgAccountPlanSheet::rebuild() {
  discardChildren(tiles_);
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    // The tap handler defers select to the main loop's next idle moment: select discards all the
    // tiles, including the one whose handler is still running. The chosen tile is recognised by
    // plan id.
    tiles_.pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{
                          .title = plans_[i].productName,
                          .subtitle = toPersianDigits(plans_[i].price) + pt::kToman + pt::kPlanFor30Days,
                          .onTap = [this, i] { Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &OrgAccountPlanSheet::select), i)); },
                          .selected = plans_[i].id == selected().id}),
                      false, false);
  }
  discardChildren(summary_);
  const OrgPlan& plan = selected();
  summary_.pack_start(*summaryRow(pt::kAccountCost, formatToman(plan.price)), false, false);
  // A member price below 1 reads as free, the same threshold at which the confirmation texts leave
  // out the price.
  summary_.pack_start(*summaryRow(pt::kMemberCost, plan.memberPrice < 1 ? std::string(t::kFree) : formatToman(plan.memberPrice)),
                      false, false);
  summary_.pack_start(*summaryRow(pt::kCapacity, toPersianDigits(plan.seats) + pt::kUsers), false, false);
  tiles_.show_all();
  summary_.show_all();
}

void OrgAccountPlanSheet::submit() {
  // Only surrounding blanks are removed, so a field with nothing but spaces is passed on as an
  // empty name.
  if (onSubmit_) onSubmit_(selected(), json_read::trim(std::string(name_.get_text())));
}

OrgChoice requestOrgAccount(const Gtk::Widget& context, LifetimeToken life, OrgView view) {
  using Chosen = std::pair<std::string, OrgPlan>;
  // Capturing view by reference works because it is a by-value parameter of this coroutine and
  // lives in its frame until the sheet has closed.
  SheetBuilder builder = [&view](const SheetRoute& route) -> Gtk::Widget* {
    if (view.plans.empty()) return makeText(pt::kNoPlans, textStyle(TextRole::bodySmall).in(ColorRole::mutedText));
    return Gtk::make_managed<OrgAccountPlanSheet>(
        view.plans, [route](OrgPlan plan, std::string name) { route.pop(Chosen{std::move(name), std::move(plan)}); });
  };
  auto chosen = co_await showPanelSheet<Chosen>(context, builder, pt::kNewAccountSheet, std::nullopt, icons::products);
  // Closing the sheet without a choice, or losing the page in the meantime, ends without a
  // request.
  if (!chosen || !life.alive()) co_return std::nullopt;
  // The pair holds the name first and the plan second, while the action takes the plan first.
  co_return requestAccountAction(chosen->second, chosen->first);
}

OrgChoice addSeat(const Gtk::Widget& context, LifetimeToken life, OrgAccount account, std::vector<OrgMember> members) {
  // Kept in the coroutine's frame, because the sheet's builder refers to it and the index that
  // comes back is looked up in it.
  const auto candidates = addSeatCandidates(account, members);
  SheetBuilder builder = [&candidates](const SheetRoute& route) -> Gtk::Widget* {
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 8);
    // With no candidates the sheet still opens, but holds only a line saying that all members are
    // seated.
    if (candidates.empty()) {
      column->pack_start(*makeText(t::kAllMembersSeated, textStyle(TextRole::bodySmall).in(ColorRole::mutedText)), false,
                         false);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      column->pack_start(*Gtk::make_managed<OptionTile>(OptionTileParams{
                             .icon = icons::account,
                             .title = memberDisplayName(candidates[i]),
                             .subtitle = candidateSubtitle(candidates[i]),
                             .trailing = Gtk::make_managed<Chevron>(),
                             .onTap = [route, i] { route.pop(i); }}),
                         false, false);
    }
    return column;
  };
  // The price sentence comes first only when a seat costs something: at 50000 the subtitle opens
  // with that amount, at 0 it is kAddSeatSubtitle alone.
  std::string subtitle = account.memberPrice >= 1
                             ? pt::kMemberPriceStart + formatToman(account.memberPrice) + pt::kMemberPriceEnd
                             : std::string();
  subtitle += pt::kAddSeatSubtitle;
  auto index = co_await showPanelSheet<std::size_t>(context, builder, pt::kAddSeatSheetStart + account.label + pt::kAddSeatSheetEnd,
                                                    subtitle, icons::account);
  // The result is only a position in candidates, so its range is checked before use, along with a
  // dismissed sheet and a closed page.
  if (!index || *index >= candidates.size() || !life.alive()) co_return std::nullopt;
  co_return addSeatAction(account, candidates[*index]);
}

OrgChoice showAccountOptions(const Gtk::Widget& context, LifetimeToken life, OrgAccount account) {
  std::vector<SheetOption> options;
  // A pointer, because capturing the reference by value would try to copy the widget, which GTK
  // widgets do not allow. The widget must still exist when the rename option runs.
  const Gtk::Widget* where = &context;
  for (const auto& item : accountOptions(account)) {
    switch (item.option) {
      case OrgOption::rename:
        options.push_back({icons::account, item.label, [where, life, account] { return renameAccount(*where, life, account); }});
        break;
      case OrgOption::autoRenewOn:
      // Both directions share one action, which derives the new state from account.autoRenew; only
      // the label differs.
      case OrgOption::autoRenewOff:
        options.push_back({icons::retry, item.label, [account] { return just(autoRenewAccountAction(account)); }});
        break;
      case OrgOption::cancelRequest:
        options.push_back({icons::close, item.label, [account] { return just(cancelRequestAction(account)); }});
        break;
      // Option kinds that have no action for an account are skipped, so a new kind stays invisible
      // here until it gets a case.
      default:
        break;
    }
  }
  // The chosen option's own coroutine supplies the result, so a rename first asks for the name,
  // while the others return their request at once.
  co_return co_await pickFromListSheet(context, life, account.label, std::move(options));
}

// Works like showAccountOptions, but each entry here already has all it needs and returns a
// finished request; no widget pointer has to be kept.
OrgChoice showSeatOptions(const Gtk::Widget& context, LifetimeToken life, OrgAccount account, OrgSeat seat) {
  std::vector<SheetOption> options;
  for (const auto& item : seatOptions(account, seat)) {
    switch (item.option) {
      case OrgOption::extend:
        // Extending needs the account as well as the seat, because the price comes from
        // account.memberPrice.
        options.push_back({icons::joinedDate, item.label, [account, seat] { return just(extendSeatAction(account, seat)); }});
        break;
      case OrgOption::autoRenewOn:
      case OrgOption::autoRenewOff:
        options.push_back({icons::retry, item.label, [seat] { return just(autoRenewSeatAction(seat)); }});
        break;
      case OrgOption::revoke:
        options.push_back({icons::close, item.label, [seat] { return just(revokeSeatAction(seat)); }});
        break;
      case OrgOption::restore:
        options.push_back({icons::retry, item.label, [seat] { return just(restoreSeatAction(seat)); }});
        break;
      default:
        break;
    }
  }
  co_return co_await pickFromListSheet(context, life, seat.memberName, std::move(options));
}

}  // namespace talvero
