/*
 * Derives what the organisation page shows from a received view: texts, pills, option lists and
 * yes/no answers. Nothing is kept between calls except the constant form table. Page-level checks
 * first map the organisation's status to an OrgPanelState, while the account and seat functions
 * compare their status strings directly. The form runs from initialApplyForm, which fills the
 * starting texts, to validateApplyForm, which returns an error or the texts to send; both walk
 * applyFormFields, so keys and order agree.
 */
#include "app/org/panel/org_rules.h"

#include <algorithm>
#include <ctime>

#include "app/core/format/persian_format.h"
#include "app/core/records/json_read.h"
#include "app/org/panel/org_texts.h"

namespace talvero {

namespace t = org_texts;
namespace jr = json_read;

// The missing organisation is tested first, so any state other than noOrganisation guarantees that
// view.org holds a value.
OrgPanelState orgPanelStateOf(const OrgView& view) {
  if (!view.org) return OrgPanelState::noOrganisation;
  const std::string& status = view.org->status;
  if (status == "pending") return OrgPanelState::pending;
  if (status == "rejected") return OrgPanelState::rejected;
  if (status == "approved") return OrgPanelState::approved;
  if (status == "suspended") return OrgPanelState::suspended;
  return OrgPanelState::unknown;
}

bool showsApplication(OrgPanelState state) {
  return state == OrgPanelState::noOrganisation || state == OrgPanelState::rejected;
}

bool showsAdministration(OrgPanelState state) {
  return state == OrgPanelState::approved || state == OrgPanelState::suspended;
}

bool isReadOnly(OrgPanelState state) { return state == OrgPanelState::suspended; }
bool isReadOnly(const OrgView& view) { return isReadOnly(orgPanelStateOf(view)); }

std::string orgHeaderTitle(const OrgView& view) {
  return showsApplication(orgPanelStateOf(view)) ? std::string(t::kPageTitle) : view.org->name;
}

std::string pendingText(const OrgInfo& org) {
  std::string text = t::kPendingTextStart + org.name + t::kPendingTextName;
  // Without an application date this part is skipped and the closing text follows the name
  // directly.
  if (org.appliedAt) text += t::kPendingTextDate + formatJalaliDate(*org.appliedAt);
  return text + t::kPendingTextEnd;
}

// Without a reason the fixed ending stands alone; suspendedText works the same way.
std::string rejectedText(const OrgInfo& org) { return org.reason.value_or("") + t::kRejectedTextEnd; }
std::string suspendedText(const OrgInfo& org) { return org.reason.value_or("") + t::kSuspendedTextEnd; }

// The comparison is strict: exactly 20 seconds does not reload, anything longer does. With
// orgNeverLoaded as lastLoad, a present-day clock is far past the limit, so the page reloads.
bool reloadsOnResume(DateTime lastLoad, DateTime now) { return now - lastLoad > kOrgResumeReloadAfter; }

DateTime orgNeverLoaded() {
  std::tm tm{};
  // tm_year counts from 1900, so 100 means 2000; tm_mon stays 0, which is January.
  tm.tm_year = 100;
  tm.tm_mday = 1;
  // A negative value makes mktime work out itself whether daylight saving applies on that local
  // date.
  tm.tm_isdst = -1;
  const std::time_t at = std::mktime(&tm);
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::from_time_t(at));
}

// ---- Application form

const std::vector<OrgFormField>& applyFormFields() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The columns follow OrgFormField: key, label, keyboard, required, maximum length, left
  // to right. Reordering the rows changes the form, the order of the texts sent and which blank
  // field is reported first.
  static const std::vector<OrgFormField> fields = {
      {"name", t::kFieldName, OrgKeyboard::text, true, 80, false},
      {"nationalId", t::kFieldNationalId, OrgKeyboard::number, true, 20, true},
      {"field", t::kFieldActivity, OrgKeyboard::text, true, 80, false},
      {"city", t::kFieldCity, OrgKeyboard::text, true, 40, false},
      {"contactName", t::kFieldContactName, OrgKeyboard::text, true, 60, false},
      {"contactRole", t::kFieldContactRole, OrgKeyboard::text, true, 60, false},
      {"contactTel", t::kFieldContactTel, OrgKeyboard::phone, true, 20, true},
      {"headcount", t::kFieldHeadcount, OrgKeyboard::number, true, 6, true},
      {"email", t::kFieldEmail, OrgKeyboard::email, false, 100, true},
      {"website", t::kFieldWebsite, OrgKeyboard::url, false, 100, true},
  };
  return fields;
}

