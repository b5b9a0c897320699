// The announcements page's logic against the fake panel.
#include "app/store/announcements/announcements_view_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "tests/app/store/store_test_support.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testsupport::Answer;
using testsupport::waitFor;

const char* kFeed = R"({"unread": 2, "items": [
  {"id": "a1", "title": "قطعی", "kind": "critical", "unread": true},
  {"id": "a2", "title": "تخفیف", "kind": "warning", "unread": false},
  {"id": "a3", "title": "نسخه", "unread": true}]})";
const char* kAllRead = R"({"unread": 0, "items": [{"id": "a1"}, {"id": "a2"}, {"id": "a3"}]})";

Answer body(const char* text) { return Answer::raw(200, text, "application/json"); }

struct Page {
  testsupport::PanelWorld world;
  int reads = 0;
  std::function<void()> onRead = [this] { ++reads; };
  std::unique_ptr<AnnouncementsViewModel> vm;
  int notified = 0;
  ScopedListener listening;

  explicit Page(const std::string& name) : world(name) {
    world.panel.onApi("POST", "/announcements/read", Answer::json(200, {{"marked", 2}}));
  }
  // The read runs on after the page: a late onRead finds it gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
  AnnouncementsViewModel& make() {
    vm = std::make_unique<AnnouncementsViewModel>(AnnouncementsRepository(*world.api),
                                                  [this, guard = std::weak_ptr<int>(alive)] {
                                                    if (!guard.expired()) onRead();
                                                  });
    listening = vm->listen([this] { ++notified; });
    return *vm;
  }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const auto& item : vm->items()) out.push_back(item.id);
    return out;
  }
  std::size_t readRequests() const { return world.callsTo("/announcements/read"); }
};

