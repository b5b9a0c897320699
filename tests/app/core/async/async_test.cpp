/*
 * Exercises the coroutine layer: nested tasks, cancellation, races, completions, worker jobs and
 * the bridges to GLib callbacks. A test either drives one task to its result with
 * runUntilComplete, or detaches it with spawn and then turns the loop with pumpUntil or moves a
 * VirtualClock. Detached tasks report through references to the test's locals, so a test has to
 * see them finish before it returns.
 */
#include "app/core/async/task.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using talvero::CancelSource;
using talvero::Cancelled;
using talvero::Completion;
using talvero::Task;

namespace {

// Runs the default context until pred() holds or the deadline passes.
bool pumpUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
  return talvero::testsupport::waitFor(pred, limit);
}

// Sits as a local in a coroutine body and sets the target when destroyed, which shows that the
// frame's locals were really released. The target must outlive the frame.
struct Flag {
  bool* target;
  ~Flag() { *target = true; }
};

Task<int> answerAfter(std::chrono::milliseconds ms, int value) {
  co_await talvero::delay(ms);
  co_return value;
}

// The co_await makes this a coroutine, so the exception is kept in the task and comes out where
// the task is awaited, not at the call.
Task<int> failAfter(std::chrono::milliseconds ms) {
  co_await talvero::delay(ms);
  throw std::runtime_error("boom");
}

}  // namespace

TEST(Task, ValuesAndExceptionsCrossNestedAwaits) {
  auto outer = []() -> Task<int> {
    int a = co_await answerAfter(5ms, 20);
    int b = co_await answerAfter(0ms, 22);
    co_return a + b;
  };
  EXPECT_EQ(talvero::runUntilComplete(outer()), 42);

  // The awaited task yields int and this one a string, so the exception has to pass between tasks
  // of different result types.
  auto failing = []() -> Task<std::string> {
    co_await failAfter(1ms);
    co_return "unreached";
  };
  EXPECT_THROW(talvero::runUntilComplete(failing()), std::runtime_error);

  // A task that never waits completes without the loop.
  auto immediate = []() -> Task<int> { co_return 7; };
  EXPECT_EQ(talvero::runUntilComplete(immediate()), 7);
}

TEST(Task, SpawnRunsUntilFirstWaitThenResumesInTimeOrder) {
  std::vector<std::string> log;
  // The frames reach log through this lambda's capture, so the lambda must stay alive until both
  // workers end; the wait for four entries below ensures that.
  auto worker = [&log](std::string name, std::chrono::milliseconds ms) -> Task<void> {
    log.push_back(name + ":start");
    co_await talvero::delay(ms);
    log.push_back(name + ":end");
  };
  // The gap must outlast any stall between the two spawns on a loaded machine.
  talvero::spawn(worker("slow", 2s));
  talvero::spawn(worker("fast", 5ms));
  // No loop has run yet: both start entries were written inside the spawn calls themselves.
  EXPECT_EQ(log, (std::vector<std::string>{"slow:start", "fast:start"}));
  ASSERT_TRUE(pumpUntil([&] { return log.size() == 4; }));
  EXPECT_EQ(log[2], "fast:end");
  EXPECT_EQ(log[3], "slow:end");
}

TEST(Task, ExceptionInDetachedTaskStaysInside) {
  bool after = false;
  talvero::spawn([]() -> Task<void> {
    co_await talvero::delay(1ms);
    throw std::logic_error("escaped?");
  }());
  // The flag goes in as a parameter, not a capture: the lambda is a temporary that dies with this
  // statement, while parameters live in the coroutine frame. This task waits longer than the
  // throwing one, so its end shows that the loop survived the exception.
  talvero::spawn([](bool& a) -> Task<void> {
    co_await talvero::delay(5ms);
    a = true;
  }(after));
  ASSERT_TRUE(pumpUntil([&] { return after; }));
}

TEST(Cancellation, CancelThrowsAtTheWaitAndUnwinds) {
  talvero::testsupport::VirtualClock clock;
  CancelSource source;
  bool caught = false, unwound = false, finished = false;
  talvero::spawn(
      [](bool& c, bool& u, bool& f) -> Task<void> {
        // Declared outside the try block, so it is destroyed only when the body returns, just
        // after f is set and with no further wait between.
        Flag flag{&u};
        try {
          co_await answerAfter(10s, 1);  // nested task shares the cancellation
        } catch (const Cancelled&) {
          c = true;
        }
        f = true;
      }(caught, unwound, finished),
      source.token());
  // Only 5ms of the 10s pass, so the nested delay is still waiting when cancel() is called.
  clock.advance(5ms);
  EXPECT_FALSE(caught);
  source.cancel();
  EXPECT_FALSE(caught) << "cancellation resumes from the loop, not inside cancel()";
  ASSERT_TRUE(pumpUntil([&] { return finished; }));
  EXPECT_TRUE(caught);
  EXPECT_TRUE(unwound);

  // A token already cancelled fails the first wait at once.
  bool early = false;
  // Here the exception arrives within spawn itself, so early is checked without running the loop,
  // unlike the cancel() of a wait already under way.
  talvero::spawn(
      [](bool& e) -> Task<void> {
        try {
          co_await talvero::delay(10s);
        } catch (const Cancelled&) {
          e = true;
        }
      }(early),
      source.token());
  EXPECT_TRUE(early);
}

