#include "app/org/panel/org_records.h"

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace jr = json_read;
using nlohmann::json;

namespace org_read {

std::string text(const json& object, const char* key) { return jr::textOr(object, key, ""); }

bool flag(const json& object, const char* key) {
  const json* value = jr::present(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

const json* listOf(const json& object, const char* key) {
  const json* value = jr::present(object, key);
  if (value != nullptr && !value->is_array()) throw TypeError(std::string(key) + ": expected a list");
  return value;
}

std::vector<std::string> texts(const json& object, const char* key) {
  std::vector<std::string> out;
  const json* list = listOf(object, key);
  if (list == nullptr) return out;
  for (const auto& element : *list) out.push_back(element.is_null() ? std::string() : jr::textOf(element));
  return out;
}

}  // namespace org_read

namespace rd = org_read;

OrgInfo parseOrgInfo(const json& j) {
  OrgInfo info;
  info.name = rd::text(j, "name");
  info.status = rd::text(j, "status");
  info.reason = jr::optionalText(j, "reason");
  info.appliedAt = jr::date(j, "appliedAt");
  if (const json* at = jr::present(j, "appliedAt")) info.appliedAtText = jr::textOf(*at);
  if (const json* form = jr::optionalObject(j, "form")) info.form = *form;
  return info;
}

OrgFeature parseOrgFeature(const json& j) {
  return OrgFeature{rd::text(j, "key"), rd::text(j, "label"), rd::text(j, "hint")};
}

OrgPlan parseOrgPlan(const json& j) {
  OrgPlan plan;
  plan.id = rd::text(j, "id");
  plan.productName = rd::text(j, "productName");
  plan.type = rd::text(j, "type");
  plan.icon = jr::optionalText(j, "icon");
  plan.price = jr::integer(j, "price", 0);
  plan.memberPrice = jr::integer(j, "memberPrice", 0);
  plan.seats = jr::integer(j, "seats", 0);
  return plan;
}

OrgSeat parseOrgSeat(const json& j) {
  OrgSeat seat;
  seat.id = rd::text(j, "id");
  seat.memberId = rd::text(j, "memberId");
  seat.memberName = rd::text(j, "memberName");
  seat.phone = rd::text(j, "phone");
  seat.status = rd::text(j, "status");
  seat.endAt = rd::text(j, "endAt");
  seat.daysLeft = jr::integer(j, "daysLeft", 0);
  seat.autoRenew = rd::flag(j, "autoRenew");
  return seat;
}

OrgAccount parseOrgAccount(const json& j) {
  OrgAccount account;
  account.id = rd::text(j, "id");
  account.label = rd::text(j, "label");
  account.productName = rd::text(j, "productName");
  account.type = rd::text(j, "type");
  account.icon = jr::optionalText(j, "icon");
  account.status = rd::text(j, "status");
  account.reason = jr::optionalText(j, "reason");
  account.seats = jr::integer(j, "seats", 0);
  account.used = jr::integer(j, "used", 0);
  account.renewPrice = jr::optionalInteger(j, "renewPrice");
  account.memberPrice = jr::integer(j, "memberPrice", 0);
  account.paidUntil = jr::optionalText(j, "paidUntil");
  account.daysLeft = jr::optionalInteger(j, "daysLeft");
  account.autoRenew = rd::flag(j, "autoRenew");
  account.openSub = jr::optionalText(j, "openSub");
  account.members = rd::records(j, "members", parseOrgSeat);
  return account;
}

OrgMember parseOrgMember(const json& j) {
  OrgMember member;
  member.id = rd::text(j, "id");
  member.phone = rd::text(j, "phone");
  member.name = jr::optionalText(j, "name");
  member.status = rd::text(j, "status");
  member.isOwner = rd::flag(j, "isOwner");
  member.accounts = rd::texts(j, "accounts");
  member.denied = rd::texts(j, "denied");
  return member;
}

OrgInvite parseOrgInvite(const json& j) { return OrgInvite{rd::text(j, "id"), rd::text(j, "orgName")}; }

MembershipSeat parseMembershipSeat(const json& j) {
  return MembershipSeat{rd::text(j, "productName"), rd::text(j, "status"), jr::date(j, "endAt")};
}

OrgMembership parseOrgMembership(const json& j) {
  OrgMembership membership;
  membership.id = rd::text(j, "id");
  membership.orgName = rd::text(j, "orgName");
  membership.isOwner = rd::flag(j, "isOwner");
  membership.denied = rd::texts(j, "denied");
  membership.seats = rd::records(j, "seats", parseMembershipSeat);
  return membership;
}

OrgView parseOrgView(const json& j) {
  jr::requireObject(j, "org");
  OrgView view;
  view.enabled = rd::flag(j, "enabled");
  view.minWallet = jr::integer(j, "minWallet", 0);
  view.panelFee = jr::integer(j, "panelFee", 0);
  view.wallet = jr::integer(j, "wallet", 0);
  view.termDays = jr::integer(j, "termDays", 0);
  if (const json* org = jr::present(j, "org"); org != nullptr && org->is_object()) view.org = parseOrgInfo(*org);
  view.features = rd::records(j, "features", parseOrgFeature);
  view.plans = rd::records(j, "plans", parseOrgPlan);
  view.accounts = rd::records(j, "accounts", parseOrgAccount);
  view.members = rd::records(j, "members", parseOrgMember);
  view.nextBill = jr::integer(j, "nextBill", 0);
  view.invites = rd::records(j, "invites", parseOrgInvite);
  view.memberships = rd::records(j, "memberships", parseOrgMembership);
  return view;
}

InviteResult parseInviteResult(const json& j) {
  InviteResult result;
  result.invited = jr::integer(j, "invited", 0);
  result.already = jr::integer(j, "already", 0);
  result.tooSoon = jr::integer(j, "tooSoon", 0);
  const json* bad = org_read::listOf(j, "bad");
  result.bad = bad == nullptr ? 0 : static_cast<std::int64_t>(bad->size());
  return result;
}

std::string memberDisplayName(const OrgMember& member) {
  return member.name && !member.name->empty() ? *member.name : member.phone;
}

std::string inviteSummary(const InviteResult& result) {
  std::string out;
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
