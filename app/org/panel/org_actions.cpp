#include "app/org/panel/org_actions.h"

#include "app/core/format/persian_format.h"
#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/notifiers/notifiers.h"
#include "app/core/paid/paid_call.h"
#include "app/core/records/date_time.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace t = org_texts;

namespace {

JsonBody body(const char* action) { return JsonBody{{"action", action}}; }

OrgAction direct(JsonBody b, std::optional<std::string> success) {
  return OrgAction{std::move(b), std::nullopt, 0, std::move(success)};
}

OrgAction confirmed(JsonBody b, OrgConfirmation confirmation, std::int64_t required, std::string success) {
  return OrgAction{std::move(b), std::move(confirmation), required, std::move(success)};
}

// "<price> از کیف پول کسر و " only when a price is due.
std::string pricePart(std::int64_t price) {
  return price >= 1 ? formatToman(price) + t::kPriceDeductedPart : std::string();
}

}  // namespace

OrgAction applyAction(const OrgFormTexts& form) {
  JsonBody data = JsonBody::object();
  for (const auto& [key, text] : form) data[key] = text;
  JsonBody b = body("apply");
  b["data"] = std::move(data);
  return direct(std::move(b), t::kApplied);
}

OrgAction respondAction(const OrgInvite& invite, bool accept) {
  JsonBody b = body("respond");
  b["memberId"] = invite.id;
  b["accept"] = accept;
  return direct(std::move(b), accept ? t::kInviteAccepted : t::kInviteDeclined);
}

OrgAction leaveAction(const OrgMembership& membership) {
  JsonBody b = body("leave");
  b["memberId"] = membership.id;
  return confirmed(std::move(b), {t::kLeaveTitlePrefix + membership.orgName, t::kLeaveMessage, t::kLeaveLabel, true}, 0,
                   t::kLeft);
}

OrgAction inviteAction(const std::vector<OrgInviteEntry>& people) {
  JsonBody list = JsonBody::array();
  for (const auto& person : people) {
    JsonBody entry{{"phone", person.phone}};
    if (person.name) entry["name"] = *person.name;
    list.push_back(std::move(entry));
  }
  JsonBody b = body("invite");
  b["people"] = std::move(list);
  return direct(std::move(b), std::nullopt);
}

OrgAction removeMemberAction(const OrgMember& member) {
  JsonBody b = body("removeMember");
  b["memberId"] = member.id;
  return confirmed(std::move(b),
                   {t::kRemoveTitlePrefix + memberDisplayName(member),
                    member.status == "active" ? t::kRemoveActiveMessage : t::kRemoveInviteMessage, t::kRemoveLabel,
                    true},
                   0, t::kRemoved);
}

OrgAction renameMemberAction(const OrgMember& member, const std::string& name) {
  JsonBody b = body("renameMember");
  b["memberId"] = member.id;
  b["name"] = name;
  return direct(std::move(b), t::kSaved);
}

OrgAction setFeaturesAction(const OrgMember& member, const std::vector<std::string>& denied, bool all) {
  JsonBody b = body("setFeatures");
  b["memberId"] = member.id;
  b["denied"] = denied;
  b["all"] = all;
  return direct(std::move(b), t::kPermissionsSaved);
}

OrgAction requestAccountAction(const OrgPlan& plan, const std::string& label) {
  JsonBody b = body("requestAccount");
  b["planId"] = plan.id;
  b["label"] = label;
  b["price"] = plan.price;
  return confirmed(std::move(b),
                   {t::kRequestAccountTitlePrefix + plan.productName,
                    formatToman(plan.price) + t::kRequestAccountMessageSuffix, t::kRequestAccountLabel, false},
                   plan.price, t::kAccountRequested);
}

OrgAction renameAccountAction(const OrgAccount& account, const std::string& label) {
  JsonBody b = body("renameAccount");
  b["accountId"] = account.id;
  b["label"] = label;
  return direct(std::move(b), t::kSaved);
}

OrgAction autoRenewAccountAction(const OrgAccount& account) {
  const bool on = !account.autoRenew;
  JsonBody b = body("autoRenewAccount");
  b["accountId"] = account.id;
  b["on"] = on;
  return direct(std::move(b), on ? t::kAutoRenewOn : t::kAutoRenewOff);
}

OrgAction cancelRequestAction(const OrgAccount& account) {
  JsonBody b = body("cancelRequest");
  b["accountId"] = account.id;
  return confirmed(std::move(b), {t::kCancelRequestTitle, t::kCancelRequestMessage, t::kCancelRequestLabel, true}, 0,
                   t::kRequestCancelled);
}