OrgFormTexts initialApplyForm(const OrgView& view) {
  // A named object, because form refers to it when there is no organisation; every key is then
  // absent and every text starts empty.
  const nlohmann::json empty = nlohmann::json::object();
  const nlohmann::json& form = view.org ? view.org->form : empty;
  OrgFormTexts texts;
  auto take = [&](const char* key) {
    const nlohmann::json* value = jr::present(form, key);
    // A key without a value still gets an entry, so the result has eleven pairs whatever the
    // stored form holds.
    texts.emplace_back(key, value == nullptr ? std::string() : jr::textOf(*value));
  };
  for (const auto& field : applyFormFields()) take(field.key);
  take(kUsageKey);
  return texts;
}

std::optional<std::string> applyFormKey(const OrgView& view) {
  return view.org ? view.org->appliedAtText : std::nullopt;
}

// Counts from the UTF-8 lead bytes without decoding. A character of up to three bytes is one
// UTF-16 unit; a four-byte one needs a surrogate pair, so it adds two. For example, a Latin
// letter, a Persian letter and an emoji take 1 + 2 + 4 = 7 bytes and count as 1 + 1 + 2 = 4 units.
// The text must be valid UTF-8.
std::size_t utf16Length(const std::string& text) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

std::variant<std::string, OrgFormTexts> validateApplyForm(const OrgFormTexts& texts) {
  // Looks a key up and trims its text. A key that is not in the list reads as empty, so a required
  // one is reported as blank; if a key occurs twice, the first entry counts.
  auto textOf = [&](const std::string& key) {
    for (const auto& [k, v] : texts) {
      if (k == key) return jr::trim(v);
    }
    return std::string();
  };
  for (const auto& field : applyFormFields()) {
    if (field.required && textOf(field.key).empty()) {
      return std::string(t::kMissingFieldStart) + field.label + t::kMissingFieldEnd;
    }
  }
  // Checked only after every required row has passed. Nineteen units after trimming are refused,
  // twenty are accepted.
  if (utf16Length(textOf(kUsageKey)) < static_cast<std::size_t>(kUsageMinLength)) return std::string(t::kUsageTooShort);
  OrgFormTexts out;
  // The result is rebuilt from the table rather than copied from the input: keys outside the
  // table, other than usage, are dropped, and blank optional fields go out as empty strings.
  for (const auto& field : applyFormFields()) out.emplace_back(field.key, textOf(field.key));
  out.emplace_back(kUsageKey, textOf(kUsageKey));
  return out;
}

// With minWallet 500 and wallet 300 the shortfall is 200; with wallet 700 it is -200, which
// canSubmitApplication accepts just like 0.
std::int64_t applyShortfall(const OrgView& view) { return view.minWallet - view.wallet; }

bool canSubmitApplication(const OrgView& view, bool busy) { return !busy && applyShortfall(view) < 1; }

double walletRequirementProgress(std::int64_t current, std::int64_t required) {
  // A requirement below 1 gives 0 here, which also avoids dividing by zero.
  double progress = required >= 1 ? std::clamp(static_cast<double>(current) / static_cast<double>(required), 0.0, 1.0) : 0.0;
  // Keeps a sliver of the bar visible for small amounts: 10 of 1000 is 0.01 and becomes 0.03,
  // while a wallet of 0 or less stays at 0.
  if (current > 0 && progress < 0.03) progress = 0.03;
  return progress;
}

// ---- Memberships

std::vector<OrgMembership> visibleMemberships(const OrgView& view) {
  std::vector<OrgMembership> out;
  for (const auto& m : view.memberships) {
    if (!m.isOwner) out.push_back(m);
  }
  return out;
}

std::string membershipSeatsLine(const OrgMembership& membership) {
  if (membership.seats.empty()) return t::kNoSeats;
  std::string line;
  for (const auto& seat : membership.seats) {
    if (!line.empty()) line += t::kSeatsJoin;
    // A paused seat shows the paused suffix and no end date, even when it has one.
    if (seat.status == "paused") {
      line += seat.productName + t::kSeatPausedSuffix;
    } else {
      line += seat.productName;
      if (seat.endAt) line += t::kSeatUntil + formatJalaliDate(*seat.endAt);
    }
  }
  return line;
}

