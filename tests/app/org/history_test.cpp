/*
 * Checks how the history view model turns search text, chosen member and cursor into requests, and
 * what it keeps of the answers. Scripted panel answers feed history_, paging_ shows the resulting
 * state, and rawQuery shows what was sent. A fresh load replaces query and list, while a "more"
 * load appends to the list from the cursor. The last test needs no panel and checks which paths of
 * a chat may be opened.
 */
#include <gtest/gtest.h>

#include "app/org/history/history_view_model.h"
#include "tests/app/org/org_fixture.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel.h"

namespace talvero::orgtest {
namespace {

using testsupport::Answer;

class OrgHistoryTest : public OrgFixture {
 protected:
  std::string rawQuery(std::size_t i) { return panel_.requestsTo("/api/app/org/history").at(i).rawQuery; }
  // A load with `text` in the search field; true when its answer landed.
  bool load(bool more, std::string text) {
    history_.setSearchText(std::move(text));
    runUntilComplete(history_.load(more));
    return !history_.loading() && !history_.error();
  }
  std::vector<std::string> snacks_;
  // Keep this order: the callback fills snacks_, declared before it, and paging_ refers into
  // history_, so it must come after.
  OrgChatHistoryViewModel history_{repository_, {[this](const std::string& text) { snacks_.push_back(text); }, {}}};
  const OrgHistoryPaging& paging_ = history_.paging();
};

TEST_F(OrgHistoryTest, MoreKeepsTheQueryOfTheLastFreshLoad) {
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "a"}, 3], "next": "c 1&x=y",
      "members": [{"id": "m-1", "name": "مریم", "chats": 2}, {"id": "", "name": "حذف‌شده", "chats": 9}]})", "application/json"));
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "b"}], "next": null})", "application/json"));
  history_.setSearchText("  گزارش & فروش ");
  // Starts a fresh load with the field's text, trimmed at both ends.
  runUntilComplete(history_.toggleMember("m/1"));
  EXPECT_TRUE(!history_.loading() && !history_.error());
  EXPECT_EQ(paging_.query(), "گزارش & فروش");
  // The second entry, 3, is not an object and is dropped.
  ASSERT_EQ(paging_.chats().size(), 1u);
  EXPECT_TRUE(paging_.hasMore());
  EXPECT_EQ(paging_.members()[0].id, "");  // most chats first
  // The member with the empty id stays in the list but gets no chip.
  EXPECT_EQ(chipMembers(paging_.members()).size(), 1u);
  EXPECT_EQ(chipLabel(paging_.members()[1]), "مریم · ۲");

  // New text in the field; "more" still asks for the old query after the cursor.
  EXPECT_TRUE(load(true, "چیز دیگر"));
  EXPECT_EQ(paging_.chats().size(), 2u);
  EXPECT_FALSE(paging_.hasMore());
  // Values are escaped one by one: the slash of m/1 becomes %2F, a space %20 and the typed & %26,
  // so none of them can split the query.
  EXPECT_EQ(rawQuery(0), "memberId=m%2F1&q=%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4%20%26%20%D9%81%D8%B1%D9%88%D8%B4");
  EXPECT_EQ(rawQuery(1), rawQuery(0) + "&after=c%201%26x%3Dy");

  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({})", "application/json"));
  history_.setSearchText("");
  runUntilComplete(history_.toggleMember("m/1"));  // deselect: all members, with the field's text
  // Without member and text the query string is empty. The answer {} counts as an empty list, not
  // as an error.
  EXPECT_EQ(rawQuery(2), "");
  EXPECT_TRUE(paging_.chats().empty());
}

TEST_F(OrgHistoryTest, FailuresAndStaleAnswers) {
  panel_.onApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "a"}], "next": "2"})", "application/json"));
  load(false, "");
  panel_.queueApi("GET", "/org/history", Answer::json(500, {{"error", "خطای سرور"}}));
  // A failed "more" is told in a snack only. error() stays unset, so the chats already loaded
  // remain usable and the kept cursor allows another try.
  load(true, "");
  EXPECT_EQ(snacks_, std::vector<std::string>{"خطای سرور"});
  EXPECT_FALSE(history_.error());
  EXPECT_EQ(paging_.chats().size(), 1u);  // the list and the cursor stay
  EXPECT_EQ(paging_.next(), "2");

  // The cursor may be text or null; the number 5 makes the answer unreadable, and a fresh load
  // reports that through error().
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"next": 5})", "application/json"));
  load(false, "");
  EXPECT_EQ(history_.error(), "تاریخچه خوانده نشد");

  // Two quick loads: only the second answer counts, even when the first
  // answers first.
  panel_.queueApi("GET", "/org/history", Answer::raw(200, R"({"chats": [{"title": "old"}]})", "application/json"));
  panel_.queueApi("GET", "/org/history",
                  Answer::raw(200, R"({"chats": [{"title": "new"}]})", "application/json").after(std::chrono::milliseconds(200)));
  bool firstDone = false;
  // The references are parameters, not captures: the temporary lambda is gone after this
  // statement, and the suspended coroutine would be left with dangling captures.
  spawn([](OrgChatHistoryViewModel& history, bool& done) -> Task<void> {
    co_await history.load(false);
    done = true;
  }(history_, firstDone));
  history_.setSearchText("b");
  spawn(history_.load(false));
  ASSERT_TRUE(testsupport::waitFor([&] { return firstDone; }));
  // The outdated answer has landed but must not end the loading state, which now belongs to the
  // second load.
  EXPECT_TRUE(history_.loading());
  EXPECT_FALSE(history_.error());
  ASSERT_TRUE(testsupport::waitFor([&] { return !history_.loading(); }));
  EXPECT_EQ(paging_.chats().at(0).title, "new");
  EXPECT_EQ(paging_.query(), "b");
}

TEST(OrgChatTarget, OnlyAConversationPathIsPassedOn) {
  const std::string good = "/c/0123abcd-0000-4000-8000-ABCDEF012345";
  struct Case {
    std::optional<std::string> openSub;
    std::string path;
    std::optional<OrgChatTarget> target;
  };
  // A path passes only as /c/ plus a hyphenated hex id, in either letter case. Any other becomes
  // "/" with openSub kept, and without openSub there is no target even for a good path.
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
