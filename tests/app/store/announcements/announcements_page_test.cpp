// The announcements page under a display: what only its widgets show.
#include "app/store/announcements/announcements_page.h"

#include <gtest/gtest.h>

#include "app/ui/kit/paint.h"
#include "app/ui/kit/states.h"
#include "app/ui/nav/modal_host.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

using namespace talvero;
using namespace talvero::uitest;
using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;

namespace {

const char* kFeed = R"({"unread": 2, "items": [
  {"id": "a1", "title": "قطعی برنامه‌ریزی‌شده سرورها", "body": "سرورهای آلمان امشب از ساعت ۲ تا ۴ بامداد در دسترس نیستند.",
   "kind": "critical", "publishedAt": "2024-03-20T05:35:00Z", "unread": true},
  {"id": "a2", "title": "تمدید خودکار", "body": "یادتان باشد اشتراک‌ها خودکار تمدید نمی‌شوند.", "kind": "warning",
   "publishedAt": "2024-03-18T09:00:00Z"},
  {"id": "a3", "title": "نسخهٔ تازه", "body": "نسخهٔ تازهٔ برنامه آماده است.", "kind": "promo", "unread": true}]})";

class AnnouncementsPageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    world = std::make_unique<testsupport::PanelWorld>("ui_announcements");
    world->panel.onApi("POST", "/announcements/read", Answer::json(200, {{"marked", 2}}));
    pageWindow = std::make_unique<uitest::PageWindow>(720, 900);
    window = &pageWindow->window();
    host = &pageWindow->host();
  }
  void TearDown() override {
    pageWindow.reset();
    world.reset();
  }
  AnnouncementsPage& open(bool embedded) {
    page = Gtk::make_managed<AnnouncementsPage>(*world->api, [this] { ++reads; });
    pageWindow->show(*page, embedded);
    return *page;
  }
  bool loaded() { return !page->model().loading(); }

  std::unique_ptr<testsupport::PanelWorld> world;
  std::unique_ptr<uitest::PageWindow> pageWindow;
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
  AnnouncementsPage* page = nullptr;
  int reads = 0;
};

}  // namespace

TEST_F(AnnouncementsPageTest, UnreadCardsCarryTheNewMarkAndTheDateInJalali) {
  world->panel.onApi("GET", "/announcements", Answer::raw(200, kFeed, "application/json"));
  open(true);
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  ASSERT_TRUE(waitFor([&] { return reads == 1; }));
  testsupport::runQueued();
  ASSERT_TRUE(waitForFrame(*window));
  EXPECT_FALSE(page->frame().showsAppBar());
  EXPECT_TRUE(findLabel(*page, "اطلاعرسانیهای تالورو؛ همهٔ اطلاعیههای قبلی هم اینجا میمانند"));
  auto cards = page->cards();
  ASSERT_EQ(cards.size(), 3u);
  const bool isNew[] = {true, false, true};
  for (std::size_t i = 0; i < cards.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cards[i]->isNew(), isNew[i]);
    EXPECT_EQ(findLabel(*cards[i], "جدید") != nullptr, isNew[i]);
  }
  EXPECT_TRUE(findLabel(*cards[0], "۱ فروردین ۱۴۰۳، ۰۹:۰۵"));
  EXPECT_TRUE(findLabel(*cards[1], "۲۸ اسفند ۱۴۰۲، ۱۲:۳۰"));
  EXPECT_EQ(findAll<Gtk::Label>(*cards[2]).size(), 3u);  // title, pill, body: no date line
  EXPECT_EQ(cards[2]->look().border, ColorRole::border);  // an unknown kind looks like info

  // The new card's strip runs along its start edge, the right one; the old card has none.
  const PaletteRoles& light = paletteFor(Brightness::light);
  const int midNew = cards[0]->get_allocated_height() / 2;
  const std::string lightShot = screenshot(*window, "announcements_light");
  EXPECT_EQ(pixelAt(lightShot, *cards[0], cards[0]->get_allocated_width() - 2, midNew), light.accentColor);
  EXPECT_NE(pixelAt(lightShot, *cards[0], 1, midNew), light.accentColor);
  EXPECT_NE(pixelAt(lightShot, *cards[1], cards[1]->get_allocated_width() - 2, cards[1]->get_allocated_height() / 2),
            light.accentColor);
  setDark(*window, true);
  testsupport::runQueued();
  const std::string darkShot = screenshot(*window, "announcements_dark");
  EXPECT_EQ(pixelAt(darkShot, *cards[2], cards[2]->get_allocated_width() - 2, cards[2]->get_allocated_height() / 2),
            paletteFor(Brightness::dark).accentColor);
}

TEST_F(AnnouncementsPageTest, PushedWithItsAppBarErrorRetryAndEmpty) {
  world->panel.onApi("GET", "/announcements", Answer::json(500, {{"error", "سرور در دسترس نیست"}}));
  open(false);
  EXPECT_TRUE(page->frame().showsAppBar());
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "اطلاعات دریافت نشد"));
  EXPECT_TRUE(findLabel(*page, "سرور در دسترس نیست"));
  screenshot(*window, "announcements_error_light");

  world->panel.onApi("GET", "/announcements", Answer::raw(200, "{}", "application/json").after(150ms));
  auto* retry = findButton(*page, "تلاش مجدد");
  ASSERT_TRUE(retry);
  click(*retry);
  testsupport::runQueued();
  EXPECT_FALSE(findLabel(*page, "سرور در دسترس نیست"));
  EXPECT_FALSE(findAll<Loader>(*page).empty());
  ASSERT_TRUE(waitFor([&] { return loaded(); }));
  testsupport::runQueued();
  EXPECT_TRUE(findLabel(*page, "فعلاً اطلاعیهای نیست"));
  EXPECT_TRUE(findLabel(*page, "هر خبری که لازم باشد بدانید، همینجا برایتان میآید."));
  EXPECT_EQ(reads, 0);
  setDark(*window, true);
  screenshot(*window, "announcements_empty_dark");

  // Pull to refresh loads again.
  world->panel.onApi("GET", "/announcements", Answer::raw(200, kFeed, "application/json"));
  page->list().refresh();
  ASSERT_TRUE(waitFor([&] { return !page->list().refreshing(); }));
  testsupport::runQueued();
  EXPECT_EQ(page->cards().size(), 3u);
  EXPECT_EQ(world->callsTo("/announcements"), 3u);
}