TEST(Cancellation, CompletedWaitIsNotCancelledLater) {
  talvero::testsupport::VirtualClock clock;
  CancelSource source;
  int resumed = 0;
  talvero::spawn(
      [](int& r) -> Task<void> {
        co_await talvero::delay(1ms);
        ++r;
        co_await talvero::delay(1ms);
        ++r;
      }(resumed),
      source.token());
  // One advance covers both waits: the first resumes at 1ms and sets the second for 2ms, which
  // still falls inside the span.
  clock.advance(2ms);
  ASSERT_EQ(resumed, 2);
  source.cancel();
  // Gives a wrongly queued resume the chance to run before the count is checked again.
  talvero::testsupport::runQueued();
  EXPECT_EQ(resumed, 2);
}

TEST(Destruction, DestroyingASuspendedTaskReleasesItsWait) {
  talvero::testsupport::VirtualClock clock;
  bool unwound = false, resumed = false;
  {
    auto task = [](bool& u, bool& r) -> Task<void> {
      Flag flag{&u};
      co_await talvero::delay(5ms);
      r = true;
    }(unwound, resumed);
    // Start it inside a race whose other branch ends first, so the frame is
    // destroyed while it waits on its timer.
    auto yielded = []() -> Task<int> {
      co_await talvero::yieldNow();
      co_return 1;
    };
    // yieldNow() does not wait on the clock, and the clock stands still here, so the 5ms branch
    // cannot end first.
    auto race = talvero::firstOf(std::move(task), yielded());
    auto winner = talvero::runUntilComplete(std::move(race));
    EXPECT_EQ(winner.index(), 1u);
  }
  EXPECT_TRUE(unwound);
  EXPECT_EQ(clock.pending(), 0u) << "the dead frame's timer is still set";
  // Goes well past the 5ms at which a timer left behind would have resumed the destroyed frame.
  clock.advance(1s);
  EXPECT_FALSE(resumed);
}

TEST(FirstOf, FirstToEndWinsWithValueOrException) {
  // The index is the argument's position, not the order of finishing. Both results are int, so
  // only the index tells the branches apart.
  auto r = talvero::runUntilComplete(talvero::firstOf(answerAfter(2s, 1), answerAfter(1ms, 2)));
  ASSERT_EQ(r.index(), 1u);
  EXPECT_EQ(std::get<1>(r), 2);

  // Mixed types: a void timeout against a value.
  auto timeout = []() -> Task<void> { co_await talvero::delay(1ms); };
  auto mixed = talvero::runUntilComplete(talvero::firstOf(answerAfter(1s, 5), timeout()));
  EXPECT_EQ(mixed.index(), 1u);

  // A failure also ends the race: the exception of the 1ms branch comes out, and the slower value
  // is not used instead.
  EXPECT_THROW(talvero::runUntilComplete(talvero::firstOf(answerAfter(1s, 1), failAfter(1ms))),
               std::runtime_error);
}

TEST(FirstOf, CancellingTheCallerCancelsTheRace) {
  talvero::testsupport::VirtualClock clock;
  CancelSource source;
  bool cancelled = false;
  talvero::spawn(
      [](bool& c) -> Task<void> {
        try {
          co_await talvero::firstOf(answerAfter(10s, 1), answerAfter(10s, 2));
        } catch (const Cancelled&) {
          c = true;
        }
      }(cancelled),
      source.token());
  clock.advance(2ms);
  // Two pending calls prove that both branches had started; after the cancel neither may remain.
  EXPECT_EQ(clock.pending(), 2u);
  source.cancel();
  ASSERT_TRUE(pumpUntil([&] { return cancelled; }));
  EXPECT_EQ(clock.pending(), 0u) << "a branch still waits";
}

TEST(CompletionTest, ResolvesWaitersOnceFromTheLoop) {
  Completion<int> done;
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    // Each waiter holds its own copy of the Completion, yet resolving the original reaches them
    // all, because copies share one state.
    talvero::spawn([](Completion<int> d, std::vector<int>& s) -> Task<void> { s.push_back(co_await d); }(done, seen));
  }
  done.resolve(9);
  done.resolve(10);  // ignored
  EXPECT_TRUE(seen.empty()) << "waiters resume from a fresh dispatch";
  ASSERT_TRUE(pumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<int>{9, 9, 9}));
  // Awaiting a settled completion does not wait.
  EXPECT_EQ(talvero::runUntilComplete([](Completion<int> d) -> Task<int> { co_return co_await d; }(done)), 9);

  // The failure is stored before anyone waits, and a later co_await still throws it.
  Completion<void> failed;
  failed.fail(std::make_exception_ptr(std::runtime_error("no")));
  EXPECT_THROW(talvero::runUntilComplete([](Completion<void> d) -> Task<void> { co_await d; }(failed)),
               std::runtime_error);
}

