/*
 * Turns organisation records into ready OrgAction requests and carries those requests out. The
 * builder functions only assemble data: a JSON body, the wording, the amount needed and, for some,
 * a confirmation. performOrgAction then picks the route: requests with a confirmation pass the
 * wallet check and the dialog in confirmOrgAction, and the others go straight to runOrgAction,
 * where both routes end. runOrgAction posts the body and uses the screen's busy flag to keep a
 * second action out until the first has finished.
 */
#include "app/org/panel/org_actions.h"

#include <initializer_list>
#include <utility>

#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_call.h"
#include "app/core/records/date_time.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace t = org_texts;

namespace {

// {"action": action} and the fields, in the order given.
JsonBody body(const char* action, std::initializer_list<std::pair<const char*, JsonBody>> fields = {}) {
  // "action" is stored before the loop; a field repeated in the list would overwrite the earlier
  // value under that key.
  JsonBody b{{"action", action}};
  for (const auto& [key, value] : fields) b[key] = value;
  return b;
}

// Without a confirmation, performOrgAction sends the request straight to runOrgAction, so neither
// a dialog nor the wallet check takes place.
OrgAction direct(JsonBody b, std::optional<std::string> success) {
  return OrgAction{std::move(b), std::nullopt, 0, std::move(success)};
}

OrgAction confirmed(JsonBody b, OrgConfirmation confirmation, std::int64_t required, std::string success) {
  return OrgAction{std::move(b), std::move(confirmation), required, std::move(success)};
}

// Turns an account's or a seat's automatic renewal over.
OrgAction autoRenew(const char* action, const char* idKey, const std::string& id, bool wasOn) {
  // The body carries the wanted state, not a request to flip: an account with renewal on sends
  // "on": false and gets the switched-off text.
  const bool on = !wasOn;
  return direct(body(action, {{idKey, id}, {"on", on}}), on ? t::kAutoRenewOn : t::kAutoRenewOff);
}

// "<price> از کیف پول کسر و " only when a price is due.
std::string pricePart(std::int64_t price) {
  // A price of 0 gives an empty string, so the caller's message starts with its own text instead
  // of a deduction of nothing.
  return price >= 1 ? formatToman(price) + t::kPriceDeductedPart : std::string();
}

}  // namespace

OrgAction applyAction(const OrgFormTexts& form) {
  JsonBody data = JsonBody::object();
  // Each form key becomes a field of "data"; if a key occurs twice, the later text wins.
  for (const auto& [key, text] : form) data[key] = text;
  return direct(body("apply", {{"data", std::move(data)}}), t::kApplied);
}

OrgAction respondAction(const OrgInvite& invite, bool accept) {
  return direct(body("respond", {{"memberId", invite.id}, {"accept", accept}}),
                accept ? t::kInviteAccepted : t::kInviteDeclined);
}

OrgAction leaveAction(const OrgMembership& membership) {
  return confirmed(body("leave", {{"memberId", membership.id}}),
                   {t::kLeaveTitlePrefix + membership.orgName, t::kLeaveMessage, t::kLeaveLabel, true}, 0, t::kLeft);
}

OrgAction inviteAction(const std::vector<OrgInviteEntry>& people) {
  JsonBody list = JsonBody::array();
  for (const auto& person : people) {
    JsonBody entry{{"phone", person.phone}};
    if (person.name) entry["name"] = *person.name;
    list.push_back(std::move(entry));
  }
  // No success text here: the answer's invite summary is shown instead, if it has one.
  return direct(body("invite", {{"people", std::move(list)}}), std::nullopt);
}

// A status other than "active" gets the invitation wording, since the person has not joined yet or
// has declined.
OrgAction removeMemberAction(const OrgMember& member) {
  return confirmed(body("removeMember", {{"memberId", member.id}}),
                   {t::kRemoveTitlePrefix + memberDisplayName(member),
                    member.status == "active" ? t::kRemoveActiveMessage : t::kRemoveInviteMessage, t::kRemoveLabel,
                    true},
                   0, t::kRemoved);
}

OrgAction renameMemberAction(const OrgMember& member, const std::string& name) {
  return direct(body("renameMember", {{"memberId", member.id}, {"name", name}}), t::kSaved);
}