std::optional<OrgAction> renewAccountAction(const OrgAccount& account) {
  if (!account.renewPrice) return std::nullopt;
  const std::int64_t price = *account.renewPrice;
  JsonBody b = body("renewAccount");
  b["accountId"] = account.id;
  b["paidUntil"] = account.paidUntil ? JsonBody(*account.paidUntil) : JsonBody(nullptr);
  b["price"] = price;
  std::string message = formatToman(price) +
                        (account.status == "expired" ? t::kRenewExpiredMessageSuffix : t::kRenewActiveMessageSuffix);
  return confirmed(std::move(b),
                   {t::kRenewTitlePrefix + account.label + t::kRenewTitleSuffix, std::move(message), t::kRenewLabel,
                    false},
                   price, t::kAccountRenewed);
}

OrgAction addSeatAction(const OrgAccount& account, const OrgMember& member) {
  JsonBody b = body("addSeat");
  b["accountId"] = account.id;
  b["memberId"] = member.id;
  b["price"] = account.memberPrice;
  return confirmed(std::move(b),
                   {t::kAddSeatTitlePrefix + memberDisplayName(member) + t::kAddSeatTitleMiddle + account.label +
                        t::kAddSeatTitleSuffix,
                    pricePart(account.memberPrice) + t::kAddSeatMessage, t::kAddSeatLabel, false},
                   account.memberPrice, t::kSeatAdded);
}

OrgAction extendSeatAction(const OrgAccount& account, const OrgSeat& seat) {
  JsonBody b = body("extendSeat");
  b["seatId"] = seat.id;
  b["endAt"] = seat.endAt;
  b["price"] = account.memberPrice;
  return confirmed(std::move(b),
                   {t::kExtendSeatTitlePrefix + seat.memberName, pricePart(account.memberPrice) + t::kExtendSeatMessage,
                    t::kExtendSeatLabel, false},
                   account.memberPrice, t::kSeatExtended);
}

OrgAction autoRenewSeatAction(const OrgSeat& seat) {
  const bool on = !seat.autoRenew;
  JsonBody b = body("autoRenewSeat");
  b["seatId"] = seat.id;
  b["on"] = on;
  return direct(std::move(b), on ? t::kAutoRenewOn : t::kAutoRenewOff);
}

OrgAction revokeSeatAction(const OrgSeat& seat) {
  JsonBody b = body("revokeSeat");
  b["seatId"] = seat.id;
  const auto end = parseIsoDateTime(seat.endAt);
  std::string date = end ? formatJalaliDate(*end) : std::string(t::kRevokeNoDate);
  return confirmed(std::move(b),
                   {t::kRevokeTitlePrefix + seat.memberName, t::kRevokeMessageStart + date + t::kRevokeMessageEnd,
                    t::kRevokeLabel, true},
                   0, t::kSeatRevoked);
}

OrgAction restoreSeatAction(const OrgSeat& seat) {
  JsonBody b = body("restoreSeat");
  b["seatId"] = seat.id;
  return direct(std::move(b), t::kSeatRestored);
}

std::string walletShortfallText(std::int64_t required, std::int64_t wallet) {
  return t::kShortfallTextStart + formatToman(required) + t::kShortfallTextMiddle + formatToman(wallet) +
         t::kShortfallTextEnd;
}

std::string walletShortfallButton(std::int64_t required, std::int64_t wallet) {
  return t::kShortfallButtonPrefix + formatToman(required - wallet);
}

namespace {

Task<void> reloadQuietly(OrgActionScreen& screen) { co_await screen.reloadOrgSilently(); }

}  // namespace

Task<bool> runOrgAction(OrgRepository& repository, OrgActionScreen& screen, JsonBody body,
                        std::optional<std::string> successText) {
  if (screen.orgBusy()) co_return false;
  screen.setOrgBusy(true);
  bool success = false;
  std::exception_ptr failure;
  std::exception_ptr passOn;
  try {
    OrgActionAnswer answer = co_await repository.postOrgAction(std::move(body));
    success = true;
    if (screen.orgMounted()) screen.setOrgView(std::move(answer.view));
    if (answer.invite) {
      screen.showOrgSnack(inviteSummary(*answer.invite));
    } else if (successText) {
      screen.showOrgSnack(*successText);
    }
  } catch (const Cancelled&) {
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
      passOn = std::current_exception();
    }
  }
  if (screen.orgMounted()) screen.setOrgBusy(false);
  if (success || outcome.lostAnswer) reloadAfterPaidCall(screen.orgNotifiers());
  spawn(screen.refreshOrgInbox());
  if (passOn) std::rethrow_exception(passOn);
  co_return success;
}

Task<void> confirmOrgAction(OrgRepository& repository, OrgActionScreen& screen, OrgAction request) {
  const std::int64_t wallet = screen.orgView() ? screen.orgView()->wallet : 0;
  if (wallet < request.required) {
    co_await screen.showWalletShortfallDialog(request.required, wallet);
    if (screen.orgMounted()) spawn(reloadQuietly(screen));
    co_return;
  }
  const OrgConfirmation confirmation = request.confirmation.value_or(OrgConfirmation{});
  const bool confirmedByUser = co_await screen.confirmOrg(confirmation);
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