TEST(Worker, RunsOffTheLoopAndReturns) {
  auto loopThread = std::this_thread::get_id();
  auto task = [](std::thread::id loop) -> Task<bool> {
    // The id is taken inside the job and compared back in the coroutine, so equal ids would mean
    // that the job ran on the loop's thread.
    auto id = co_await talvero::onWorker<std::thread::id>([] { return std::this_thread::get_id(); });
    co_return id != loop;
  };
  EXPECT_TRUE(talvero::runUntilComplete(task(loopThread)));

  auto throwing = []() -> Task<int> { co_return co_await talvero::onWorker<int>([]() -> int { throw std::runtime_error("w"); }); };
  EXPECT_THROW(talvero::runUntilComplete(throwing()), std::runtime_error);
}

TEST(Worker, CancelledWaitDropsTheLateResult) {
  CancelSource source;
  std::atomic<bool> release{false};
  bool cancelled = false, got = false;
  // The job lets go of its function once its result was handled on the loop.
  auto held = std::make_shared<int>(0);
  std::weak_ptr<int> job = held;
  talvero::spawn(
      [](std::atomic<bool>& rel, bool& c, bool& g, std::shared_ptr<int> held) -> Task<void> {
        try {
          // The job takes over the only strong reference, so the weak pointer expires exactly when
          // the job's function is destroyed.
          co_await talvero::onWorker<int>([&rel, held = std::move(held)] {
            // Blocks only while the value is false. If release is set before the worker gets here,
            // the wait returns at once, so the order of the two threads does not matter.
            rel.wait(false);
            return 1;
          });
          g = true;
        } catch (const Cancelled&) {
          c = true;
        }
      }(release, cancelled, got, std::move(held)),
      source.token());
  source.cancel();
  ASSERT_TRUE(pumpUntil([&] { return cancelled; }));
  release = true;
  release.notify_all();
  // The job reads release from this test's stack, so the test must not return before the job is
  // gone. Only then does got show that the late result was dropped.
  ASSERT_TRUE(pumpUntil([&] { return job.expired(); }));
  EXPECT_FALSE(got);
}

TEST(Gio, SubprocessExitAndCallbackResolverOnce) {
  GError* error = nullptr;
  GSubprocess* proc = g_subprocess_new(G_SUBPROCESS_FLAGS_NONE, &error, "/bin/sh", "-c", "exit 3", nullptr);
  ASSERT_NE(proc, nullptr);
  // The result is a raw wait status, not the exit code: WEXITSTATUS has meaning only once
  // WIFEXITED holds, and then gives the 3 from the shell.
  int status = talvero::runUntilComplete(talvero::waitSubprocess(proc));
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  g_object_unref(proc);

  auto viaCallback = []() -> Task<int> {
    co_return co_await talvero::callback<int>([](talvero::Resolver<int> done) {
      // The starter returns before the timer fires, so a heap copy carries the resolver through
      // the gpointer. The callback deletes it and removes its source, so it runs just once.
      g_timeout_add(1, +[](gpointer d) -> gboolean {
        auto* r = static_cast<talvero::Resolver<int>*>(d);
        (*r)(5);
        (*r)(6);  // second call ignored
        delete r;
        return G_SOURCE_REMOVE;
      }, new talvero::Resolver<int>(done));
    });
  };
  EXPECT_EQ(talvero::runUntilComplete(viaCallback()), 5);

  // A callback API that answers at once, inside the starter.
  auto synchronous = []() -> Task<int> {
    // The answer comes before the coroutine has anything to be resumed from, so it must be kept
    // for the co_await. The delay after it checks that the task can still wait normally.
    int a = co_await talvero::callback<int>([](talvero::Resolver<int> done) { done(8); });
    co_await talvero::delay(1ms);
    co_return a;
  };
  EXPECT_EQ(talvero::runUntilComplete(synchronous()), 8);
}

// A token can be asked after its Lifetime is gone. Destroying the Lifetime and calling end() on it
// have the same effect on the token, whether read by alive() or as a bool.
TEST(LifetimeTest, TokenReportsEnd) {
  auto life = std::make_unique<talvero::Lifetime>();
  auto token = life->token();
  EXPECT_TRUE(token.alive());
  life.reset();
  EXPECT_FALSE(token.alive());
  talvero::Lifetime other;
  auto t2 = other.token();
  other.end();
  EXPECT_FALSE(t2);
}