OrgAction setFeaturesAction(const OrgMember& member, const std::vector<std::string>& denied, bool all) {
  return direct(body("setFeatures", {{"memberId", member.id}, {"denied", denied}, {"all", all}}),
                t::kPermissionsSaved);
}

OrgAction requestAccountAction(const OrgPlan& plan, const std::string& label) {
  // The same plan.price goes into the body, the message and the required amount, so the user
  // confirms exactly the sum that is checked and sent. Keep the three together.
  return confirmed(body("requestAccount", {{"planId", plan.id}, {"label", label}, {"price", plan.price}}),
                   {t::kRequestAccountTitlePrefix + plan.productName,
                    formatToman(plan.price) + t::kRequestAccountMessageSuffix, t::kRequestAccountLabel, false},
                   plan.price, t::kAccountRequested);
}

OrgAction renameAccountAction(const OrgAccount& account, const std::string& label) {
  return direct(body("renameAccount", {{"accountId", account.id}, {"label", label}}), t::kSaved);
}

OrgAction autoRenewAccountAction(const OrgAccount& account) {
  return autoRenew("autoRenewAccount", "accountId", account.id, account.autoRenew);
}

OrgAction cancelRequestAction(const OrgAccount& account) {
  return confirmed(body("cancelRequest", {{"accountId", account.id}}),
                   {t::kCancelRequestTitle, t::kCancelRequestMessage, t::kCancelRequestLabel, true}, 0,
                   t::kRequestCancelled);
}

std::optional<OrgAction> renewAccountAction(const OrgAccount& account) {
  if (!account.renewPrice) return std::nullopt;
  const std::int64_t price = *account.renewPrice;
  // A missing date is sent as an explicit null, so the "paidUntil" key is present in the body
  // either way.
  JsonBody paidUntil = account.paidUntil ? JsonBody(*account.paidUntil) : JsonBody(nullptr);
  std::string message = formatToman(price) +
                        (account.status == "expired" ? t::kRenewExpiredMessageSuffix : t::kRenewActiveMessageSuffix);
  return confirmed(
      body("renewAccount", {{"accountId", account.id}, {"paidUntil", std::move(paidUntil)}, {"price", price}}),
      {t::kRenewTitlePrefix + account.label + t::kRenewTitleSuffix, std::move(message), t::kRenewLabel, false}, price,
      t::kAccountRenewed);
}

OrgAction addSeatAction(const OrgAccount& account, const OrgMember& member) {
  // With a memberPrice of 0 the message leaves out the deduction and the required amount is 0.
  return confirmed(
      body("addSeat", {{"accountId", account.id}, {"memberId", member.id}, {"price", account.memberPrice}}),
      {t::kAddSeatTitlePrefix + memberDisplayName(member) + t::kAddSeatTitleMiddle + account.label +
           t::kAddSeatTitleSuffix,
       pricePart(account.memberPrice) + t::kAddSeatMessage, t::kAddSeatLabel, false},
      account.memberPrice, t::kSeatAdded);
}

OrgAction extendSeatAction(const OrgAccount& account, const OrgSeat& seat) {
  return confirmed(body("extendSeat", {{"seatId", seat.id}, {"endAt", seat.endAt}, {"price", account.memberPrice}}),
                   {t::kExtendSeatTitlePrefix + seat.memberName, pricePart(account.memberPrice) + t::kExtendSeatMessage,
                    t::kExtendSeatLabel, false},
                   account.memberPrice, t::kSeatExtended);
}

OrgAction autoRenewSeatAction(const OrgSeat& seat) {
  return autoRenew("autoRenewSeat", "seatId", seat.id, seat.autoRenew);
}

OrgAction revokeSeatAction(const OrgSeat& seat) {
  const auto end = parseIsoDateTime(seat.endAt);
  // An endAt that cannot be parsed falls back to a fixed phrase, so the message still reads as a
  // sentence.
  std::string date = end ? formatJalaliDate(*end) : std::string(t::kRevokeNoDate);
  return confirmed(body("revokeSeat", {{"seatId", seat.id}}),
                   {t::kRevokeTitlePrefix + seat.memberName, t::kRevokeMessageStart + date + t::kRevokeMessageEnd,
                    t::kRevokeLabel, true},
                   0, t::kSeatRevoked);
}

