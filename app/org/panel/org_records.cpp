/*
 * Turns the JSON of the organisation answers into plain records and makes two short texts from
 * them. parseOrgView is the root: it reads the totals itself and hands each nested list to the
 * reader of its element, so accounts bring their seats and memberships theirs. The readers share
 * no state and keep nothing of the JSON except a copy of the application form. Optional fields
 * keep an absent value apart from zero or an empty text where that difference matters.
 */
#include "app/org/panel/org_records.h"

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace jr = json_read;
using nlohmann::json;

OrgInfo parseOrgInfo(const json& j) {
  OrgInfo info;
  info.name = jr::textOr(j, "name", "");
  info.status = jr::textOr(j, "status", "");
  info.reason = jr::optionalText(j, "reason");
  info.appliedAt = jr::date(j, "appliedAt");
  // The received text is kept beside the parsed date, so the application form's key compares
  // exactly what the server sent and does not depend on how the date was read.
  if (const json* at = jr::present(j, "appliedAt")) info.appliedAtText = jr::textOf(*at);
  // Copied, so the record does not depend on the answer's lifetime. Without a form the field stays
  // an empty object, not null.
  if (const json* form = jr::optionalObject(j, "form")) info.form = *form;
  return info;
}

OrgFeature parseOrgFeature(const json& j) {
  // The values are matched to the fields by position. All three are texts, so a changed order in
  // the struct would still compile and silently mix them up.
  return OrgFeature{jr::textOr(j, "key", ""), jr::textOr(j, "label", ""), jr::textOr(j, "hint", "")};
}

OrgPlan parseOrgPlan(const json& j) {
  OrgPlan plan;
  plan.id = jr::textOr(j, "id", "");
  plan.productName = jr::textOr(j, "productName", "");
  plan.type = jr::textOr(j, "type", "");
  plan.icon = jr::optionalText(j, "icon");
  plan.price = jr::integer(j, "price", 0);
  plan.memberPrice = jr::integer(j, "memberPrice", 0);
  plan.seats = jr::integer(j, "seats", 0);
  return plan;
}

OrgSeat parseOrgSeat(const json& j) {
  OrgSeat seat;
  seat.id = jr::textOr(j, "id", "");
  seat.memberId = jr::textOr(j, "memberId", "");
  seat.memberName = jr::textOr(j, "memberName", "");
  seat.phone = jr::textOr(j, "phone", "");
  seat.status = jr::textOr(j, "status", "");
  seat.endAt = jr::textOr(j, "endAt", "");
  seat.daysLeft = jr::integer(j, "daysLeft", 0);
  seat.autoRenew = jr::isTrue(j, "autoRenew");
  return seat;
}

OrgAccount parseOrgAccount(const json& j) {
  OrgAccount account;
  account.id = jr::textOr(j, "id", "");
  account.label = jr::textOr(j, "label", "");
  account.productName = jr::textOr(j, "productName", "");
  account.type = jr::textOr(j, "type", "");
  account.icon = jr::optionalText(j, "icon");
  account.status = jr::textOr(j, "status", "");
  account.reason = jr::optionalText(j, "reason");
  account.seats = jr::integer(j, "seats", 0);
  account.used = jr::integer(j, "used", 0);
  // Optional because no price and a price of 0 mean different things: an empty one marks an
  // account that cannot be renewed from the client.
  account.renewPrice = jr::optionalInteger(j, "renewPrice");
  account.memberPrice = jr::integer(j, "memberPrice", 0);
  account.paidUntil = jr::optionalText(j, "paidUntil");
  account.daysLeft = jr::optionalInteger(j, "daysLeft");
  account.autoRenew = jr::isTrue(j, "autoRenew");
  account.openSub = jr::optionalText(j, "openSub");
  account.members = jr::records(j, "members", parseOrgSeat);
  return account;
}

