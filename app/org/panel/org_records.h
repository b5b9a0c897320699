// The organisation answer (GET /org, and "view" of every POST /org answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

// Reading rules of every reader below: texts take the text form of any value
// (absent or null: empty); integers must be numbers (truncated); flags are
// true only for JSON true; lists skip elements that are not objects. A value
// of the wrong kind where a kind is required throws TypeError.

struct OrgInfo {
  std::string name;
  std::string status;  // "pending", "approved", "rejected", "suspended"
  std::optional<std::string> reason;
  std::optional<DateTime> appliedAt;
  std::optional<std::string> appliedAtText;  // as received; keys the application form
  nlohmann::json form = nlohmann::json::object();  // the application as last sent
};

struct OrgFeature {
  std::string key;
  std::string label;
  std::string hint;
};

struct OrgPlan {
  std::string id;
  std::string productName;
  std::string type;
  std::optional<std::string> icon;
  std::int64_t price = 0;
  std::int64_t memberPrice = 0;
  std::int64_t seats = 0;
};

struct OrgSeat {
  std::string id;
  std::string memberId;
  std::string memberName;
  std::string phone;
  std::string status;  // "active", "paused", "revoked"
  std::string endAt;  // as received ("" when absent), sent back with extendSeat
  std::int64_t daysLeft = 0;
  bool autoRenew = false;
};

struct OrgAccount {
  std::string id;
  std::string label;
  std::string productName;
  std::string type;
  std::optional<std::string> icon;
  std::string status;  // "active", "requested", "expired", "rejected"; other texts shown as they are
  std::optional<std::string> reason;
  std::int64_t seats = 0;
  std::int64_t used = 0;
  std::optional<std::int64_t> renewPrice;  // none: not renewable from the client
  std::int64_t memberPrice = 0;
  std::optional<std::string> paidUntil;    // as received
  std::optional<std::int64_t> daysLeft;
  bool autoRenew = false;
  std::optional<std::string> openSub;
  std::vector<OrgSeat> members;
};

struct OrgMember {
  std::string id;
  std::string phone;
  std::optional<std::string> name;
  std::string status;  // "active", "invited"; anything else counts as declined
  bool isOwner = false;
  std::vector<std::string> accounts;
  std::vector<std::string> denied;
};

struct OrgInvite {
  std::string id;
  std::string orgName;
};

struct MembershipSeat {
  std::string productName;
  std::string status;
  std::optional<DateTime> endAt;
};

struct OrgMembership {
  std::string id;
  std::string orgName;
  bool isOwner = false;
  std::vector<std::string> denied;
  std::vector<MembershipSeat> seats;
};

struct OrgView {
  bool enabled = false;
  std::int64_t minWallet = 0;
  std::int64_t panelFee = 0;
  std::int64_t wallet = 0;
  std::int64_t termDays = 0;
  std::optional<OrgInfo> org;
  std::vector<OrgFeature> features;
  std::vector<OrgPlan> plans;
  std::vector<OrgAccount> accounts;
  std::vector<OrgMember> members;
  std::int64_t nextBill = 0;
  std::vector<OrgInvite> invites;
  std::vector<OrgMembership> memberships;
};

struct InviteResult {
  std::int64_t invited = 0;
  std::int64_t already = 0;
  std::int64_t tooSoon = 0;
  std::int64_t bad = 0;  // how many entries the panel listed under "bad"
};

OrgView parseOrgView(const nlohmann::json& json);
OrgInfo parseOrgInfo(const nlohmann::json& json);
OrgFeature parseOrgFeature(const nlohmann::json& json);
OrgPlan parseOrgPlan(const nlohmann::json& json);
OrgAccount parseOrgAccount(const nlohmann::json& json);
OrgSeat parseOrgSeat(const nlohmann::json& json);
OrgMember parseOrgMember(const nlohmann::json& json);
OrgInvite parseOrgInvite(const nlohmann::json& json);
OrgMembership parseOrgMembership(const nlohmann::json& json);
MembershipSeat parseMembershipSeat(const nlohmann::json& json);
InviteResult parseInviteResult(const nlohmann::json& json);

// The member's name when present and not empty, else its phone.
std::string memberDisplayName(const OrgMember& member);

// The toast of an invite answer: the non-zero counts joined with "، " and a
// final ".". All counts 0 give "." alone.
std::string inviteSummary(const InviteResult& result);

}  // namespace talvero
