/*
 * Turns pasted text into invitation entries, and member records into row texts, pills and menu
 * options. Text is decoded into code points that carry byte offsets, so characters are compared as
 * code points while the pieces are cut from the UTF-8 itself. parsePhoneList splits and trims,
 * matchPiece finds the number and the name in a piece, and invitationFrom decides what the entries
 * lead to.
 */
#include "app/org/members/members_rules.h"

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/members/members_texts.h"

namespace talvero {

namespace t = members_texts;

namespace {

struct CodePoint {
  char32_t value;
  std::size_t begin;  // byte offset
  std::size_t end;
};

// The code points of UTF-8 text; a byte that does not decode stands for itself.
std::vector<CodePoint> decode(std::string_view s) {
  std::vector<CodePoint> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length. For the bytes DB B1 it is 2, and (0x1B << 6) | 0x31 gives
    // 0x6F1, the digit "۱".
    std::size_t len = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 1;
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    // A sequence cut short by the end of the text, or by a wrong byte in the loop below, shrinks
    // to its first byte. The length is thus at least 1, so the loop advances and the offsets leave
    // no gap.
    if (i + len > s.size()) len = 1, c = b0;
    for (std::size_t k = 1; k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) {
        len = 1;
        c = b0;
        break;
      }
      c = (c << 6) | (b & 0x3F);
    }
    out.push_back({c, i, i + len});
    i += len;
  }
  return out;
}

bool isAsciiDigit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 ||
         c == 0xFEFF;
}

bool isLineEnd(char32_t c) { return c == U'\n' || c == U'\r' || c == 0x2028 || c == 0x2029; }

// [+\d۰-۹٠-٩\s()\-] with \d the ASCII digits.
bool inNumberClass(char32_t c) {
  return c == U'+' || isAsciiDigit(c) || (c >= 0x06F0 && c <= 0x06F9) || (c >= 0x0660 && c <= 0x0669) || isSpace(c) ||
         c == U'(' || c == U')' || c == U'-';
}

// Blanks are in the number class as well, so a blank can belong to the number or to the
// separators; matchPiece settles which.
bool isSeparator(char32_t c) { return isSpace(c) || c == U','; }

// (\D.*)$ from `from`: a first code point that is not an ASCII digit, then
// anything but a line end.
bool matchesName(const std::vector<CodePoint>& cps, std::size_t from) {
  if (from >= cps.size() || isAsciiDigit(cps[from].value)) return false;
  for (std::size_t i = from + 1; i < cps.size(); ++i) {
    if (isLineEnd(cps[i].value)) return false;
  }
  return true;
}

struct PhoneMatch {
  std::size_t numberEnd;                 // byte offset
  std::optional<std::size_t> nameBegin;  // byte offset
};

// ^([class]{10,}?)(?:[\s,\t]+(\D.*))?$ with the backtracking of a regex engine:
// the shortest number that lets the rest match; the longest separator run.
std::optional<PhoneMatch> matchPiece(const std::vector<CodePoint>& cps, std::string_view piece) {
  std::size_t run = 0;  // leading code points in the number class
  while (run < cps.size() && inNumberClass(cps[run].value)) ++run;
  // Ten counts code points, blanks and hyphens included, not digits. In "0912 345 6789 Ali" the
  // run is 14 long; n = 10 to 12 meet no separator, and n = 13 finds the blank with "A" after it,
  // so the number ends at byte 13 and the name begins at 14.
  for (std::size_t n = 10; n <= run; ++n) {
    if (n == cps.size()) return PhoneMatch{piece.size(), std::nullopt};
    std::size_t seps = 0;
    while (n + seps < cps.size() && isSeparator(cps[n + seps].value)) ++seps;
    // Giving a separator back lets the name begin with a blank. In "09121234567, 3rd" two
    // separators put the name at the digit and fail; with one it begins at the blank, and
    // parsePhoneList trims it to "3rd".
    for (std::size_t r = seps; r >= 1; --r) {
      if (matchesName(cps, n + r)) return PhoneMatch{cps[n].begin, cps[n + r].begin};
    }
  }
  return std::nullopt;
}

}  // namespace