TEST(AnnouncementsViewModel, ListEmptyAndErrorStates) {
  struct Case {
    const char* name;
    Answer answer;
    std::vector<std::string> ids;
    std::optional<std::string> error;  // without U+200C; "*": any text
  };
  const Case cases[] = {
      {"list", body(kFeed), {"a1", "a2", "a3"}, std::nullopt},
      {"no items key", body("{}"), {}, std::nullopt},
      {"panel message", Answer::json(500, {{"error", "سرور در دسترس نیست"}}), {}, "سرور در دسترس نیست"},
      // A failure that is not the panel's reads in Persian, never its own text.
      {"an item that is no object", body(R"({"items": [{"id": "a1"}, 5]})"), {}, "خطا در دریافت اطلاعیهها"},
      {"items not a list", body(R"({"items": {"id": "a1"}})"), {}, "خطا در دریافت اطلاعیهها"},
      {"no answer", Answer::dropConnection(), {}, "*"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(std::string("ann_vm_states_") + std::to_string(&c - cases));
    page.world.panel.onApi("GET", "/announcements", c.answer);
    auto& vm = page.make();
    EXPECT_TRUE(vm.loading());
    runUntilComplete(vm.loadAnnouncements());
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(page.ids(), c.ids);
    if (!c.error) {
      EXPECT_FALSE(vm.error());
    } else {
      ASSERT_TRUE(vm.error());
      if (std::string(*c.error) == "*") {
        EXPECT_FALSE(vm.error()->empty());
      } else {
        EXPECT_EQ(testsupport::withoutZwnj(*vm.error()), *c.error);
      }
    }
  }
}

TEST(AnnouncementsViewModel, RetryAfterAFailureKeepsTheOldItemsUntilItSucceeds) {
  Page page("ann_vm_retry");
  page.world.panel.onApi("GET", "/announcements", body(kAllRead));
  auto& vm = page.make();
  runUntilComplete(vm.loadAnnouncements());
  page.world.panel.onApi("GET", "/announcements", Answer::dropConnection());
  runUntilComplete(vm.loadAnnouncements());
  ASSERT_TRUE(vm.error());
  EXPECT_EQ(page.ids().size(), 3u);  // kept, hidden behind the error

  page.world.panel.onApi("GET", "/announcements", body(R"({"items": [{"id": "b1"}]})"));
  auto retry = vm.loadAnnouncements();
  spawn(std::move(retry));
  EXPECT_TRUE(vm.loading());
  EXPECT_FALSE(vm.error());  // cleared when the retry starts
  ASSERT_TRUE(waitFor([&] { return !vm.loading(); }));
  EXPECT_FALSE(vm.error());
  EXPECT_EQ(page.ids(), std::vector<std::string>{"b1"});
}

TEST(AnnouncementsViewModel, UnreadItemsAreMarkedReadOnceAndStayNewUntilTheNextLoad) {
  Page page("ann_vm_read");
  UnreadAnnouncements unread(AnnouncementsRepository(*page.world.api));
  page.world.panel.onApi("GET", "/announcements", body(kFeed));
  runUntilComplete(unread.refresh());
  ASSERT_EQ(unread.count().value(), 2);
  page.onRead = [&] {
    ++page.reads;
    unread.markRead();
  };
  auto& vm = page.make();
  runUntilComplete(vm.loadAnnouncements());
  ASSERT_TRUE(waitFor([&] { return page.reads == 1; }));
  EXPECT_EQ(unread.count().value(), 0);
  EXPECT_EQ(page.readRequests(), 1u);
  EXPECT_EQ(page.world.lastTo("/announcements/read").body, "");
  EXPECT_EQ(vm.unreadIds(), (std::set<std::string>{"a1", "a3"}));
  EXPECT_TRUE(vm.isNew(vm.items()[0]));
  EXPECT_FALSE(vm.isNew(vm.items()[1]));

  // The refresh finds nothing unread: no marks, no request, no call.
  page.world.panel.onApi("GET", "/announcements", body(kAllRead));
  runUntilComplete(vm.loadAnnouncements());
  storetest::roundTrip(*page.world.api);
  EXPECT_TRUE(vm.unreadIds().empty());
  EXPECT_EQ(page.readRequests(), 1u);
  EXPECT_EQ(page.reads, 1);
}

TEST(AnnouncementsViewModel, AFailedReadIsSilentAndKeepsTheBadge) {
  struct Case {
    const char* name;
    Answer readAnswer;
    bool callbackThrows;
  };
  const Case cases[] = {
      {"panel refuses", Answer::json(500, {{"error", "x"}}), false},
      {"wrong shape", body("[1]"), false},
      {"callback throws", Answer::json(200, {{"marked", 2}}), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(std::string("ann_vm_read_fails_") + std::to_string(&c - cases));
    UnreadAnnouncements unread(AnnouncementsRepository(*page.world.api));
    page.world.panel.onApi("GET", "/announcements", body(kFeed));
    page.world.panel.onApi("POST", "/announcements/read", c.readAnswer);
    runUntilComplete(unread.refresh());
    page.onRead = [&] {
      ++page.reads;
      if (c.callbackThrows) throw std::runtime_error("gone");
      unread.markRead();
    };
    auto& vm = page.make();
    runUntilComplete(vm.loadAnnouncements());
    ASSERT_TRUE(waitFor([&] { return page.readRequests() == 1; }));
    // The answer is read on a worker: the throwing callback is the event;
    // a failed read has none, and a later round trip is all that orders it.
    if (c.callbackThrows) ASSERT_TRUE(waitFor([&] { return page.reads == 1; }));
    storetest::roundTrip(*page.world.api);
    EXPECT_EQ(unread.count().value(), 2);
    EXPECT_EQ(page.reads, c.callbackThrows ? 1 : 0);
    EXPECT_FALSE(vm.error());
    EXPECT_EQ(vm.unreadIds().size(), 2u);
  }
}

TEST(AnnouncementsViewModel, AnOlderAnswerIsDropped) {
  struct Case {
    const char* name;
    Answer older;
  };
  const Case cases[] = {
      {"older list", body(R"({"items": [{"id": "old"}]})").after(400ms)},
      {"older failure", Answer::json(500, {{"error", "دیر"}}).after(400ms)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page(std::string("ann_vm_order_") + std::to_string(&c - cases));
    page.world.panel.queueApi("GET", "/announcements", c.older);
    page.world.panel.onApi("GET", "/announcements", body(R"({"items": [{"id": "new"}]})"));
    auto& vm = page.make();
    bool olderDone = false;
    spawnWithCallback(vm.loadAnnouncements(), nullptr, [&](std::exception_ptr) { olderDone = true; });
    ASSERT_TRUE(waitFor([&] { return page.world.callsTo("/announcements") == 1; }));
    runUntilComplete(vm.loadAnnouncements());
    EXPECT_EQ(page.ids(), std::vector<std::string>{"new"});
    const int notifiedBefore = page.notified;
    ASSERT_TRUE(waitFor([&] { return olderDone; }));
    EXPECT_EQ(page.ids(), std::vector<std::string>{"new"});
    EXPECT_FALSE(vm.error());
    EXPECT_FALSE(vm.loading());
    EXPECT_EQ(page.notified, notifiedBefore);
  }
}

TEST(AnnouncementsViewModel, NothingChangesAfterDisposeButTheReadStillReachesTheShell) {
  Page page("ann_vm_dispose");
  page.world.panel.onApi("GET", "/announcements", body(kFeed).after(200ms));
  page.world.panel.onApi("POST", "/announcements/read", Answer::json(200, {{"marked", 2}}).after(200ms));
  auto& vm = page.make();
  // Gone while the list loads: nothing is applied and nothing is marked.
  bool done = false;
  spawnWithCallback(vm.loadAnnouncements(), nullptr, [&](std::exception_ptr) { done = true; });
  vm.dispose();
  ASSERT_TRUE(waitFor([&] { return done; }));
  EXPECT_TRUE(vm.items().empty());
  EXPECT_EQ(page.notified, 1);  // the start of the load only
  EXPECT_EQ(page.readRequests(), 0u);

  // Gone while the read request runs: the panel marked them, the shell hears it.
  Page second("ann_vm_dispose_read");
  second.world.panel.onApi("POST", "/announcements/read", Answer::json(200, {{"marked", 2}}).after(200ms));
  second.world.panel.onApi("GET", "/announcements", body(kFeed));
  auto& vm2 = second.make();
  runUntilComplete(vm2.loadAnnouncements());
  second.vm.reset();
  ASSERT_TRUE(waitFor([&] { return second.reads == 1; }));
}

}  // namespace
}  // namespace talvero
