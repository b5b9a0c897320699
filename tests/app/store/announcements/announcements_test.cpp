#include <gtest/gtest.h>

#include "app/core/records/type_error.h"
#include "app/store/announcements/announcement_look.h"
#include "app/store/announcements/announcements_repository.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/main_loop.h"

namespace talvero {
namespace {

using std::chrono::milliseconds;
using testsupport::Answer;
using testsupport::waitFor;

class AnnouncementsTest : public apitest::PanelFixture {
 protected:
  AnnouncementsTest() : client_(config()), repository_(client_) {}

  ApiClient client_;
  AnnouncementsRepository repository_;
};

TEST_F(AnnouncementsTest, FeedKeepsThePanelsOrderWithADefaultForEveryMissingKey) {
  panel_.onApi("GET", "/announcements", Answer::raw(200, R"({
    "unread": 2.9,
    "items": [
      {"id": "a-1", "title": "قطعی", "body": "متن", "kind": "critical", "publishedAt": "2024-03-20T05:35:00Z", "unread": true},
      {"id": 7, "title": "عدد", "kind": "promo", "unread": "true"},
      {"title": null, "publishedAt": "yesterday", "unread": false},
      {"id": "a-4", "kind": "warning", "publishedAt": "2024-03-20T12:00:00+03:30", "unread": true}
    ]})", "application/json"));
  AnnouncementFeed feed = runUntilComplete(repository_.fetchAnnouncements());
  EXPECT_EQ(feed.unread, 2);
  ASSERT_EQ(feed.items.size(), 4u);
  const auto& first = feed.items[0];
  EXPECT_EQ(first.id, "a-1");
  EXPECT_EQ(first.body, "متن");
  EXPECT_TRUE(first.unread);
  EXPECT_EQ(announcementDateText(first), "۱ فروردین ۱۴۰۳، ۰۹:۰۵");
  EXPECT_EQ(feed.items[1].id, "7");  // a numeric id as text
  EXPECT_EQ(feed.items[1].kind, "promo");
  EXPECT_EQ(feed.items[1].body, "");
  EXPECT_FALSE(feed.items[1].unread);  // only JSON true is unread
  EXPECT_EQ(announcementDateText(feed.items[1]), std::nullopt);
  EXPECT_EQ(feed.items[2].id, "");
  EXPECT_EQ(feed.items[2].title, "");
  EXPECT_EQ(feed.items[2].kind, "info");
  EXPECT_FALSE(feed.items[2].publishedAt);  // unparsable
  EXPECT_EQ(announcementDateText(feed.items[3]), "۱ فروردین ۱۴۰۳، ۱۲:۰۰");
  EXPECT_EQ(unreadIdsOf(feed), (std::set<std::string>{"a-1", "a-4"}));
  EXPECT_EQ(panel_.requestsTo("/api/app/announcements").at(0).rawQuery, "");
}

TEST_F(AnnouncementsTest, FeedShapesTable) {
  struct Case {
    const char* body;
    bool fails;
    std::size_t items;
  };
  const Case cases[] = {
      {R"({})", false, 0},
      {R"({"items": null, "unread": null})", false, 0},
      {R"({"items": []})", false, 0},
      {R"({"items": [{"id": "x"}, 5]})", true, 0},  // one bad element fails the whole load
      {R"({"items": {"id": "x"}})", true, 0},
      {R"({"items": [], "unread": "3"})", true, 0},
      {R"([{"id": "x"}])", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    panel_.onApi("GET", "/announcements", Answer::raw(200, c.body, "application/json"));
    if (c.fails) {
      EXPECT_THROW(runUntilComplete(repository_.fetchAnnouncements()), TypeError);
    } else {
      EXPECT_EQ(runUntilComplete(repository_.fetchAnnouncements()).items.size(), c.items);
    }
  }
  panel_.onApi("GET", "/announcements", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  auto error = apitest::errorOf(repository_.fetchAnnouncements());
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "سرور در دسترس نیست");
}

TEST_F(AnnouncementsTest, MarkReadPostsWithoutABody) {
  struct Case {
    const char* body;
    std::optional<std::int64_t> marked;  // nullopt: TypeError
  };
  const Case cases[] = {{R"({"marked": 3})", 3}, {R"({})", 0}, {R"({"marked": 2.5})", 2}, {R"([1])", std::nullopt}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    panel_.onApi("POST", "/announcements/read", Answer::raw(200, c.body, "application/json"));
    if (c.marked) {
      EXPECT_EQ(runUntilComplete(repository_.postAnnouncementsRead()), *c.marked);
    } else {
      EXPECT_THROW(runUntilComplete(repository_.postAnnouncementsRead()), TypeError);
    }
  }
  auto request = panel_.requestsTo("/api/app/announcements/read").at(0);
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.body, "");
}

TEST_F(AnnouncementsTest, TheDemoPanelsFeedReadsAndMarkingReadClearsIt) {
  testsupport::DemoPanel demo;
  demo.install(panel_);
  auto login = runUntilComplete(client_.apiPost(
      "/auth/password-login",
      JsonBody{{"phone", testsupport::DemoPanel::kDemoPhone}, {"password", "demo1234"}, {"devicePublicKey", "k"}}));
  runUntilComplete(settings_->saveAccessToken(login["accessToken"].get<std::string>()));

  AnnouncementFeed feed = runUntilComplete(repository_.fetchAnnouncements());
  EXPECT_EQ(feed.unread, 3);
  ASSERT_EQ(feed.items.size(), 5u);
  EXPECT_EQ(feed.items[2].id, "99");
  EXPECT_EQ(announcementKindOf(feed.items[3].kind), AnnouncementKind::info);
  EXPECT_FALSE(feed.items[3].publishedAt);
  EXPECT_FALSE(feed.items[4].publishedAt);
  EXPECT_EQ(unreadIdsOf(feed).size(), 3u);

  EXPECT_EQ(runUntilComplete(repository_.postAnnouncementsRead()), 3);
  EXPECT_EQ(runUntilComplete(repository_.fetchAnnouncements()).unread, 0);
}

TEST(AnnouncementLook, KindSetsIconAndColours) {
  struct Case {
    const char* kind;
    ColorRole background;
    double backgroundOpacity;
    ColorRole icon;
    ColorRole border;
    double borderOpacity;
  };
  const Case cases[] = {
      {"critical", ColorRole::dangerColor, 0.10, ColorRole::dangerColor, ColorRole::dangerColor, 0.35},
      {"warning", ColorRole::warningColor, 0.10, ColorRole::warningColor, ColorRole::warningColor, 0.30},
      {"info", ColorRole::badgeBackground, 1.0, ColorRole::badgeForeground, ColorRole::border, 1.0},
      {"promo", ColorRole::badgeBackground, 1.0, ColorRole::badgeForeground, ColorRole::border, 1.0},
      {"Critical", ColorRole::badgeBackground, 1.0, ColorRole::badgeForeground, ColorRole::border, 1.0},
  };
  std::set<IconCode> iconsOfKinds;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    auto look = announcementLook(announcementKindOf(c.kind));
    EXPECT_EQ(look.badgeBackground, c.background);
    EXPECT_DOUBLE_EQ(look.badgeBackgroundOpacity, c.backgroundOpacity);
    EXPECT_EQ(look.iconColor, c.icon);
    EXPECT_EQ(look.border, c.border);
    EXPECT_DOUBLE_EQ(look.borderOpacity, c.borderOpacity);
    iconsOfKinds.insert(look.icon);
  }
  EXPECT_EQ(iconsOfKinds.size(), 3u);  // each of the three rows has its own icon
}

class UnreadAnnouncementsTest : public AnnouncementsTest {
 protected:
  // Starts a refresh and waits until the panel has its request.
  void startRefresh(UnreadAnnouncements& unread, bool& done) {
    const std::size_t before = panel_.requestsTo("/api/app/announcements").size();
    spawnWithCallback(unread.refresh(), nullptr, [&done](std::exception_ptr error) {
      EXPECT_FALSE(error);
      done = true;
    });
    ASSERT_TRUE(waitFor([&] { return panel_.requestsTo("/api/app/announcements").size() > before; }));
  }
};

TEST_F(UnreadAnnouncementsTest, ACountFetchedBeforeTheReadNeverBringsTheBadgeBack) {
  UnreadAnnouncements unread(repository_);
  int notified = 0;
  unread.count().addListener([&] { ++notified; });
  panel_.onApi("GET", "/announcements", Answer::json(200, {{"unread", 3}, {"items", nlohmann::json::array()}}));
  runUntilComplete(unread.refresh());
  EXPECT_EQ(unread.count().value(), 3);

  // The shell refreshes; the page marks everything read before that answer lands.
  panel_.queueApi("GET", "/announcements",
                  Answer::json(200, {{"unread", 3}, {"items", nlohmann::json::array()}}).after(milliseconds(300)));
  bool done = false;
  startRefresh(unread, done);
  unread.markRead();
  EXPECT_EQ(unread.count().value(), 0);
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_EQ(unread.count().value(), 0);
  EXPECT_EQ(notified, 2);

  // A refresh started after the read counts again (a new announcement).
  panel_.onApi("GET", "/announcements", Answer::json(200, {{"unread", 1}}));
  runUntilComplete(unread.refresh());
  EXPECT_EQ(unread.count().value(), 1);
}

TEST_F(UnreadAnnouncementsTest, AnOlderAnswerLosesAndFailuresKeepTheCount) {
  UnreadAnnouncements unread(repository_);
  panel_.queueApi("GET", "/announcements", Answer::json(200, {{"unread", 5}}).after(milliseconds(300)));
  panel_.onApi("GET", "/announcements", Answer::json(200, {{"unread", 2}}));
  bool olderDone = false, newerDone = false;
  startRefresh(unread, olderDone);
  startRefresh(unread, newerDone);
  ASSERT_TRUE(waitFor([&] { return olderDone && newerDone; }));
  EXPECT_EQ(unread.count().value(), 2);

  for (const Answer& failure : {Answer::json(401, {{"error", "x"}}), Answer::dropConnection(),
                                Answer::raw(200, R"({"items": 4})", "application/json")}) {
    panel_.onApi("GET", "/announcements", failure);
    runUntilComplete(unread.refresh());
    EXPECT_EQ(unread.count().value(), 2);
  }
}

TEST_F(UnreadAnnouncementsTest, AnAnswerAfterTheShellWentAwayIsDropped) {
  panel_.onApi("GET", "/announcements", Answer::json(200, {{"unread", 4}}).after(milliseconds(200)));
  bool done = false;
  {
    UnreadAnnouncements unread(repository_);
    startRefresh(unread, done);
  }
  EXPECT_TRUE(waitFor([&] { return done; }));
}

}  // namespace
}  // namespace talvero
