/*
 * Checks the rules behind the members page: reading a pasted list of phone numbers, turning it
 * into an invitation, and choosing the texts and options of a member row. The functions are called
 * directly, without panel or main loop. Parsing only cuts the text into entries; the limit on
 * their number is applied later, by invitationFrom.
 */
#include <gtest/gtest.h>

#include "app/org/members/members_rules.h"
#include "tests/app/org/org_fixture.h"

namespace talvero::orgtest {
namespace {

using Entries = std::vector<OrgInviteEntry>;

// The name is an optional: plain() leaves it unset, which differs from an empty name.
OrgInviteEntry named(const char* phone, const char* name) { return {phone, std::string(name)}; }
OrgInviteEntry plain(const char* phone) { return {phone, std::nullopt}; }

TEST(ParsePhoneList, PiecesTable) {
  struct Case {
    const char* text;
    Entries entries;
  };
  // Newline, ASCII semicolon and Persian comma separate entries, while an ASCII comma may stand
  // between number and name. Phones keep their spaces, brackets and Persian digits as typed. A
  // piece that does not split into number and name is kept whole as the phone, not dropped, as
  // with "علی"; blank pieces vanish.
  const Case cases[] = {
      {"09123456789 کاربر نمونه", {named("09123456789", "کاربر نمونه")}},
      {"0912 345 6789, Ali", {named("0912 345 6789", "Ali")}},
      {"(021) 8888-1234 دفتر", {named("(021) 8888-1234", "دفتر")}},
      {"۰۹۱۲۳۴۵۶۷۸۹", {plain("۰۹۱۲۳۴۵۶۷۸۹")}},
      // Persian digits are not ASCII digits: the name may start with one.
      {"09123456789 ۱۲۳", {named("09123456789", "۱۲۳")}},
      {"123", {plain("123")}},
      // Lengths count characters: five Persian digits (ten bytes) are not a number.
      {"۱۲۳۴۵ علی", {plain("۱۲۳۴۵ علی")}},
      {"۰۹۱۲۳۴۵۶۷۸۹ علی", {named("۰۹۱۲۳۴۵۶۷۸۹", "علی")}},
      {"09123456789 2nd", {plain("09123456789 2nd")}},  // a name may not start with an ASCII digit
      {"+98 912 345 6789\t,\tمریم", {named("+98 912 345 6789", "مریم")}},
      {"09123456789 ,", {named("09123456789", ",")}},
      {"09121111111\n09122222222;09123333333،09124444444", {plain("09121111111"), plain("09122222222"),
                                                            plain("09123333333"), plain("09124444444")}},
      {"09121111111؛09122222222", {plain("09121111111؛09122222222")}},  // the Arabic semicolon does not split
      {"  \n\n ; ", {}},
      {" 09121111111 \r\n\n  ", {plain("09121111111")}},
      {"علی", {plain("علی")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parsePhoneList(c.text), c.entries);
  }
}

TEST(ParsePhoneList, ABatchHoldsAtMostFiftyNumbers) {
  std::string fifty;
  // Counting from 10 keeps the suffix at two digits: 09120000010 up to 09120000059, all of 11
  // digits.
  for (int i = 0; i < 50; ++i) fifty += "091200000" + std::to_string(10 + i) + "\n";
  auto sent = invitationFrom(fifty);
  ASSERT_TRUE(std::holds_alternative<OrgAction>(sent));
  EXPECT_EQ(std::get<OrgAction>(sent).body["people"].size(), 50u);
  // An entry without a name has no "name" key at all, instead of null or an empty text.
  EXPECT_EQ(std::get<OrgAction>(sent).body["people"][0].dump(), R"({"phone":"09120000010"})");
  // One number too many refuses the whole batch with a message; it is not cut down to fifty.
  auto refused = invitationFrom(fifty + "09129999999");
  ASSERT_TRUE(std::holds_alternative<std::string>(refused));
  EXPECT_EQ(std::get<std::string>(refused), "هر بار حداکثر ۵۰ شماره.");
  // Blank text is a third outcome, neither an action nor an error message.
  EXPECT_TRUE(std::holds_alternative<NoInvite>(invitationFrom(" \n ")));
}

TEST(MemberRows, TitlesPillsAndOptions) {
  const OrgView v = sampleView();
  const OrgMember& owner = v.members[0];
  EXPECT_EQ(memberRowTitle(owner), "مدیر (مدیر)");
  EXPECT_EQ(memberRowSubtitle(v.members[1]), "09121110001 · فروش · ۱ بخش غیرفعال");
  EXPECT_EQ(memberRowTitle(v.members[2]), "09121110002");
  EXPECT_EQ(memberPill(v.members[3]).text, "در انتظار پاسخ");
  EXPECT_EQ(memberPill(v.members[4]), (OrgPill{"ردشده", Tone::danger}));

  // Keeps only the option of each item, in order, so the comparisons below also fix the order of
  // the menu.
  auto options = [&](const OrgMember& m) {
    std::vector<MemberOption> out;
    for (const auto& item : memberOptions(m, v)) out.push_back(item.option);
    return out;
  };
  EXPECT_EQ(options(owner), std::vector<MemberOption>{MemberOption::rename});
  EXPECT_EQ(options(v.members[1]),
            (std::vector<MemberOption>{MemberOption::permissions, MemberOption::rename, MemberOption::remove}));
  // The member with the refused invitation can be invited again, and the remove entry, still last,
  // is then worded as clearing the invitation.
  EXPECT_EQ(options(v.members[4]), (std::vector<MemberOption>{MemberOption::permissions, MemberOption::rename,
                                                              MemberOption::inviteAgain, MemberOption::remove}));
  EXPECT_EQ(withoutZwnj(memberOptions(v.members[4], v).back().label), "پاک کردن دعوت");
  // With no features to permit or deny, the permissions entry disappears and rename moves to the
  // front.
  OrgView noFeatures = v;
  noFeatures.features.clear();
  EXPECT_EQ(memberOptions(v.members[1], noFeatures).front().option, MemberOption::rename);
  EXPECT_EQ(inviteAgainAction(v.members[3]).body.dump(), R"({"action":"invite","people":[{"phone":"09121110003"}]})");
}

}  // namespace
}  // namespace talvero::orgtest
