/*
 * Checks the rules behind the organisation page as plain functions, without a view model or a
 * panel. Records are parsed from short JSON texts or taken from the sample view, handed to a rule,
 * and the resulting text, tone, flag or list is compared. Limits are tested on both sides, such as
 * five and six days or 20 and 21 seconds. Where a text may hold zero-width non-joiners,
 * withoutZwnj removes them before the comparison.
 */
#include <gtest/gtest.h>

#include "app/core/format/persian_format.h"
#include "app/org/panel/org_rules.h"
#include "tests/app/org/org_fixture.h"

namespace talvero::orgtest {
namespace {

using nlohmann::json;

// Goes through the real reader, so fields left out of a test's JSON get the same defaults as in a
// panel answer.
OrgAccount account(const char* text) { return parseOrgAccount(json::parse(text)); }
OrgSeat seatOf(const char* text) { return parseOrgSeat(json::parse(text)); }

// A rejected organisation gets the application form back under the general title, and a suspended
// one keeps its administration but read-only. An unfamiliar status such as "archived" shows
// neither part, only the name.
TEST(OrgRules, PageStateByOrganisationStatus) {
  struct Case {
    const char* org;
    OrgPanelState state;
    bool application;
    bool admin;
    bool readOnly;
    const char* title;
  };
  const Case cases[] = {
      {"null", OrgPanelState::noOrganisation, true, false, false, "پنل سازمانی"},
      {R"({"name": "آریا", "status": "pending"})", OrgPanelState::pending, false, false, false, "آریا"},
      {R"({"name": "آریا", "status": "rejected"})", OrgPanelState::rejected, true, false, false, "پنل سازمانی"},
      {R"({"name": "آریا", "status": "approved"})", OrgPanelState::approved, false, true, false, "آریا"},
      {R"({"name": "آریا", "status": "suspended"})", OrgPanelState::suspended, false, true, true, "آریا"},
      {R"({"name": "آریا", "status": "archived"})", OrgPanelState::unknown, false, false, false, "آریا"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.org);
    // The text is spliced in without quotes, so "null" becomes a JSON null and stands for having
    // no organisation.
    const OrgView view = parseOrgView(json::parse(std::string(R"({"org": )") + c.org + "}"));
    const OrgPanelState state = orgPanelStateOf(view);
    EXPECT_EQ(state, c.state);
    EXPECT_EQ(showsApplication(state), c.application);
    EXPECT_EQ(showsAdministration(state), c.admin);
    EXPECT_EQ(isReadOnly(view), c.readOnly);
    EXPECT_EQ(orgHeaderTitle(view), c.title);
  }
}

TEST(OrgRules, NoticesKeepTheirLeadingSpaceWithoutAReason) {
  const OrgInfo none = parseOrgInfo(json::parse(R"({"name": "آریا"})"));
  // The reason stands before the fixed text with a space between them; without a reason that space
  // remains.
  EXPECT_EQ(withoutZwnj(suspendedText(none)).substr(0, 1), " ");
  EXPECT_EQ(withoutZwnj(rejectedText(parseOrgInfo(json::parse(R"({"reason": "ناقص."})")))),
            "ناقص. لطفاً اطلاعات را اصلاح و درخواست را دوباره ثبت کنید.");
  EXPECT_EQ(withoutZwnj(pendingText(none)),
            "درخواست «آریا» ثبت شد. نتیجهٔ بررسی در همین صفحه و از طریق پیامک به شما اعلام میشود.");
  // 20 March 2024 is the first day of the Persian year 1403. Without appliedAt, as above, the date
  // part is left out.
  EXPECT_EQ(withoutZwnj(pendingText(parseOrgInfo(json::parse(R"({"name": "آریا", "appliedAt": "2024-03-20T12:00:00+03:30"})")))),
            "درخواست «آریا» در ۱ فروردین ۱۴۰۳ ثبت شد. نتیجهٔ بررسی در همین صفحه و از طریق پیامک به شما اعلام میشود.");
}

TEST(OrgRules, ResumeReloadsOnlyAfterMoreThanTwentySeconds) {
  const DateTime last = nowDateTime();
  EXPECT_FALSE(reloadsOnResume(last, last + std::chrono::seconds(20)));
  EXPECT_TRUE(reloadsOnResume(last, last + std::chrono::seconds(21)));
  // The never-loaded time lies far enough back that the ordinary comparison reloads, with no
  // special case needed.
  EXPECT_TRUE(reloadsOnResume(orgNeverLoaded(), last));
}

TEST(OrgRules, ApplicationFormPrefillsAndValidates) {
  const OrgView rejected = parseOrgView(json::parse(
      R"({"org": {"status": "rejected", "appliedAt": "2026-01-01", "form": {"name": "آریا", "headcount": 12, "city": null}}})"));
  const OrgFormTexts initial = initialApplyForm(rejected);
  // The tests below rely on the positions: 3 is the city, 7 the headcount, 8 the optional e-mail,
  // and usage comes last.
  ASSERT_EQ(initial.size(), 11u);
  EXPECT_EQ(initial[0], (std::pair<std::string, std::string>{"name", "آریا"}));
  EXPECT_EQ(initial[3].second, "");  // city null
  // The headcount arrives as the number 12 and has to become text for its input.
  EXPECT_EQ(initial[7].second, "12");
  EXPECT_EQ(initial[10].first, "usage");
  // The key is the time of application, so a later application gets a different one. Without an
  // organisation there is none.
  EXPECT_EQ(applyFormKey(rejected), "2026-01-01");
  EXPECT_EQ(applyFormKey(OrgView{}), std::nullopt);

  // Required fields get a padded " x ", which lets one form check both that they count as filled
  // and that they are trimmed.
  auto filled = [](std::string usage) {
    OrgFormTexts texts;
    for (const auto& field : applyFormFields()) texts.emplace_back(field.key, field.required ? " x " : "");
    texts.emplace_back("usage", std::move(usage));
    return texts;
  };
  // Nineteen letters and four spaces make 23 characters, so this would pass the limit of 20 if the
  // outer spaces were counted.
  const std::string nineteen = "  " + std::string(19, 'a') + "  ";
  auto error = [](const auto& result) { return withoutZwnj(std::get<std::string>(result)); };
  EXPECT_EQ(error(validateApplyForm(filled(nineteen))), "لطفاً کاربرد موردنظر سازمان را کاملتر شرح دهید.");
  const std::string persian20 = " " + [] { std::string s; for (int i = 0; i < 20; ++i) s += "ب"; return s; }() + " ";
  auto ok = validateApplyForm(filled(persian20));
  ASSERT_TRUE(std::holds_alternative<OrgFormTexts>(ok));
  EXPECT_EQ(std::get<OrgFormTexts>(ok)[0].second, "x");
  EXPECT_EQ(std::get<OrgFormTexts>(ok)[8].second, "");  // empty optional e-mail is sent empty

  // The usage is too short here as well, so the message about the headcount shows that missing
  // fields are reported first.
  OrgFormTexts noHeadcount = filled(nineteen);
  noHeadcount[7].second = "   ";
  EXPECT_EQ(error(validateApplyForm(noHeadcount)), "لطفاً «تعداد کاربران» را وارد کنید.");
}

TEST(OrgRules, WalletRequirement) {
  OrgView view;
  view.minWallet = 1000000;
  view.wallet = 1000000;
  // A wallet equal to the minimum is enough. True as the second argument blocks the submission
  // regardless of the wallet.
  EXPECT_TRUE(canSubmitApplication(view, false));
  EXPECT_FALSE(canSubmitApplication(view, true));
  view.wallet = 999999;
  EXPECT_EQ(applyShortfall(view), 1);
  EXPECT_FALSE(canSubmitApplication(view, false));
  // One millionth is lifted to a floor of 0.03, while an empty wallet stays at 0.
  EXPECT_DOUBLE_EQ(walletRequirementProgress(1, 1000000), 0.03);
  EXPECT_DOUBLE_EQ(walletRequirementProgress(0, 1000000), 0.0);
  // A minimum of 0 must not lead to a division; the result is the floor again.
  EXPECT_DOUBLE_EQ(walletRequirementProgress(5, 0), 0.03);
  EXPECT_DOUBLE_EQ(walletRequirementProgress(2000000, 1000000), 1.0);
}

TEST(OrgRules, MembershipLines) {
  const OrgView v = sampleView();
  const auto memberships = visibleMemberships(v);
  ASSERT_EQ(memberships.size(), 1u);
  EXPECT_EQ(membershipSeatsLine(memberships[0]), "دستیار: متوقف تا زمان تمدید سازمان");  // no date when paused
  EXPECT_EQ(withoutZwnj(membershipNoteLine(memberships[0])),
            "مدیر سازمان گفتوگوهای شما روی اکانت سازمان را میبیند. بخشهای غیرفعال: تصویر.");
  EXPECT_EQ(withoutZwnj(membershipSeatsLine(OrgMembership{})), "هنوز دسترسی به اکانتی برای شما تعریف نشده است");
}

// Only an active account turns to the warning, from five days down; an expired one with one day
// left keeps its own pill. A status without a text of its own is shown as it came.
TEST(OrgRules, AccountPillNearTheEnd) {
  struct Case {
    const char* account;
    std::string text;
    Tone tone;
  };
  const Case cases[] = {
      {R"({"status": "active"})", "فعال", Tone::success},
      {R"({"status": "active", "daysLeft": 5})", formatDays(5) + " مانده", Tone::warning},
      {R"({"status": "active", "daysLeft": 6})", "فعال", Tone::success},
      {R"({"status": "requested"})", "در حال آمادهسازی", Tone::info},
      {R"({"status": "expired", "daysLeft": 1})", "پایانیافته", Tone::danger},
      {R"({"status": "rejected"})", "رد شد؛ مبلغ برگشت", Tone::danger},
      {R"({"status": "frozen"})", "frozen", Tone::neutral},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.account);
    OrgPill pill = accountPill(account(c.account));
    EXPECT_EQ(withoutZwnj(pill.text), withoutZwnj(c.text));
    EXPECT_EQ(pill.tone, c.tone);
  }
}

TEST(OrgRules, SeatPillToneAtFiveAndSixDays) {
  EXPECT_EQ(seatPill(seatOf(R"({"status": "active", "daysLeft": 5})")).tone, Tone::warning);
  // Unlike the account's pill, a seat's shows its days above the limit too, with the renewal mark
  // after them.
  EXPECT_EQ(seatPill(seatOf(R"({"status": "active", "daysLeft": 6, "autoRenew": true})")),
            (OrgPill{formatDays(6) + " · خودکار", Tone::success}));
  // Paused is a warning whatever the days, here nine, which are shown as kept.
  EXPECT_EQ(seatPill(seatOf(R"({"status": "paused", "daysLeft": 9})")),
            (OrgPill{"متوقف · " + formatDays(9) + " محفوظ", Tone::warning}));
  // An unreadable end date must not throw; the pill then has just the status text.
  EXPECT_EQ(seatPill(seatOf(R"({"status": "revoked", "endAt": "bad"})")), (OrgPill{"قطع", Tone::danger}));
}

TEST(OrgRules, SeatsRenewAndReadOnlyRules) {
  const OrgAccount empty = account(R"({"status": "active", "seats": 0, "used": 0, "renewPrice": null})");
  // Zero of zero seats gives 0 instead of a division by zero, yet the account counts as full
  // because nothing is free.
  EXPECT_DOUBLE_EQ(seatsFraction(empty), 0.0);
  EXPECT_TRUE(isFull(empty));
  EXPECT_EQ(addSeatLabel(empty), "ظرفیت پر است");
  EXPECT_FALSE(addSeatEnabled(empty, false, false));
  EXPECT_FALSE(hasRenewButton(empty));  // renewPrice null

  const OrgAccount free = account(R"({"status": "expired", "seats": 4, "used": 9, "renewPrice": 0})");
  EXPECT_TRUE(hasRenewButton(free));  // renewPrice 0 still renews
  // 9 used of 4 seats would be 2.25, so the fraction is capped at 1.
  EXPECT_DOUBLE_EQ(seatsFraction(free), 1.0);
  EXPECT_FALSE(hasAddSeatButton(free));
  EXPECT_FALSE(hasAccountOptions(free, false));

  const OrgAccount open = account(R"({"status": "active", "seats": 4, "used": 1, "openSub": "s"})");
  EXPECT_TRUE(addSeatEnabled(open, false, false));
  EXPECT_FALSE(addSeatEnabled(open, true, false));
  EXPECT_FALSE(addSeatEnabled(open, false, true));
  EXPECT_FALSE(renewEnabled(true, false));
  EXPECT_TRUE(hasEnterButton(open, false));
  EXPECT_FALSE(hasEnterButton(open, true));
  // Without openSub there is nothing to enter, even on an active account.
  EXPECT_FALSE(hasEnterButton(account(R"({"status": "active"})"), false));
  EXPECT_TRUE(hasAccountOptions(open, false));
  EXPECT_FALSE(hasAccountOptions(open, true));
  // A requested account has no renew button although it carries a price.
  EXPECT_FALSE(hasRenewButton(account(R"({"status": "requested", "renewPrice": 10})")));

  const OrgView v = sampleView();
  const OrgAccount& active = v.accounts[0];
  EXPECT_TRUE(hasSeatOptions(active, active.members[1], false));  // revoked on an active account
  // The same seat loses its options under the second account, so the account decides along with
  // the seat.
  EXPECT_FALSE(hasSeatOptions(v.accounts[1], active.members[1], false));
  EXPECT_FALSE(hasSeatOptions(active, active.members[0], true));
  EXPECT_EQ(seatOptions(active, active.members[1]).at(0).option, OrgOption::restore);
  EXPECT_EQ(seatOptions(active, active.members[0]).size(), 3u);
  EXPECT_EQ(accountOptions(v.accounts[2]).back().option, OrgOption::cancelRequest);
  EXPECT_EQ(accountOptions(active)[1].option, OrgOption::autoRenewOff);
}

TEST(OrgRules, AddSeatCandidatesSkipOwnerInvitedAndAnySeat) {
  const OrgView v = sampleView();
  const auto members = seatableMembers(v);
  ASSERT_EQ(members.size(), 2u);  // m-2, m-3: active, not the owner
  // m-2 holds an active seat and m-3 a revoked one on the first account: nobody is left.
  EXPECT_TRUE(addSeatCandidates(v.accounts[0], members).empty());
  // Neither member holds a seat on the second account, so both are offered. On the first, even a
  // revoked seat rules a member out; such a seat comes back through its own restore option.
  EXPECT_EQ(addSeatCandidates(v.accounts[1], members).size(), 2u);
  EXPECT_EQ(candidateSubtitle(members[0]), "دسترسی: فروش");
  // The revoked seat of m-3 does not count as access here, although it blocks a new one.
  EXPECT_EQ(candidateSubtitle(members[1]), "بدون دسترسی");
}

TEST(OrgRules, StatTiles) {
  OrgStats stats = orgStats(sampleView());
  EXPECT_FALSE(stats.walletShort);
  EXPECT_EQ(stats.activeAccounts, "۱");
  // The owner is counted here, unlike in seatableMembers, which finds two in the same sample.
  EXPECT_EQ(stats.activeMembers, "۳");
  EXPECT_EQ(stats.membersCaption, "۱ دعوت در انتظار");
  OrgView poor = sampleView();
  // The sample's wallet of 3000000 covers the next bill, and 2699999 does not.
  poor.wallet = 2699999;
  stats = orgStats(poor);
  EXPECT_TRUE(stats.walletShort);
  EXPECT_EQ(stats.nextBillCaption, "موجودی کافی نیست");
}

}  // namespace
}  // namespace talvero::orgtest