std::vector<OrgInviteEntry> parsePhoneList(std::string_view text) {
  std::vector<std::string> pieces;
  std::string current;
  for (const auto& cp : decode(text)) {
    // 0x060C is "،". An ASCII comma does not split: it stays in the piece, where it may part
    // number and name.
    if (cp.value == U'\n' || cp.value == U';' || cp.value == 0x060C) {
      pieces.push_back(std::move(current));
      current.clear();
    } else {
      current.append(text.substr(cp.begin, cp.end - cp.begin));
    }
  }
  // The last piece has no delimiter after it; for empty text it is empty and is skipped below.
  pieces.push_back(std::move(current));

  std::vector<OrgInviteEntry> entries;
  for (const auto& raw : pieces) {
    const std::string piece = json_read::trim(raw);
    if (piece.empty()) continue;
    // The trimmed piece is decoded again because the match's offsets must count from its own first
    // byte.
    const auto cps = decode(piece);
    const auto match = matchPiece(cps, piece);
    if (!match) {
      entries.push_back({piece, std::nullopt});
      continue;
    }
    OrgInviteEntry entry{json_read::trim(std::string_view(piece).substr(0, match->numberEnd)), std::nullopt};
    if (match->nameBegin) {
      std::string name = json_read::trim(std::string_view(piece).substr(*match->nameBegin));
      if (!name.empty()) entry.name = std::move(name);
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::variant<NoInvite, std::string, OrgAction> invitationFrom(std::string_view text) {
  auto entries = parsePhoneList(text);
  if (entries.empty()) return NoInvite{};
  // Exactly 50 entries pass and 51 give the snack. Repeated numbers and pieces that did not read
  // as a number count too.
  if (entries.size() > kMaxInvitesPerBatch) return std::string(t::kTooManyNumbers);
  return inviteAction(entries);
}

std::string memberRowTitle(const OrgMember& member) {
  return memberDisplayName(member) + (member.isOwner ? t::kOwnerSuffix : "");
}

std::string memberRowSubtitle(const OrgMember& member) {
  std::string text = member.phone;
  if (!member.accounts.empty()) {
    std::string accounts;
    for (std::size_t i = 0; i < member.accounts.size(); ++i) {
      if (i) accounts += t::kAccountsJoin;
      accounts += member.accounts[i];
    }
    text += t::kSubtitleJoin + accounts;
  }
  if (!member.denied.empty()) {
    text += t::kSubtitleJoin + toPersianDigits(static_cast<std::int64_t>(member.denied.size())) + t::kDeniedSuffix;
  }
  return text;
}

OrgPill memberPill(const OrgMember& member) {
  if (member.status == "active") return {t::kActive, Tone::success};
  if (member.status == "invited") return {t::kInvited, Tone::warning};
  // Any status other than the two above is shown as declined.
  return {t::kDeclined, Tone::danger};
}

std::vector<MemberOptionItem> memberOptions(const OrgMember& member, const OrgView& view) {
  std::vector<MemberOptionItem> out;
  // An active owner gets rename alone. An invited member who is not the owner gets permissions if
  // the view has features, then rename, inviting again and removal, which is labelled as clearing
  // the invitation.
  if (!member.isOwner && !view.features.empty()) out.push_back({MemberOption::permissions, t::kPermissions});
  out.push_back({MemberOption::rename, t::kRename});
  if (member.status != "active") out.push_back({MemberOption::inviteAgain, t::kInviteAgain});
  if (!member.isOwner) {
    out.push_back({MemberOption::remove, member.status == "active" ? t::kRemoveFromOrg : t::kClearInvite});
  }
  return out;
}

std::string permissionsTitle(const OrgMember& member) { return t::kPermissionsTitlePrefix + memberDisplayName(member); }

OrgAction inviteAgainAction(const OrgMember& member) { return inviteAction({OrgInviteEntry{member.phone, std::nullopt}}); }

}  // namespace talvero