std::string membershipNoteLine(const OrgMembership& membership) {
  std::string line = t::kMembershipNote;
  if (membership.denied.empty()) return line;
  line += t::kDeniedPrefix;
  for (std::size_t i = 0; i < membership.denied.size(); ++i) {
    if (i) line += t::kSummaryJoin;
    line += membership.denied[i];
  }
  // The full stop closes the list of denied items; the plain note returned above gets none added.
  return line + ".";
}

// ---- Accounts and seats

OrgPill accountPill(const OrgAccount& account) {
  const std::string& s = account.status;
  if (s == "active") {
    // A missing daysLeft counts as 99, beyond kNearEndDays, so the account shows as plainly
    // active. Five days or fewer give the warning with the day count, six do not.
    const std::int64_t days = account.daysLeft.value_or(99);
    if (days <= kNearEndDays) return {formatDays(days) + t::kDaysLeftSuffix, Tone::warning};
    return {t::kAccountActive, Tone::success};
  }
  if (s == "requested") return {t::kAccountPreparing, Tone::info};
  if (s == "expired") return {t::kAccountExpired, Tone::danger};
  if (s == "rejected") return {t::kAccountRejected, Tone::danger};
  // A status not handled above is shown as received, in a neutral tone.
  return {s, Tone::neutral};
}

std::string accountStatusLine(const OrgAccount& account) {
  const std::string& s = account.status;
  if (s == "requested") return t::kRequestedLine;
  if (s == "rejected") return account.reason.value_or("");
  // The separating space is added only along with a reason, so the notice never starts with a
  // blank.
  if (s == "expired") return (account.reason ? *account.reason + " " : std::string()) + t::kExpiredNotice;
  if (s == "active") {
    std::string line;
    if (account.paidUntil) {
      // paidUntil is text: when it is absent or does not parse, the line holds the auto-renew part
      // alone.
      if (auto until = parseIsoDateTime(*account.paidUntil)) line = t::kUntilPrefix + formatJalaliDate(*until) + t::kDot;
    }
    return line + t::kAutoRenewPrefix + (account.autoRenew ? t::kOn : t::kOff);
  }
  return "";
}

bool hasSeatsBlock(const OrgAccount& account) { return account.status == "active" || account.status == "expired"; }

bool hasAccountOptions(const OrgAccount& account, bool readOnly) {
  return !readOnly && (account.status == "active" || account.status == "requested");
}

// Three used of four seats give 0.75; seven of five are held at 1.0. The early return keeps a seat
// count of zero or less out of the division.
double seatsFraction(const OrgAccount& account) {
  if (account.seats <= 0) return 0.0;
  return std::clamp(static_cast<double>(account.used) / static_cast<double>(account.seats), 0.0, 1.0);
}

// An account with zero seats is full as well, since 0 >= 0, so its add button is labelled as full
// and disabled.
bool isFull(const OrgAccount& account) { return account.used >= account.seats; }

std::string addSeatLabel(const OrgAccount& account) { return isFull(account) ? t::kCapacityFull : t::kAddSeatButton; }

// Read-only and busy disable the button without changing its label, which depends on capacity
// alone.
bool addSeatEnabled(const OrgAccount& account, bool readOnly, bool busy) {
  return !readOnly && !busy && !isFull(account);
}

bool hasAddSeatButton(const OrgAccount& account) { return account.status == "active"; }

bool hasRenewButton(const OrgAccount& account) { return hasSeatsBlock(account) && account.renewPrice.has_value(); }

bool renewEnabled(bool readOnly, bool busy) { return !readOnly && !busy; }

bool hasEnterButton(const OrgAccount& account, bool readOnly) {
  return hasSeatsBlock(account) && account.openSub.has_value() && !readOnly;
}

OrgPill seatPill(const OrgSeat& seat) {
  if (seat.status == "active") {
    std::string text = formatDays(seat.daysLeft);
    if (seat.autoRenew) text += t::kSeatAutoSuffix;
    // Six days or more are shown as success, five or fewer as a warning, the same boundary as in
    // accountPill.
    return {text, seat.daysLeft > kNearEndDays ? Tone::success : Tone::warning};
  }
  if (seat.status == "paused") {
    return {t::kSeatPausedPrefix + formatDays(seat.daysLeft) + t::kSeatKeptSuffix, Tone::warning};
  }
  // Reached for every status other than active and paused; the end date is shown only if endAt
  // parses.
  if (auto end = parseIsoDateTime(seat.endAt)) return {t::kSeatCutUntil + formatJalaliDate(*end), Tone::danger};
  return {t::kSeatCut, Tone::danger};
}

