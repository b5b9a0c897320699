/*
 * Builds member rows and runs the sheets behind them for options, permissions and invitations. The
 * sheet functions are coroutines that wait for the user and finish with the action to perform, or
 * with nullopt when there is none; they do not send it themselves. showMemberOptions leads on to
 * renaming and permissions through the callbacks of its options. MemberPermissionsSheet keeps its
 * edits to itself until save hands them to its handler.
 */
#include "app/org/members/members_section.h"

#include <algorithm>
#include <utility>
#include <variant>

#include "app/ui/kit/states.h"
#include "app/ui/nav/dialogs.h"
#include "app/org/members/members_rules.h"
#include "app/org/members/members_texts.h"

namespace talvero {

namespace t = members_texts;

namespace {

constexpr int kInviteLines = 6;

Gtk::Widget* makeTitledColumn(const std::string& title, const std::string& subtitle) {
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* head = makeText(title, textStyle(TextRole::bodyStrong).in(ColorRole::text));
  head->set_lines(2);
  head->set_ellipsize(Pango::ELLIPSIZE_END);
  column->pack_start(*head, false, false);
  if (!subtitle.empty()) {
    auto* sub = makeText(subtitle, textStyle(TextRole::small).in(ColorRole::subtleText));
    sub->set_lines(2);
    sub->set_ellipsize(Pango::ELLIPSIZE_END);
    column->pack_start(*sub, false, false);
  }
  return column;
}

// life and member are taken by value so that the coroutine frame owns them during the wait.
// context is only a reference and is not used after it.
OrgChoice renameMember(const Gtk::Widget& context, LifetimeToken life, OrgMember member) {
  auto name = co_await promptForText(context, t::kMemberNamePrompt, member.name.value_or(""));
  if (!name || !life.alive()) co_return std::nullopt;
  co_return renameMemberAction(member, *name);
}

// Wraps a ready action as an OrgChoice, so options without a further question have the same type
// as those that open a sheet.
OrgChoice just(OrgAction request) { co_return std::move(request); }

}  // namespace

Gtk::Widget* buildMemberRow(const OrgMember& member, bool readOnly, bool busy, std::function<void()> onOptions) {
  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 10);
  row->pack_start(*makeTitledColumn(memberRowTitle(member), memberRowSubtitle(member)), true, true);
  const OrgPill pill = memberPill(member);
  auto* pillWidget = Gtk::make_managed<Pill>(pill.text, pill.tone, true);
  pillWidget->set_valign(Gtk::ALIGN_CENTER);
  row->pack_start(*pillWidget, false, false);
  // A read-only row has no options button at all, while a busy one keeps it, insensitive and
  // without a handler, so the layout does not jump.
  if (!readOnly) {
    auto* options = Gtk::make_managed<PanelIconButton>(icons::menu, t::kOptions, busy ? nullptr : std::move(onOptions));
    options->set_sensitive(!busy);
    options->set_valign(Gtk::ALIGN_CENTER);
    row->pack_start(*options, false, false);
  }
  return row;
}

OrgChoice showMemberOptions(const Gtk::Widget& context, LifetimeToken life, OrgMember member, OrgView view) {
  std::vector<SheetOption> options;
  // Capturing context by value would mean copying the widget, so the callbacks hold its address.
  // The widget must still exist when an option is chosen.
  const Gtk::Widget* where = &context;
  for (const auto& item : memberOptions(member, view)) {
    switch (item.option) {
      case MemberOption::permissions:
        // The lambda is not a coroutine: its captures are copied into the parameters of
        // setMemberPermissions, so the running task does not need the lambda to stay alive.
        options.push_back({icons::account, item.label, [where, life, member, features = view.features] {
                             return setMemberPermissions(*where, life, member, features);
                           }});
        break;
      case MemberOption::rename:
        options.push_back({icons::account, item.label, [where, life, member] { return renameMember(*where, life, member); }});
        break;
      case MemberOption::inviteAgain:
        options.push_back({icons::mobile, item.label, [member] { return just(inviteAgainAction(member)); }});
        break;
      case MemberOption::remove:
        options.push_back({icons::close, item.label, [member] { return just(removeMemberAction(member)); }});
        break;
    }
  }
  co_return co_await pickFromListSheet(context, life, memberDisplayName(member), std::move(options));
}

OrgChoice setMemberPermissions(const Gtk::Widget& context, LifetimeToken life, OrgMember member,
                               std::vector<OrgFeature> features) {
  using Saved = std::pair<std::vector<std::string>, bool>;
  // Capturing by reference holds here because features and member live in this coroutine's frame,
  // which stays in place during the wait below. route is copied into the save handler, which runs
  // after the builder has returned.
  SheetBuilder builder = [&](const SheetRoute& route) -> Gtk::Widget* {
    return Gtk::make_managed<MemberPermissionsSheet>(
        features, member.denied,
        [route](std::vector<std::string> denied, bool all) { route.pop(Saved{std::move(denied), all}); });
  };
  auto saved = co_await showPanelSheet<Saved>(context, builder, permissionsTitle(member), std::string(t::kPermissionsSubtitle),
                                              icons::account);
  // The life test comes after the wait, since the owner may have gone while the sheet was open.
  if (!saved || !life.alive()) co_return std::nullopt;
  co_return setFeaturesAction(member, saved->first, saved->second);
}