OrgMember parseOrgMember(const json& j) {
  OrgMember member;
  member.id = jr::textOr(j, "id", "");
  member.phone = jr::textOr(j, "phone", "");
  member.name = jr::optionalText(j, "name");
  member.status = jr::textOr(j, "status", "");
  member.isOwner = jr::isTrue(j, "isOwner");
  member.accounts = jr::texts(j, "accounts");
  member.denied = jr::texts(j, "denied");
  return member;
}

OrgInvite parseOrgInvite(const json& j) { return OrgInvite{jr::textOr(j, "id", ""), jr::textOr(j, "orgName", "")}; }

MembershipSeat parseMembershipSeat(const json& j) {
  // The end is parsed to a date here, while OrgSeat keeps it as received, because that one is sent
  // back.
  return MembershipSeat{jr::textOr(j, "productName", ""), jr::textOr(j, "status", ""), jr::date(j, "endAt")};
}

OrgMembership parseOrgMembership(const json& j) {
  OrgMembership membership;
  membership.id = jr::textOr(j, "id", "");
  membership.orgName = jr::textOr(j, "orgName", "");
  membership.isOwner = jr::isTrue(j, "isOwner");
  membership.denied = jr::texts(j, "denied");
  membership.seats = jr::records(j, "seats", parseMembershipSeat);
  return membership;
}

OrgView parseOrgView(const json& j) {
  jr::requireObject(j, "org");
  OrgView view;
  view.enabled = jr::isTrue(j, "enabled");
  view.minWallet = jr::integer(j, "minWallet", 0);
  view.panelFee = jr::integer(j, "panelFee", 0);
  view.wallet = jr::integer(j, "wallet", 0);
  view.termDays = jr::integer(j, "termDays", 0);
  // Anything but an object leaves view.org empty, which reads as having no organisation, instead
  // of failing the whole answer. Code that needs the organisation must therefore test it first.
  if (const json* org = jr::present(j, "org"); org != nullptr && org->is_object()) view.org = parseOrgInfo(*org);
  view.features = jr::records(j, "features", parseOrgFeature);
  view.plans = jr::records(j, "plans", parseOrgPlan);
  view.accounts = jr::records(j, "accounts", parseOrgAccount);
  view.members = jr::records(j, "members", parseOrgMember);
  view.nextBill = jr::integer(j, "nextBill", 0);
  view.invites = jr::records(j, "invites", parseOrgInvite);
  view.memberships = jr::records(j, "memberships", parseOrgMembership);
  return view;
}

InviteResult parseInviteResult(const json& j) {
  InviteResult result;
  result.invited = jr::integer(j, "invited", 0);
  result.already = jr::integer(j, "already", 0);
  result.tooSoon = jr::integer(j, "tooSoon", 0);
  const json* bad = jr::optionalList(j, "bad");
  // Only the number of refused entries is kept, not the entries: a list of two gives 2, and no
  // list gives 0.
  result.bad = bad == nullptr ? 0 : static_cast<std::int64_t>(bad->size());
  return result;
}

std::string memberDisplayName(const OrgMember& member) {
  return member.name && !member.name->empty() ? *member.name : member.phone;
}

std::string inviteSummary(const InviteResult& result) {
  std::string out;
  // Adds one count with its suffix and puts the join before it only when something is already
  // there. With invited 3, already 0, tooSoon 1 and bad 0, the result is the 3 with its suffix,
  // the join, the 1 with its suffix, then the final full stop. Zero counts leave no stray join
  // behind.
  auto part = [&](std::int64_t count, const char* suffix) {
    if (count <= 0) return;
    if (!out.empty()) out += org_texts::kSummaryJoin;
    out += toPersianDigits(count) + suffix;
  };
  part(result.invited, org_texts::kInvitedSuffix);
  part(result.already, org_texts::kAlreadySuffix);
  part(result.tooSoon, org_texts::kTooSoonSuffix);
  part(result.bad, org_texts::kBadSuffix);
  return out + ".";
}

}  // namespace talvero