// Apart from the read-only check, this is true exactly when seatOptions returns a non-empty list.
// Change the two together, or a seat could offer a menu with no entries.
bool hasSeatOptions(const OrgAccount& account, const OrgSeat& seat, bool readOnly) {
  if (readOnly) return false;
  return seat.status == "active" || (seat.status == "revoked" && account.status == "active");
}

std::vector<OrgMember> seatableMembers(const OrgView& view) {
  std::vector<OrgMember> out;
  for (const auto& m : view.members) {
    if (m.status == "active" && !m.isOwner) out.push_back(m);
  }
  return out;
}

std::vector<OrgMember> addSeatCandidates(const OrgAccount& account, const std::vector<OrgMember>& members) {
  std::vector<OrgMember> out;
  for (const auto& m : members) {
    // Any seat excludes the member, even a revoked one; on an active account that seat is brought
    // back through the restore entry of seatOptions.
    const bool seated = std::any_of(account.members.begin(), account.members.end(),
                                    [&](const OrgSeat& seat) { return seat.memberId == m.id; });
    if (!seated) out.push_back(m);
  }
  return out;
}

std::string candidateSubtitle(const OrgMember& member) {
  if (member.accounts.empty()) return t::kNoAccess;
  std::string text = t::kAccessPrefix;
  for (std::size_t i = 0; i < member.accounts.size(); ++i) {
    if (i) text += t::kSummaryJoin;
    text += member.accounts[i];
  }
  return text;
}

// Rename comes first for every status. The auto-renew entry offers the opposite of the current
// setting, so an account that renews itself gets the entry to turn it off.
std::vector<OrgOptionItem> accountOptions(const OrgAccount& account) {
  std::vector<OrgOptionItem> out{{OrgOption::rename, t::kRename}};
  if (account.status == "active") {
    out.push_back(account.autoRenew ? OrgOptionItem{OrgOption::autoRenewOff, t::kAutoRenewTurnOff}
                                    : OrgOptionItem{OrgOption::autoRenewOn, t::kAutoRenewTurnOn});
  }
  if (account.status == "requested") out.push_back({OrgOption::cancelRequest, t::kCancelRequestTitle});
  return out;
}

std::vector<OrgOptionItem> seatOptions(const OrgAccount& account, const OrgSeat& seat) {
  if (seat.status == "active") {
    return {{OrgOption::extend, t::kExtend30},
            seat.autoRenew ? OrgOptionItem{OrgOption::autoRenewOff, t::kAutoRenewTurnOff}
                           : OrgOptionItem{OrgOption::autoRenewOn, t::kAutoRenewTurnOn},
            {OrgOption::revoke, t::kRevokeLabel}};
  }
  // Restoring needs an active account, whereas the entries for an active seat above do not look at
  // the account's status.
  if (seat.status == "revoked" && account.status == "active") return {{OrgOption::restore, t::kRestoreSeat}};
  return {};
}

OrgStats orgStats(const OrgView& view) {
  OrgStats stats;
  // A wallet exactly equal to the next bill is enough and does not count as short.
  stats.walletShort = view.wallet < view.nextBill;
  stats.wallet = formatToman(view.wallet);
  stats.nextBill = formatToman(view.nextBill);
  stats.nextBillCaption = stats.walletShort ? t::kWalletShort : t::kAutoDeduct;
  const auto activeAccounts =
      std::count_if(view.accounts.begin(), view.accounts.end(), [](const OrgAccount& a) { return a.status == "active"; });
  stats.activeAccounts = toPersianDigits(activeAccounts);
  // The owner is not filtered out here, unlike in seatableMembers, so this number can be higher
  // than the list of members who can be given a seat.
  const auto active =
      std::count_if(view.members.begin(), view.members.end(), [](const OrgMember& m) { return m.status == "active"; });
  const auto invited =
      std::count_if(view.members.begin(), view.members.end(), [](const OrgMember& m) { return m.status == "invited"; });
  stats.activeMembers = toPersianDigits(active);
  // With no invitations pending the caption stays unset rather than showing a zero.
  if (invited >= 1) stats.membersCaption = toPersianDigits(invited) + t::kInvitesPendingSuffix;
  return stats;
}

}  // namespace talvero
