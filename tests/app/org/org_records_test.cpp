/*
 * Pins down which JSON from the panel is read leniently and which is refused with TypeError. The
 * sample view is checked field by field, then a table of small bodies shows where a wrong type is
 * dropped and where it throws. Last, OrgRepository runs against the fake panel, whose answer has
 * to be set before each call, to show that a POST answer without a readable view is refused too.
 */
#include <gtest/gtest.h>

#include "app/core/records/type_error.h"
#include "app/org/panel/org_records.h"
#include "tests/app/org/org_fixture.h"

namespace talvero::orgtest {
namespace {

using nlohmann::json;
using testsupport::Answer;

TEST(OrgRecords, TheSampleReadsWithEveryRule) {
  const OrgView v = sampleView();
  EXPECT_TRUE(v.enabled);
  EXPECT_EQ(v.wallet, 3000000);
  ASSERT_TRUE(v.org);
  EXPECT_EQ(v.org->form["headcount"], 12);
  EXPECT_EQ(v.org->appliedAtText, "2026-11-01T09:00:00Z");
  ASSERT_EQ(v.features.size(), 1u);  // the number in the list is skipped
  // This is 2^53 + 1, which a double would round to 9007199254740992, so prices have to stay
  // integers all the way.
  EXPECT_EQ(v.plans[0].price, 9007199254740993);
  const OrgAccount& a = v.accounts[0];
  EXPECT_EQ(a.paidUntil, "2026-12-21T10:00:00.000Z");
  EXPECT_EQ(a.members[0].endAt, "2026-12-30T08:00:00+03:30");
  EXPECT_EQ(v.accounts[1].renewPrice, 0);
  // A price of 0 and no price are kept apart, because the renew button depends on the difference.
  EXPECT_EQ(v.accounts[2].renewPrice, std::nullopt);
  EXPECT_FALSE(v.accounts[1].daysLeft);
  EXPECT_EQ(memberDisplayName(v.members[0]), "مدیر");
  EXPECT_EQ(memberDisplayName(v.members[2]), "09121110002");  // empty name
  EXPECT_EQ(memberDisplayName(v.members[3]), "09121110003");  // null name
  EXPECT_EQ(v.members[1].denied, std::vector<std::string>{"images"});
  EXPECT_EQ(v.memberships[0].seats[0].status, "paused");
}

// Stray entries in a list of objects are skipped, but a known field of the wrong type throws: the
// wallet "100" is not turned into a number. The flag isOwner is milder, and the text "true" reads
// as false.
TEST(OrgRecords, ShapesTable) {
  struct Case {
    const char* body;
    bool fails;
  };
  const Case cases[] = {
      {R"({})", false},
      {R"({"org": [1], "form": 3})", false},                         // an org that is not an object: none
      {R"({"org": "x"})", false},
      {R"({"org": {"form": null, "reason": null}})", false},
      {R"({"org": {"form": []}})", true},                           // a form that is not an object
      {R"({"org": {"reason": 5}})", true},                          // optional text must be a string
      {R"({"wallet": "100"})", true},
      {R"({"features": {"key": "x"}})", true},
      {R"({"accounts": [{"renewPrice": "10"}]})", true},
      {R"({"accounts": [{"members": [1, {"id": "s"}]}]})", false},
      {R"({"members": [{"accounts": [1, null, "a"], "isOwner": "true"}]})", false},
      {R"({"members": [{"denied": "images"}]})", true},
      {R"([])", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    if (c.fails) {
      EXPECT_THROW(parseOrgView(json::parse(c.body)), TypeError);
    } else {
      EXPECT_NO_THROW(parseOrgView(json::parse(c.body)));
    }
  }
  const OrgView odd = parseOrgView(json::parse(R"({"org": {"form": null}, "members": [{"accounts": [1, null, "a"], "isOwner": "true"}]})"));
  EXPECT_TRUE(odd.org->form.empty());
  // Entries of this list are turned into text rather than skipped, so 1 becomes "1" and null
  // becomes an empty string.
  EXPECT_EQ(odd.members[0].accounts, (std::vector<std::string>{"1", "", "a"}));
  EXPECT_FALSE(odd.members[0].isOwner);
  EXPECT_FALSE(parseOrgView(json::parse(R"({"org": [1]})")).org);
}

class OrgRepositoryTest : public OrgFixture {};

TEST_F(OrgRepositoryTest, FetchOrgAndThePostsAnswerShape) {
  panel_.onApi("GET", "/org", Answer::raw(200, kSampleView, "application/json"));
  EXPECT_EQ(runUntilComplete(repository_.fetchOrg()).accounts.size(), 3u);
  EXPECT_EQ(panel_.requestsTo("/api/app/org").at(0).rawQuery, "");

  // An empty view is enough, since its fields may all be absent, and a null invite reads as none.
  panel_.onApi("POST", "/org", Answer::raw(200, R"({"view": {}, "invite": null})", "application/json"));
  auto answer = runUntilComplete(repository_.postOrgAction(JsonBody{{"action", "leave"}}));
  EXPECT_FALSE(answer.invite);
  // All three come with status 200, so it is the reading that fails: no view, a view that is not
  // an object, and a body that is not one.
  for (const char* bad : {R"({"ok": true})", R"({"view": "x"})", R"("done")"}) {
    SCOPED_TRACE(bad);
    panel_.onApi("POST", "/org", Answer::raw(200, bad, "application/json"));
    EXPECT_THROW(runUntilComplete(repository_.postOrgAction(JsonBody{{"action", "leave"}})), TypeError);
  }
}

}  // namespace
}  // namespace talvero::orgtest
