// The shell's logic without widgets: the layout by width, the badge rules,
// the title-bar revision, the resume rule, logout, the update dialog's
// timing and the start and dispose sequences, against the fake panel.
#include <gtest/gtest.h>

#include "app/core/format/persian_format.h"
#include "app/shell/panel/shell_texts.h"
#include "tests/app/shell/panel/shell_world.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using namespace shelltest;
using testsupport::withoutZwnj;

// The page's side, recorded.
struct FakeView {
  // Tests change this in the middle of a run. The state asks for it through the view's callback,
  // so the new kind counts from its next action without a rebuild or a resize.
  ScreenKind kind = ScreenKind::desktop;
  int rebuilds = 0;
  // Counts the shell itself, so 1 means nothing lies over it and 2 means one pushed page.
  int routes = 1;  // the navigator above the shell
  bool dialogOpen = false;
  std::vector<Section> pushed;
  std::vector<UpdateDialogTexts> confirms;
  std::function<void()> resumed;
  bool lifecycleStopped = false;
  // Null until the state exists, because the state is built from this view. A rebuild checks it
  // before publishing the hooks.
  PanelShellState* state = nullptr;

  // Each callback that touches the fake holds its address, so the fake must stay where it is and
  // outlive the state that keeps these callbacks.
  ShellView view() {
    ShellView v;
    v.kind = [this] { return kind; };
    v.rebuild = [this] {
      ++rebuilds;
      // What the page's build does with the hooks.
      if (state) state->publishHooks(kind);
    };
    v.canGoBack = [this] { return routes > 1; };
    v.popToFirstRoute = [this] { routes = 1; };
    // Raises the route count as a real push would, which lets tests see whether a pop came first.
    // The announcements and proxy callbacks below record their section but leave the count alone.
    v.pushSection = [this](Section section) {
      pushed.push_back(section);
      ++routes;
    };
    v.pushAnnouncements = [this](std::function<void()>) -> Task<void> {
      pushed.push_back(Section::announcements);
      co_return;
    };
    v.pushProxy = [this] { pushed.push_back(Section::proxy); };
    // Keeps the resume callback so a test can fire a resume by calling it. The function handed
    // back is the stop handle, and calling it is what sets lifecycleStopped.
    v.observeLifecycle = [this](std::function<void()> onResumed) {
      resumed = std::move(onResumed);
      return std::function<void()>([this] { lifecycleStopped = true; });
    };
    // False as soon as a page is pushed or a dialog is open; the update dialog may show while this
    // is true.
    v.shellRouteCurrent = [this] { return routes == 1 && !dialogOpen; };
    // An idle callback stands in for the end of a frame: the work runs from the main loop, not
    // inside the caller. The function is moved to the heap because it must outlive this call, and
    // the destroy notify frees it once the source is removed.
    v.afterFrame = [](std::function<void()> fn) {
      g_idle_add_full(
          G_PRIORITY_DEFAULT_IDLE,
          [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
          },
          new std::function<void()>(std::move(fn)),
          [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    };
    // Records the texts and answers "no" at once, so the dialog flow ends without opening a
    // download.
    v.confirm = [this](const UpdateDialogTexts& texts) -> Task<bool> {
      confirms.push_back(texts);
      co_return false;
    };
    return v;
  }
};

// The order of the members matters: the state is destroyed before the fake, so callbacks it makes
// while being torn down still reach a live object.
struct Shell {
  FakeView fake;
  std::unique_ptr<PanelShellState> state;
  explicit Shell(ShellWorld& world, ScreenKind kind = ScreenKind::desktop) {
    fake.kind = kind;
    state = std::make_unique<PanelShellState>(world.environment(), fake.view());
    // Set before start() so that a rebuild caused by the start already publishes the title-bar
    // hooks.
    fake.state = state.get();
    state->start();
  }
};

TEST(ShellLayout, ScreenKindByWidth) {
  struct Case {
    int width;
    ScreenKind kind;
  };
  // Both sides of each limit: 1040 is the least desktop width and 680 the least tablet width, so
  // 1039 and 679 fall to the kind below.
  for (const Case& c : {Case{1040, ScreenKind::desktop}, Case{1039, ScreenKind::tablet}, Case{680, ScreenKind::tablet},
                        Case{679, ScreenKind::phone}, Case{0, ScreenKind::phone}, Case{1920, ScreenKind::desktop}}) {
    EXPECT_EQ(screenKindOf(c.width), c.kind) << c.width;
  }
}

TEST(ShellLayout, SectionLabelsAndIcons) {
  // Written without zero-width non-joiners and in index order. The loop reads one entry per
  // section, so a new section needs its label here at the same index; the two checks after the
  // loop pin the exact joiners.
  const char* labels[] = {"اشتراک من", "محصولات",  "کیف پول",   "حساب کاربری",     "هدیه",     "پنل سازمانی",
                          "فاکتورها",  "پرداختها", "اطلاعیهها", "پشتیبان چت", "اتصال با پروکسی", "پشتیبانی"};
  for (int i = 0; i < kSectionCount; ++i) EXPECT_EQ(withoutZwnj(sectionLabel(sectionAt(i))), labels[i]) << i;
  EXPECT_EQ(sectionLabel(Section::announcements), "اطلاعیه\u200cها");
  EXPECT_EQ(sectionLabel(Section::payments), "پرداخت\u200cها");
  // An index outside the sections falls back to support instead of failing.
  EXPECT_EQ(sectionLabel(sectionAt(42)), "پشتیبانی");
  EXPECT_EQ(sectionIcon(Section::subscriptions, true, false), 0xF847u);
  EXPECT_EQ(sectionIcon(Section::account, false, false), 0xF006Cu);
  // For the proxy the last argument picks the glyph: the same unselected item changes from 0xF379
  // to 0xE596 when it is true.
  EXPECT_EQ(sectionIcon(Section::proxy, false, false), 0xF379u);
  EXPECT_EQ(sectionIcon(Section::proxy, false, true), 0xE596u);
  EXPECT_EQ(sectionIcon(Section::support, false, false), 0xF404u);
}

TEST(ShellBadges, RulesInTheRailAndThePhoneMenu) {
  using Kind = SectionBadge::Kind;
  const SectionBadge none{}, on{Kind::proxyOn, 0};
  auto count = [](int n) { return SectionBadge{Kind::count, n}; };
  struct Case {
    const char* name;
    // In order: the gift and invitation counts, the unread announcements, and whether the proxy is
    // connected.
    BadgeInputs in;
    Section section;
    SectionBadge compact, wide, menu;
  };
  // Several rows also fill inputs that belong to other sections, to show that they don't leak:
  // with 5 gifts, 5 invitations and the proxy on, the announcements still have no badge. The
  // connected proxy is the one case where the places differ, with nothing in the compact rail and
  // the mark in the other two.
  const Case cases[] = {
      {"gift pending", {{3, 0}, 0, false}, Section::gifts, count(3), count(3), count(3)},
      {"no gift", {{0, 2}, 0, false}, Section::gifts, none, none, none},
      {"invitation", {{0, 2}, 0, false}, Section::organisation, count(2), count(2), count(2)},
      {"unread", {{0, 0}, 12, false}, Section::announcements, count(12), count(12), count(12)},
      {"nothing unread", {{5, 5}, 0, true}, Section::announcements, none, none, none},
      {"proxy connected", {{0, 0}, 0, true}, Section::proxy, none, on, on},
      {"proxy off", {{0, 0}, 0, false}, Section::proxy, none, none, none},
      {"other sections never", {{9, 9}, 9, true}, Section::invoices, none, none, none},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sectionBadge(c.section, c.in, ItemPlace::railCompact), c.compact) << c.name;
    EXPECT_EQ(sectionBadge(c.section, c.in, ItemPlace::railWide), c.wide) << c.name;
    EXPECT_EQ(sectionBadge(c.section, c.in, ItemPlace::phoneMenu), c.menu) << c.name;
  }
  EXPECT_EQ(sectionItemLabel(Section::proxy, ItemPlace::railCompact), "پروکسی");
  EXPECT_EQ(sectionItemLabel(Section::proxy, ItemPlace::railWide), "اتصال با پروکسی");
  EXPECT_EQ(sectionItemLabel(Section::proxy, ItemPlace::phoneMenu), "اتصال با پروکسی");
  // One gift, one invitation or one unread announcement is enough for the dot on the menu button.
  // A connected proxy alone is not.
  EXPECT_TRUE(menuDot({{1, 0}, 0, false}));
  EXPECT_TRUE(menuDot({{0, 1}, 0, false}));
  EXPECT_TRUE(menuDot({{0, 0}, 1, false}));
  EXPECT_FALSE(menuDot({{0, 0}, 0, true}));
  EXPECT_EQ(toPersianDigits(1234, true), "۱٬۲۳۴");
}

TEST(ShellState, StartResetsCountsLoadsBadgesAndRestoresTheProxy) {
  ShellWorld world("start");
  world.signIn();
  // Counts left from before, different from zero so that the reset by the start can be seen.
  world.notifiers.inboxCounts().setValue({7, 7});
  // Both answers are set before the shell is built, since its constructor already starts the
  // requests.
  world.panel.onApi("GET", "/inbox", Answer::json(200, {{"gifts", 2}}));
  world.panel.onApi("GET", "/announcements", Answer::json(200, {{"unread", 4}}));
  Shell shell(world);
  // Checked before anything waits, while the counts are still those of the reset and not yet the 2
  // gifts of the answer.
  EXPECT_EQ(world.notifiers.inboxCounts().value(), (InboxCounts{0, 0})) << "the counts start from (0, 0)";
  EXPECT_EQ(world.proxyCalls, std::vector<std::string>{"restore"});
  EXPECT_TRUE(static_cast<bool>(world.hub.onPanelSection));
  ASSERT_TRUE(waitFor([&] {
    return shell.state->unreadAnnouncements() == 4 && world.notifiers.inboxCounts().value().gifts == 2;
  }));
  EXPECT_GE(shell.fake.rebuilds, 2) << "each answer rebuilds";

  // A failed count keeps the badge.
  world.panel.onApi("GET", "/announcements", Answer::json(500, {{"error", "x"}}));
  runUntilComplete(shell.state->refreshShellBadges());
  // The 500 leaves the 4 from the earlier answer; a failure must not read as "nothing unread".
  EXPECT_EQ(shell.state->unreadAnnouncements(), 4);

  // A money-moving result refreshes the inbox.
  const int before = world.inboxRefreshes;
  world.notifiers.bumpChangeCounter();
  EXPECT_EQ(world.inboxRefreshes, before + 1);
}

TEST(ShellState, SelectingNavigatesAndTheAccountReloadsEveryTime) {
  ShellWorld world("select");
  world.signIn();
  Shell shell(world);
  ASSERT_TRUE(world.roundTrip());  // the start's requests are in
  // Taken after the start's own requests, so the two selections below account for exactly two more
  // profile loads, though only the first of them rebuilds.
  const auto profiles = world.callsTo("/profile");
  const int rebuilds = shell.fake.rebuilds;
  shell.state->selectSection(Section::account);
  EXPECT_EQ(shell.state->section(), Section::account);
  EXPECT_EQ(shell.fake.rebuilds, rebuilds + 1);
  shell.state->selectSection(Section::account);  // already selected
  EXPECT_EQ(shell.fake.rebuilds, rebuilds + 1) << "no rebuild for the same index";
  ASSERT_TRUE(waitFor([&] { return world.callsTo("/profile") == profiles + 2; })) << "the profile reloads both times";
  EXPECT_EQ(shell.state->visited(), (std::set<Section>{Section::subscriptions, Section::account}));

  // Phone: secondary sections are pushed, the selection stays.
  shell.fake.kind = ScreenKind::phone;
  shell.state->openSection(Section::gifts);
  EXPECT_EQ(shell.fake.pushed, std::vector<Section>{Section::gifts});
  EXPECT_EQ(shell.state->section(), Section::account);
  // The browser asks for the chat backup while a page is pushed: popped first.
  world.hub.showPanelSection(PanelSection::backup);
  EXPECT_EQ(shell.fake.pushed, (std::vector<Section>{Section::gifts, Section::chatBackup}));
  // One page was already pushed, so the count was 2. The pop brings it to 1 and the push back to
  // 2; without the pop it would be 3.
  EXPECT_EQ(shell.fake.routes, 2) << "popped to the first route, then pushed";
  // Wide: the same request selects the section.
  shell.fake.kind = ScreenKind::tablet;
  world.hub.showPanelSection(PanelSection::backup);
  EXPECT_EQ(shell.state->section(), Section::chatBackup);
}

TEST(ShellState, TitleBarRevisionBumpsOnlyOnChangeAndAfterTheFrame) {
  ShellWorld world("revision");
  world.signIn();
  // Work queued by the sign-in is finished first, so that it can't count towards the bumps
  // measured from here.
  drainQueued();
  const auto start = world.titleBarHooks.revision().value();
  // Reaches start + n after the frame, and stays there (one bump only): the
  // answers to what was asked are in and the frames after them are done.
  auto settlesAt = [&](long n) {
    const bool reached = waitFor([&] { return world.titleBarHooks.revision().value() >= start + n; });
    const bool answered = world.roundTrip();
    drainQueued();
    return reached && answered && world.titleBarHooks.revision().value() == start + n;
  };
  {
    Shell shell(world);
    shell.state->rebuildShell();
    shell.state->rebuildShell();  // the same count and proxy flag
    // Two rebuilds have asked for a bump by now, but it waits for the idle callback, so the value
    // has not moved. Once the loop runs, they come out as a single bump.
    EXPECT_EQ(world.titleBarHooks.revision().value(), start) << "never inside the build";
    EXPECT_TRUE(settlesAt(1)) << world.titleBarHooks.revision().value() - start;
    ASSERT_TRUE(world.titleBarHooks.current().has_value());
    EXPECT_EQ(world.titleBarHooks.current()->unreadAnnouncements, 0);

    // A new unread count changes what the bell shows.
    world.panel.onApi("GET", "/announcements", Answer::json(200, {{"unread", 3}}));
    runUntilComplete(shell.state->refreshShellBadges());
    EXPECT_TRUE(settlesAt(2)) << world.titleBarHooks.revision().value() - start;
    EXPECT_EQ(world.titleBarHooks.current()->unreadAnnouncements, 3);

    // The announcements report their items read.
    shell.state->announcementsRead();
    EXPECT_TRUE(settlesAt(3)) << world.titleBarHooks.revision().value() - start;
    EXPECT_EQ(shell.state->unreadAnnouncements(), 0);

    // The title bar's announcements on a wide layout select the section.
    world.titleBarHooks.current()->openAnnouncements();
    EXPECT_EQ(shell.state->section(), Section::announcements);
    world.titleBarHooks.current()->openProxy();
    EXPECT_EQ(shell.state->section(), Section::proxy);
  }
  EXPECT_FALSE(world.titleBarHooks.current().has_value()) << "dispose clears the hooks";
  // Opening the announcements and the proxy changed neither the unread count nor the proxy flag
  // and so added no bump, which makes the dispose the fourth.
  EXPECT_TRUE(settlesAt(4)) << "dispose bumps again";
}

TEST(ShellState, ResumeRefreshesTheInboxAtMostEvery20SecondsAndChecksTheProxyEveryTime) {
  ShellWorld world("resume");
  world.signIn();
  Shell shell(world);
  drainQueued();
  ASSERT_TRUE(shell.fake.resumed);
  const int base = world.inboxRefreshes;
  // Drops the "restore" of the start, leaving just the calls made by the resumes.
  world.proxyCalls.clear();

  shell.fake.resumed();  // the first resume always refreshes
  // The limit runs from the last refresh, not the last resume: the resume at 19 s is skipped and
  // does not restart the wait, so the one at 21 s refreshes. That gives two refreshes for three
  // resumes.
  world.clock += 19s;
  shell.fake.resumed();
  EXPECT_EQ(world.inboxRefreshes, base + 1);
  world.clock += 2s;  // 21 s after the last refresh
  shell.fake.resumed();
  EXPECT_EQ(world.inboxRefreshes, base + 2);
  EXPECT_EQ(world.proxyCalls, (std::vector<std::string>{"reconnect", "reconnect", "reconnect"}));
  EXPECT_EQ(*shell.state->lastInboxRefresh(), world.clock.now());
}

TEST(ShellState, LogoutStopsTheProxyFirstThenEndsTheSession) {
  ShellWorld world("logout");
  world.signIn();
  // Long enough for the second press to arrive while the first is still waiting for the proxy to
  // stop.
  world.stopTakes = 200ms;
  Shell shell(world);
  drainQueued();
  world.proxyCalls.clear();
  spawn(shell.state->logoutAndStopProxy());
  spawn(shell.state->logoutAndStopProxy());  // a double press
  ASSERT_TRUE(waitFor([&] { return world.auth->status() == AuthStatus::unauthenticated; }, 20s));
  EXPECT_EQ(world.proxyCalls.front(), "stop-reset");
  EXPECT_EQ(std::count(world.proxyCalls.begin(), world.proxyCalls.end(), "stop-reset"), 1);
  // The number of logout requests the panel had seen when the proxy was stopped; zero proves the
  // order.
  EXPECT_EQ(world.logoutsAtStop, 0u) << "the logout came before the stop";
  EXPECT_EQ(world.callsTo("/auth/logout"), 1u);
}

TEST(ShellState, LogoutAfterTheShellWentIsNotCalledFromIt) {
  // Declared first so that it outlives the world and the shell, and lets the test pass the stop's
  // 200 ms without really waiting.
  testsupport::VirtualClock clock;
  ShellWorld world("logout_gone");
  world.signIn();
  world.stopTakes = 200ms;
  auto shell = std::make_unique<Shell>(world);
  drainQueued();
  bool ended = false;
  // The callback reports the end of the coroutine even though its shell is gone. Without it, "no
  // logout request" could just mean that the stop was still pending.
  spawnWithCallback(shell->state->logoutAndStopProxy(), nullptr, [&](std::exception_ptr) { ended = true; });
  shell.reset();
  clock.advance(world.stopTakes);  // the stop is over
  ASSERT_TRUE(waitFor([&] { return ended; }));
  // Gives a wrongly sent logout time to reach the panel before the count is read.
  ASSERT_TRUE(world.roundTrip());
  EXPECT_EQ(world.callsTo("/auth/logout"), 0u);
  EXPECT_EQ(world.auth->status(), AuthStatus::authenticated);
}

TEST(ShellState, SignOutPopsThePushedPages) {
  ShellWorld world("signout");
  world.signIn();
  Shell shell(world, ScreenKind::phone);
  shell.state->openSection(Section::support);
  ASSERT_EQ(shell.fake.routes, 2);
  // Called on the controller directly, so the pop has to come from the shell listening to the
  // sign-in status and not from its own logout.
  spawn(world.auth->logout());
  ASSERT_TRUE(waitFor([&] { return world.auth->status() == AuthStatus::unauthenticated; }));
  EXPECT_EQ(shell.fake.routes, 1);
}

TEST(ShellState, DisposeUndoesTheStartInOrder) {
  ShellWorld world("dispose");
  world.signIn();
  auto shell = std::make_unique<Shell>(world);
  drainQueued();
  // Points into the shell, so it must not be used after the reset further down.
  FakeView& fake = shell->fake;
  // Leaves a request pending, so that the dispose has something to clear.
  world.hub.openService(Subscription{}, Workspace{});
  ASSERT_TRUE(world.hub.servicesInFront());
  shell->state->dispose();
  EXPECT_TRUE(fake.lifecycleStopped);
  EXPECT_FALSE(static_cast<bool>(world.hub.onPanelSection));
  EXPECT_FALSE(world.hub.pendingRequest().has_value());
  const int rebuilds = fake.rebuilds;
  world.notifiers.inboxCounts().setValue({5, 1});
  world.hub.showPanel();
  EXPECT_EQ(fake.rebuilds, rebuilds) << "no listener is left";
  // A newer shell's opener is not removed by an older one.
  Shell second(world);
  // The first state was disposed above, before the second took over the hub's opener. Destroying
  // it now must leave the opener of the second in place.
  shell.reset();
  EXPECT_TRUE(static_cast<bool>(world.hub.onPanelSection));
}

TEST(ShellUpdate, OneVersionRequestPerRunAcrossALogoutAndANewLogin) {
  ShellWorld world("update_once", "1.3.0");
  world.signIn();
  {
    // The inner scope ends this shell while the world, with its update state, lives on for the
    // next one.
    Shell shell(world);
    ASSERT_TRUE(waitFor([&] { return !shell.fake.confirms.empty(); }));
    const auto& texts = shell.fake.confirms.front();
    EXPECT_EQ(texts.title, "نسخهٔ تازهٔ اپ آمده");
    EXPECT_EQ(texts.confirmLabel, "دانلود از سایت");
    EXPECT_EQ(texts.message,
              "نسخهٔ ۱.۳.۰ اپ تالورو منتشر شده است (نسخهٔ شما: ۱.۲.۴). برای امنیت و کارکردِ بهتر، نسخهٔ تازه را از "
              "سایت دانلود و نصب کنید.");
  }
  Shell again(world);
  ASSERT_TRUE(world.roundTrip());  // a second version request would be in
  drainQueued();
  again.state->rebuildShell();
  drainQueued();  // the frame after the rebuild
  EXPECT_TRUE(again.fake.confirms.empty()) << "shown once per run";
  EXPECT_EQ(world.callsTo("/version"), 1u);
}

TEST(ShellUpdate, NeverOverTheBrowserOrADialog) {
  ShellWorld world("update_quiet", "1.3.0");
  world.signIn();
  world.hub.openService(Subscription{}, Workspace{});
  FakeView* fake = nullptr;
  Shell shell(world);
  fake = &shell.fake;
  // The hub's request is cleared at start: open one again.
  world.hub.openService(Subscription{}, Workspace{});
  // Request sent, answer stored, then the queued frame: after these three steps the dialog has had
  // its chance, and an empty list means it was held back.
  ASSERT_TRUE(waitFor([&] { return world.callsTo("/version") == 1; }));
  ASSERT_TRUE(waitFor([&] { return world.update->knownLatest().has_value(); }));  // the answer is in
  drainQueued();
  EXPECT_TRUE(fake->confirms.empty()) << "the browser is in front";

  // Set before the panel comes to the front, because that rebuilds and would otherwise let the
  // dialog through.
  fake->dialogOpen = true;
  world.hub.showPanel();  // rebuilds
  drainQueued();  // the frame after the rebuild
  EXPECT_TRUE(fake->confirms.empty()) << "a dialog is in front";

  fake->dialogOpen = false;
  // Closing a dialog does not itself look at the update again; the next rebuild does, and the
  // answer that was held back is shown then.
  shell.state->rebuildShell();
  ASSERT_TRUE(waitFor([&] { return fake->confirms.size() == 1; }));
  EXPECT_FALSE(shell.state->updateDialogScheduled());
}

}  // namespace
}  // namespace talvero
