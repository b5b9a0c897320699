// The title bar's hooks slot and revision, its width rules and texts, and
// the window channel's messages, without a display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/async/task.h"
#include "app/shell/window/title_bar_hooks.h"
#include "app/shell/window/window_channel.h"
#include "tests/support/main_loop.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/app/shell/window/runner_side.h"
#include "app/shell/window/title_bar_texts.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace talvero {
namespace {

using testsupport::waitFor;

TEST(TitleBarHooksTest, RevisionBumpsOnlyWhenTheBarMustChange) {
  TitleBarHooksSlot slot;
  std::vector<std::function<void()>> frameEnds;
  // Callbacks are collected instead of run, so the test decides when the frame ends and can look
  // at the revision on both sides of that moment.
  slot.setFrameScheduler([&](std::function<void()> fn) { frameEnds.push_back(std::move(fn)); });
  auto hooks = [](int unread, bool proxy) {
    TitleBarHooks h;
    h.unreadAnnouncements = unread;
    h.proxyConnected = proxy;
    return h;
  };
  struct Step {
    const char* what;
    std::optional<TitleBarHooks> publish;
    bool bumps;
  };
  // The order matters, as each row is judged against what the row before it published. The third
  // row publishes a fresh object with equal count and flag, which must not bump.
  const Step steps[] = {
      {"none over none", std::nullopt, false},
      {"first hooks", hooks(0, false), true},
      {"same values, new callbacks", hooks(0, false), false},
      {"count changed", hooks(3, false), true},
      {"proxy flag changed", hooks(3, true), true},
      {"gone", std::nullopt, true},
      {"still gone", std::nullopt, false},
  };
  slot.current().reset();
  for (const Step& step : steps) {
    const auto before = slot.revision().value();
    frameEnds.clear();
    slot.publish(step.publish);
    EXPECT_EQ(slot.revision().value(), before) << step.what << ": bumped before the frame ended";
    for (auto& fn : frameEnds) fn();
    EXPECT_EQ(slot.revision().value(), before + (step.bumps ? 1 : 0)) << step.what;
    EXPECT_EQ(slot.current().has_value(), step.publish.has_value()) << step.what;
  }
  // The scheduler refers to frameEnds, which is destroyed before the slot because it was declared
  // later; clearing it leaves the slot no dangling reference.
  slot.setFrameScheduler({});
}

TEST(TitleBarHooksTest, LatestCallbacksAreStoredEvenWithoutABump) {
  TitleBarHooksSlot slot;
  // This scheduler drops the callback, so no frame end ever comes. The second hooks must be
  // readable through current() all the same, or a press would run the outdated callback.
  slot.setFrameScheduler([](std::function<void()>) {});
  int first = 0, second = 0;
  TitleBarHooks a;
  a.openProxy = [&] { ++first; };
  slot.publish(a);
  TitleBarHooks b;
  b.openProxy = [&] { ++second; };
  slot.publish(b);
  slot.current()->openProxy();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  slot.publish(std::nullopt);
  slot.setFrameScheduler({});
}

TEST(TitleBarRulesTest, WidthThresholds) {
  struct Case {
    int width;
    bool name, centred, compact;
  };
  // The widths sit on both sides of each limit: the name appears at 520, the compact switch ends
  // at 640 and the switch is centred from 760.
  const Case cases[] = {
      {500, false, false, true}, {519, false, false, true}, {520, true, false, true},
      {600, true, false, true},  {639, true, false, true},  {640, true, false, false},
      {759, true, false, false}, {760, true, true, false},  {800, true, true, false},
  };
  for (const Case& c : cases) {
    TitleBarLayout l = titleBarLayoutFor(c.width);
    EXPECT_EQ(l.showName, c.name) << c.width;
    EXPECT_EQ(l.switchCentred, c.centred) << c.width;
    EXPECT_EQ(l.switchCompact, c.compact) << c.width;
  }
}

TEST(TitleBarRulesTest, BellAndSwitchTexts) {
  using testsupport::withoutZwnj;
  EXPECT_EQ(announcementsTooltip(0), "اطلاعیه\u200cها");
  // Compared without the joiners first, then byte for byte, so a failure tells a wrong word from a
  // misplaced joiner.
  EXPECT_EQ(withoutZwnj(announcementsTooltip(12)), "اطلاعیهها (12 خواندهنشده)");
  EXPECT_EQ(announcementsTooltip(12), "اطلاعیه\u200cها (12 خوانده\u200cنشده)");
  EXPECT_EQ(bellBadgeText(0), "");
  EXPECT_EQ(bellBadgeText(3), "۳");
  // The badge has room for one digit: 12 shows as 9, while the tooltip above gives the full count.
  EXPECT_EQ(bellBadgeText(12), "۹");
  // A single open service shows no number.
  EXPECT_EQ(servicesCountText(1), std::nullopt);
  EXPECT_EQ(servicesCountText(3), std::optional<std::string>("۳"));
}

// Texts that standard orthography writes with a zero-width non-joiner carry
// it at the joint; without it each reads as given.
TEST(TitleBarRulesTest, TextsKeepTheirNonJoiners) {
  using namespace titlebar_text;
  struct Case {
    const char* text;
    const char* plain;
    std::size_t nonJoiners;
  };
  const Case cases[] = {
      {kTipMaximise, "تمامصفحه", 1},     {kTipAnnouncements, "اطلاعیهها", 1},
      {kTipAnnouncementsUnreadTail, " خواندهنشده)", 1}, {kSwitchServices, "سرویسها", 1},
      {kTipRestore, "اندازهٔ قبلی", 0},  {kTipMinimise, "کوچک کردن", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plain);
    const std::string text = c.text;
    EXPECT_EQ(testsupport::withoutZwnj(text), c.plain);
    // The joiner U+200C takes three bytes in UTF-8, so the bytes lost by stripping, divided by
    // three, give the number of joiners: one joiner is 3 / 3 = 1.
    EXPECT_EQ((text.size() - testsupport::withoutZwnj(text).size()) / 3, c.nonJoiners);
  }
  // The table counts joiners but not where they stand; these two comparisons fix the position as
  // well.
  EXPECT_EQ(std::string(kTipMaximise), "تمام\u200cصفحه");
  EXPECT_EQ(std::string(kSwitchServices), "سرویس\u200cها");
}

using windowtest::RunnerSide;

TEST(WindowChannelTest, CommandsReachTheRunnerWithTheirArguments) {
  RunnerSide runner;
  WindowChannel window(engine::messenger());
  window.command("toggle");
  window.resize(windowEdge::bottomRight);
  window.command("close");
  // Messages are delivered from the main loop, so nothing has reached the runner when command()
  // returns. The wait runs the loop until all three are recorded.
  ASSERT_TRUE(waitFor([&] { return runner.calls.size() >= 3; }));
  // The edge travels as an integer argument, which RunnerSide appends to the method name:
  // bottomRight arrives as 7.
  EXPECT_EQ(runner.calls, (std::vector<std::string>{"toggle", "resize 7", "close"}));
}

TEST(WindowChannelTest, MaximizedReachesTheLiveHandlerAndEverythingIsAnsweredNull) {
  Lifetime frame;
  std::vector<bool> seen;
  WindowChannel window(engine::messenger());
  // The handler is tied to the token of frame, so ending that lifetime further down is what cuts
  // it off.
  window.setHandler(frame.token(), [&](bool m) { seen.push_back(m); });
  // A bare channel takes the place of RunnerSide here because the test needs the answer to each
  // call, which RunnerSide does not keep.
  engine::MethodChannel runner(engine::platformMessenger(), kWindowChannel);
  std::vector<engine::MethodResponse::Kind> answers;
  auto record = [&](engine::MethodResponse r) {
    answers.push_back(r.kind);
    EXPECT_TRUE(r.value.isNull());
  };
  runner.invokeMethod("maximized", engine::Value(true), record);
  runner.invokeMethod("maximized", engine::Value(false), record);
  // A wrong argument type and an unknown method are still answered with success and null, but
  // neither reaches the handler: four answers, two entries in seen.
  runner.invokeMethod("maximized", engine::Value("yes"), record);  // not a boolean
  runner.invokeMethod("somethingElse", engine::Value(), record);
  ASSERT_TRUE(waitFor([&] { return answers.size() >= 4; }));
  EXPECT_EQ(seen, (std::vector<bool>{true, false}));
  ASSERT_EQ(answers.size(), 4u);
  for (auto kind : answers) EXPECT_EQ(kind, engine::MethodResponse::Kind::success);

  frame.end();  // the frame is gone
  runner.invokeMethod("maximized", engine::Value(true), record);
  // Its answer comes after a handler would have run.
  ASSERT_TRUE(waitFor([&] { return answers.size() >= 5; }));
  // Still the two entries from before: the fifth call was answered, yet the ended handler did not
  // see it.
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_EQ(answers.size(), 5u);
}

}  // namespace
}  // namespace talvero
