// The members list and the invitation prompt: row texts, options and the
// reading of a pasted list of numbers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ui/theme/tone.h"
#include "app/org/panel/org_actions.h"
#include "app/org/panel/org_records.h"
#include "app/org/panel/org_rules.h"

namespace talvero {

// Splits at line feeds, ";" and "،" (not "؛"), trims, drops empty pieces;
// each piece that reads as a number (ten or more of plus, digits of the three
// kinds, blanks, brackets and hyphens) followed by blanks or commas and a name
// that does not start with an ASCII digit gives phone and name; any other
// piece is sent whole as the phone.
std::vector<OrgInviteEntry> parsePhoneList(std::string_view text);

inline constexpr std::size_t kMaxInvitesPerBatch = 50;

// What the prompt's text leads to: nothing (no entries), the snack of a batch
// over 50, or the invite action.
struct NoInvite {};
std::variant<NoInvite, std::string, OrgAction> invitationFrom(std::string_view text);

// Member rows.
std::string memberRowTitle(const OrgMember& member);
std::string memberRowSubtitle(const OrgMember& member);
OrgPill memberPill(const OrgMember& member);

enum class MemberOption { permissions, rename, inviteAgain, remove };
struct MemberOptionItem {
  MemberOption option;
  std::string label;
};
std::vector<MemberOptionItem> memberOptions(const OrgMember& member, const OrgView& view);
std::string permissionsTitle(const OrgMember& member);
// The "دعوت دوباره" action: one entry with the member's phone only.
OrgAction inviteAgainAction(const OrgMember& member);

}  // namespace talvero
