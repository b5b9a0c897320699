#include "app/core/async/clock.h"
#include "app/core/async/task.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using talvero::Task;
using talvero::Timer;
using talvero::testsupport::VirtualClock;

// Calls run in due order, each seeing now() at its due time; a call made by a
// call that falls inside the span runs in the same advance.
TEST(VirtualClock, RunsDueCallsInOrderAtTheirTime) {
  VirtualClock clock;
  const auto t0 = clock.now();
  std::vector<std::pair<int, long long>> ran;
  auto at = [&](int tag) { ran.emplace_back(tag, (clock.now() - t0) / 1ms); };
  auto c1 = clock.schedule(300ms, [&] { at(3); });
  auto c2 = clock.schedule(100ms, [&] {
    at(1);
    clock.schedule(50ms, [&] { at(2); });
  });
  auto c3 = clock.schedule(100ms, [&] { at(11); });  // same instant: after the first
  auto cancelled = clock.schedule(200ms, [&] { at(99); });
  cancelled->cancel();

  clock.advance(99ms);
  EXPECT_TRUE(ran.empty());
  clock.advance(200ms);
  const std::vector<std::pair<int, long long>> expected{{1, 100}, {11, 100}, {2, 150}};
  EXPECT_EQ(ran, expected);
  EXPECT_EQ(clock.now() - t0, 299ms);
  EXPECT_EQ(clock.pending(), 1u);
  EXPECT_EQ(clock.untilNext(), 1ms);
  clock.advance(1ms);
  EXPECT_EQ(ran.back(), (std::pair<int, long long>{3, 300}));
  EXPECT_FALSE(c1->pending());
  c1->cancel();  // after it ran: nothing
  EXPECT_EQ(ran.size(), 4u);
}

// A repeating timer fires once a period, exactly, and stops from inside its
// own tick, from outside, and when destroyed.
TEST(ClockTimer, RepeatsOncePerPeriodUntilStopped) {
  VirtualClock clock;
  int ticks = 0;
  Timer timer;
  timer.every(1000ms, [&] { return ++ticks < 3; });
  clock.advance(999ms);
  EXPECT_EQ(ticks, 0);
  clock.advance(10s);
  EXPECT_EQ(ticks, 3) << "the tick that said no ends the timer";
  EXPECT_FALSE(timer.active());

  int outside = 0;
  timer.every(500ms, [&] { return ++outside, true; });
  clock.advance(1600ms);
  EXPECT_EQ(outside, 3);
  timer.stop();
  clock.advance(5s);
  EXPECT_EQ(outside, 3);

  int once = 0;
  auto owned = std::make_unique<Timer>();
  owned->once(200ms, [&] {
    ++once;
    owned.reset();  // destroyed from inside its own callback
  });
  owned->once(100ms, [&] { ++once; owned.reset(); });  // replaces the first
  clock.advance(1s);
  EXPECT_EQ(once, 1);
  EXPECT_EQ(owned, nullptr);

  {
    Timer scoped;
    scoped.every(100ms, [&] { return ++once, true; });
  }
  clock.advance(1s);
  EXPECT_EQ(once, 1) << "a destroyed timer never fires";
  EXPECT_EQ(clock.pending(), 0u);
}

// delay() waits on the installed clock; a yield does not.
TEST(ClockDelay, WaitsOnTheVirtualClockAndCancels) {
  VirtualClock clock;
  int stage = 0;
  talvero::spawn([](int& stage) -> Task<void> {
    co_await talvero::yieldNow();
    stage = 1;
    co_await talvero::delay(20s);
    stage = 2;
  }(stage));
  ASSERT_TRUE(talvero::testsupport::waitFor([&] { return stage == 1; }, 5s));
  EXPECT_EQ(clock.pending(), 1u);
  clock.advance(19999ms);
  EXPECT_EQ(stage, 1);
  clock.advance(1ms);
  EXPECT_EQ(stage, 2);

  // A cancelled wait leaves nothing on the clock.
  bool ended = false;
  bool cancelled = false;
  talvero::CancelSource cancel;
  talvero::spawn([](bool& ended, bool& cancelled) -> Task<void> {
    try {
      co_await talvero::delay(1h);
      ended = true;
    } catch (const talvero::Cancelled&) {
      cancelled = true;
    }
  }(ended, cancelled), cancel.token());
  ASSERT_EQ(clock.pending(), 1u);
  cancel.cancel();
  ASSERT_TRUE(talvero::testsupport::waitFor([&] { return cancelled; }, 5s));
  EXPECT_EQ(clock.pending(), 0u);
  clock.advance(2h);
  EXPECT_FALSE(ended);
}

// Without a virtual clock, timers run on the real main loop.
TEST(ClockTimer, RunsOnTheMainLoopWithGLibTime) {
  auto& clock = talvero::appClock();
  const auto start = clock.now();
  bool fired = false;
  Timer timer;
  timer.once(30ms, [&] { fired = true; });
  EXPECT_TRUE(timer.active());
  ASSERT_TRUE(talvero::testsupport::waitFor([&] { return fired; }, 5s));
  EXPECT_GE(clock.now() - start, 30ms);
  EXPECT_FALSE(timer.active());
}