OrgAction restoreSeatAction(const OrgSeat& seat) {
  return direct(body("restoreSeat", {{"seatId", seat.id}}), t::kSeatRestored);
}

std::string walletShortfallText(std::int64_t required, std::int64_t wallet) {
  return t::kShortfallTextStart + formatToman(required) + t::kShortfallTextMiddle + formatToman(wallet) +
         t::kShortfallTextEnd;
}

// Shows the missing part only: 150000 required with 40000 in the wallet gives 110000.
// confirmOrgAction opens the dialog only when the wallet is below the required amount, so the
// difference is positive there.
std::string walletShortfallButton(std::int64_t required, std::int64_t wallet) {
  return t::kShortfallButtonPrefix + formatToman(required - wallet);
}

namespace {

// Drops the bool result of the reload, giving a Task<void> that can be spawned without anyone
// waiting for the outcome.
Task<void> reloadQuietly(OrgActionScreen& screen) { co_await screen.reloadOrgSilently(); }

}  // namespace

Task<bool> runOrgAction(OrgRepository& repository, OrgActionScreen& screen, JsonBody body,
                        std::optional<std::string> successText) {
  // Nothing is awaited between this test and setting the flag, so a second tap cannot slip in
  // between them.
  if (screen.orgBusy()) co_return false;
  screen.setOrgBusy(true);
  bool success = false;
  // Exceptions are stored rather than handled in the catch blocks, because C++ does not allow
  // co_await inside a handler and the failure path has to await a reload.
  std::exception_ptr failure;
  std::exception_ptr passOn;
  try {
    OrgActionAnswer answer = co_await repository.postOrgAction(std::move(body));
    success = true;
    // The page may have closed while the post was under way, so the view is handed over only if it
    // is still mounted.
    if (screen.orgMounted()) screen.setOrgView(std::move(answer.view));
    if (answer.invite) {
      screen.showOrgSnack(inviteSummary(*answer.invite));
    } else if (successText) {
      screen.showOrgSnack(*successText);
    }
  } catch (const Cancelled&) {
    // Cancellation skips the reload and the error text, but still runs the cleanup below before it
    // is rethrown.
    passOn = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  PaidCallFailure outcome;
  if (failure) {
    try {
      outcome = classifyPaidCallFailure(failure);
      const bool reloaded = co_await screen.reloadOrgSilently();
      // A lost answer may hide an action that went through: never "failed".
      screen.showOrgSnack(reloaded && !outcome.lostAnswer ? outcome.message : std::string(t::kNoAnswer));
    } catch (...) {
      // An exception from the reload is kept as well, so the busy flag is cleared before it leaves
      // this function.
      passOn = std::current_exception();
    }
  }
  if (screen.orgMounted()) screen.setOrgBusy(false);
  if (success || outcome.lostAnswer) reloadAfterPaidCall(screen.orgNotifiers());
  // Spawned, not awaited: the result does not wait for the inbox.
  spawn(screen.refreshOrgInbox());
  if (passOn) std::rethrow_exception(passOn);
  co_return success;
}

Task<void> confirmOrgAction(OrgRepository& repository, OrgActionScreen& screen, OrgAction request) {
  // Without a view the wallet counts as 0, so a request that costs anything leads to the shortfall
  // dialog.
  const std::int64_t wallet = screen.orgView() ? screen.orgView()->wallet : 0;
  if (wallet < request.required) {
    co_await screen.showWalletShortfallDialog(request.required, wallet);
    if (screen.orgMounted()) spawn(reloadQuietly(screen));
    co_return;
  }
  const OrgConfirmation confirmation = request.confirmation.value_or(OrgConfirmation{});
  const bool confirmedByUser = co_await screen.confirmOrg(confirmation);
  // The page can close while the dialog is open, so a confirmation alone is not enough to post.
  if (!confirmedByUser || !screen.orgMounted()) co_return;
  co_await runOrgAction(repository, screen, std::move(request.body), std::move(request.successText));
}

Task<void> performOrgAction(OrgRepository& repository, OrgActionScreen& screen, OrgAction request) {
  if (request.confirmation) {
    co_await confirmOrgAction(repository, screen, std::move(request));
  } else {
    co_await runOrgAction(repository, screen, std::move(request.body), std::move(request.successText));
  }
}

}  // namespace talvero