OrgChoice inviteMembers(const Gtk::Widget& context, LifetimeToken life) {
  SheetBuilder builder = [](const SheetRoute& route) -> Gtk::Widget* {
    return Gtk::make_managed<TextPromptSheet>(TextPromptParams{
        .buttonLabel = t::kSendInvites,
        .hint = std::string(t::kInviteHint),
        .lines = kInviteLines,
        .onSubmit = [route](std::string text) { route.pop(std::move(text)); },
    });
  };
  auto text = co_await showPanelSheet<std::string>(context, builder, t::kInviteTitle, std::string(t::kInviteSubtitle),
                                                   icons::mobile);
  if (!text || !life.alive()) co_return std::nullopt;
  // Text without entries gives NoInvite, which passes both tests below and ends in nullopt without
  // a snack.
  auto outcome = invitationFrom(*text);
  if (auto* snack = std::get_if<std::string>(&outcome)) {
    showSnack(context, *snack);
    co_return std::nullopt;
  }
  if (auto* request = std::get_if<OrgAction>(&outcome)) co_return std::move(*request);
  co_return std::nullopt;
}

MemberPermissionsSheet::MemberPermissionsSheet(std::vector<OrgFeature> features, std::vector<std::string> denied,
                                               OnSave onSave)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 12), onSave_(std::move(onSave)) {
  // Duplicates are dropped so that setDenied, which erases one entry, leaves no second copy
  // behind. A key without a matching feature gets no switch but stays in denied_, so saving hands
  // it back.
  for (auto& key : denied) {
    if (std::find(denied_.begin(), denied_.end(), key) == denied_.end()) denied_.push_back(key);
  }
  auto addRow = [this](const std::string& label, const std::string& hint, bool on, std::function<void(bool)> changed) {
    auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    row->pack_start(*makeTitledColumn(label, hint), true, true);
    auto* toggle = Gtk::make_managed<Gtk::Switch>();
    // The state is set before the handler is connected, so building a row does not count as a
    // change.
    toggle->set_active(on);
    toggle->set_valign(Gtk::ALIGN_CENTER);
    nameFieldByHint(*toggle, label);  // a screen reader names the switch by its row
    toggle->property_active().signal_changed().connect([toggle, changed] { changed(toggle->get_active()); });
    row->pack_end(*toggle, false, false);
    // A tap on the row flips its switch.
    auto* tap = Gtk::make_managed<Gtk::EventBox>();
    tap->add(*row);
    tap->signal_button_release_event().connect([tap, toggle](GdkEventButton* event) {
      int x = 0, y = 0;
      // The point is moved into the switch's coordinates. A release on the switch returns false
      // and is left to the switch; flipping it here as well would undo its own change.
      tap->translate_coordinates(*toggle, int(event->x), int(event->y), x, y);
      const bool onSwitch = x >= 0 && y >= 0 && x < toggle->get_allocated_width() && y < toggle->get_allocated_height();
      if (onSwitch) return false;
      // This fires the same property signal as a tap on the switch itself, so changed runs on both
      // ways.
      toggle->set_active(!toggle->get_active());
      return true;
    });
    pack_start(*tap, false, false);
    switches_.push_back(toggle);
  };
  for (const auto& feature : features) {
    // The switch shows what is allowed while denied_ holds the opposite: on means the key is
    // absent, which is why the handler passes !active.
    const bool on = std::find(denied_.begin(), denied_.end(), feature.key) == denied_.end();
    addRow(feature.label, feature.hint, on, [this, key = feature.key](bool active) { setDenied(key, !active); });
  }
  pack_start(*Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL), false, false);
  // Starts off each time the sheet is built, and its switch is the last in switches_, after those
  // of the features.
  addRow(t::kApplyToAll, "", false, [this](bool active) { applyToAll_ = active; });
  pack_start(*Gtk::make_managed<PanelButton>(PanelButtonParams{
                 .label = t::kSave, .onPressed = [this] { save(); }, .expand = true}),
             false, false);
  show_all_children();
}

// Asking for the state a key already has changes nothing, so a key stays in the list at most once.
void MemberPermissionsSheet::setDenied(const std::string& key, bool denied) {
  auto it = std::find(denied_.begin(), denied_.end(), key);
  if (denied && it == denied_.end()) denied_.push_back(key);
  if (!denied && it != denied_.end()) denied_.erase(it);
}

// Does not close the sheet; the handler given by setMemberPermissions does that by popping the
// route with both values.
void MemberPermissionsSheet::save() {
  if (onSave_) onSave_(denied_, applyToAll_);
}

}  // namespace talvero
