// What the organisation page shows, derived from the view: the page's state,
// the application form, the memberships, the accounts and the seats.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/records/date_time.h"
#include "app/ui/theme/tone.h"
#include "app/org/panel/org_actions.h"
#include "app/org/panel/org_records.h"

namespace talvero {

// ---- The page by state

enum class OrgPanelState {
  noOrganisation,  // the application
  pending,         // the review notice
  rejected,        // the notice and the application, prefilled from the last form
  approved,        // the administration
  suspended,       // the administration, read-only
  unknown,         // a status the client does not know: header, invitations and memberships only
};

OrgPanelState orgPanelStateOf(const OrgView& view);
bool showsApplication(OrgPanelState state);
bool showsAdministration(OrgPanelState state);
bool isReadOnly(OrgPanelState state);
bool isReadOnly(const OrgView& view);

// "پنل سازمانی" without an organisation or after a rejection, else its name.
std::string orgHeaderTitle(const OrgView& view);
std::string pendingText(const OrgInfo& org);
std::string rejectedText(const OrgInfo& org);
std::string suspendedText(const OrgInfo& org);

// A resumed page reloads when more than this has passed since the last load.
inline constexpr std::chrono::seconds kOrgResumeReloadAfter{20};
bool reloadsOnResume(DateTime lastLoad, DateTime now);
// lastLoad before the first successful load: 1 January 2000, 00:00 local time.
DateTime orgNeverLoaded();

// ---- Application form

enum class OrgKeyboard { text, number, phone, email, url, multiline };

struct OrgFormField {
  const char* key;
  const char* label;
  OrgKeyboard keyboard;
  bool required;
  int maxLength;
  bool leftToRight;
};

// The ten single-line rows, in form order.
const std::vector<OrgFormField>& applyFormFields();
inline constexpr const char* kUsageKey = "usage";
inline constexpr int kUsageMinLength = 20;    // UTF-16 code units, after trimming
inline constexpr int kUsageMaxLength = 1500;

// The texts the form starts with: org.form's value for each key (its text
// form; absent or null: empty), the ten rows then "usage".
OrgFormTexts initialApplyForm(const OrgView& view);
// The key that gives the form a fresh state: the organisation's appliedAt as received.
std::optional<std::string> applyFormKey(const OrgView& view);
// The error of the first required field that is blank (in table order), or of
// a short usage; otherwise the trimmed texts to send.
std::variant<std::string, OrgFormTexts> validateApplyForm(const OrgFormTexts& texts);
std::size_t utf16Length(const std::string& text);

// minWallet - wallet; the form can be sent when it is below 1.
std::int64_t applyShortfall(const OrgView& view);
bool canSubmitApplication(const OrgView& view, bool busy);
// The requirement bar: current / required in 0..1, at least 0.03 when current is above 0.
double walletRequirementProgress(std::int64_t current, std::int64_t required);

// ---- Invitations and memberships

// The memberships of other organisations (isOwner false).
std::vector<OrgMembership> visibleMemberships(const OrgView& view);
std::string membershipSeatsLine(const OrgMembership& membership);
std::string membershipNoteLine(const OrgMembership& membership);

// ---- Accounts and seats

struct OrgPill {
  std::string text;
  Tone tone;
  bool operator==(const OrgPill&) const = default;
};

inline constexpr std::int64_t kNearEndDays = 5;

OrgPill accountPill(const OrgAccount& account);
std::string accountStatusLine(const OrgAccount& account);  // "expired": the notice text
bool hasSeatsBlock(const OrgAccount& account);              // "active" or "expired"
bool hasAccountOptions(const OrgAccount& account, bool readOnly);
double seatsFraction(const OrgAccount& account);            // used / seats in 0..1; 0 when seats is 0
bool isFull(const OrgAccount& account);                     // used >= seats
std::string addSeatLabel(const OrgAccount& account);
bool addSeatEnabled(const OrgAccount& account, bool readOnly, bool busy);
bool hasAddSeatButton(const OrgAccount& account);           // "active" only
bool hasRenewButton(const OrgAccount& account);             // renewPrice present, "active" or "expired"
bool renewEnabled(bool readOnly, bool busy);
bool hasEnterButton(const OrgAccount& account, bool readOnly);  // openSub present, seats block, not read-only

OrgPill seatPill(const OrgSeat& seat);
bool hasSeatOptions(const OrgAccount& account, const OrgSeat& seat, bool readOnly);

// The members an account card is given: active and not the owner.
std::vector<OrgMember> seatableMembers(const OrgView& view);
// Of those, the ones without any seat on the account (whatever its status).
std::vector<OrgMember> addSeatCandidates(const OrgAccount& account, const std::vector<OrgMember>& members);
std::string candidateSubtitle(const OrgMember& member);

enum class OrgOption { rename, autoRenewOn, autoRenewOff, cancelRequest, extend, revoke, restore };
struct OrgOptionItem {
  OrgOption option;
  std::string label;
};
std::vector<OrgOptionItem> accountOptions(const OrgAccount& account);
std::vector<OrgOptionItem> seatOptions(const OrgAccount& account, const OrgSeat& seat);

// The four tiles.
struct OrgStats {
  bool walletShort = false;  // wallet < nextBill
  std::string wallet;
  std::string nextBill;
  std::string nextBillCaption;
  std::string activeAccounts;
  std::string activeMembers;
  std::optional<std::string> membersCaption;  // pending invitations, when any
};
OrgStats orgStats(const OrgView& view);

}  // namespace talvero
