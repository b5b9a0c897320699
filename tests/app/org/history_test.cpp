#include <gtest/gtest.h>

#include "app/org/history/history_paging.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero::orgtest {
namespace {

using testsupport::Answer;

class OrgHistoryTest : public OrgFixture {
 protected:
  std::string rawQuery(std::size_t i) { return panel_.requestsTo("/api/app/org/history").at(i).rawQuery; }
  OrgHistoryPaging paging_;
};

TEST_F(OrgHistoryTest, MoreKeepsTheQueryOfTheLastFreshLoad) {
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "a"}, 3], "next": "c 1&x=y",
      "members": [{"id": "m-1", "name": "مریم", "chats": 2}, {"id": "", "name": "حذف‌شده", "chats": 9}]})", "application/json"));
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "b"}], "next": null})", "application/json"));
  paging_.toggleMember("m/1");
  EXPECT_TRUE(runUntilComplete(loadOrgHistory(repository_, paging_, false, "  گزارش & فروش ")));
  EXPECT_EQ(paging_.query(), "گزارش & فروش");
  ASSERT_EQ(paging_.chats().size(), 1u);
  EXPECT_TRUE(paging_.hasMore());
  EXPECT_EQ(paging_.members()[0].id, "");  // most chats first
  EXPECT_EQ(chipMembers(paging_.members()).size(), 1u);
  EXPECT_EQ(chipLabel(paging_.members()[1]), "مریم · ۲");

  // New text in the field; "more" still asks for the old query after the cursor.
  EXPECT_TRUE(runUntilComplete(loadOrgHistory(repository_, paging_, true, "چیز دیگر")));
  EXPECT_EQ(paging_.chats().size(), 2u);
  EXPECT_FALSE(paging_.hasMore());
  EXPECT_EQ(rawQuery(0), "memberId=m%2F1&q=%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4%20%26%20%D9%81%D8%B1%D9%88%D8%B4");
  EXPECT_EQ(rawQuery(1), rawQuery(0) + "&after=c%201%26x%3Dy");

  paging_.toggleMember("m/1");  // deselect: all members, with the field's text
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({})", "application/json"));
  runUntilComplete(loadOrgHistory(repository_, paging_, false, ""));
  EXPECT_EQ(rawQuery(2), "");
  EXPECT_TRUE(paging_.chats().empty());
}

TEST_F(OrgHistoryTest, FailuresAndStaleAnswers) {
  panel_.onApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "a"}], "next": "2"})", "application/json"));
  runUntilComplete(loadOrgHistory(repository_, paging_, false, ""));
  panel_.queueApi("GET", "/org/history", Answer::json(500, {{"error", "خطای سرور"}}));
  runUntilComplete(loadOrgHistory(repository_, paging_, true, ""));
  EXPECT_EQ(paging_.moreFailure(), "خطای سرور");
  EXPECT_FALSE(paging_.error());
  EXPECT_EQ(paging_.chats().size(), 1u);  // the list and the cursor stay
  EXPECT_EQ(paging_.next(), "2");

  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"next": 5})", "application/json"));
  runUntilComplete(loadOrgHistory(repository_, paging_, false, ""));
  EXPECT_EQ(paging_.error(), "تاریخچه خوانده نشد");

  // Two quick loads: only the second answer counts.
  const auto chat = [](const char* title) {
    OrgChatEntry entry;
    entry.title = title;
    return entry;
  };
  const OrgHistoryRequest first = paging_.begin(false, "a");
  const OrgHistoryRequest second = paging_.begin(false, "b");
  EXPECT_FALSE(paging_.applyAnswer(first, OrgChatHistoryResult{{chat("old")}, std::nullopt, {}}));
  EXPECT_TRUE(paging_.loading());
  EXPECT_TRUE(paging_.applyAnswer(second, OrgChatHistoryResult{{chat("new")}, std::nullopt, {}}));
  EXPECT_EQ(paging_.chats().at(0).title, "new");
}

TEST(OrgChatTarget, OnlyAConversationPathIsPassedOn) {
  const std::string good = "/c/0123abcd-0000-4000-8000-ABCDEF012345";
  struct Case {
    std::optional<std::string> openSub;
    std::string path;
    std::optional<OrgChatTarget> target;
  };
  const Case cases[] = {
      {"sub-1", good, OrgChatTarget{"sub-1", good}},
      {"sub-1", "/c/../../settings/0000000000000000000000", OrgChatTarget{"sub-1", "/"}},
      {"sub-1", good + "?x=1", OrgChatTarget{"sub-1", "/"}},
      {"sub-1", "https://evil.example/c/0123abcd-0000-4000-8000-abcdef012345", OrgChatTarget{"sub-1", "/"}},
      {"sub-1", "/c/short", OrgChatTarget{"sub-1", "/"}},
      {std::nullopt, good, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    OrgChatEntry entry;
    entry.openSub = c.openSub;
    entry.path = c.path;
    EXPECT_EQ(orgChatTarget(entry), c.target);
  }
}

}  // namespace
}  // namespace talvero::orgtest
