// Driving the thread's default main loop from a test.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace talvero::testsupport {

// Runs the default main context until done() holds or the time is up;
// returns done()'s last answer (done() is asked once per round: a probe with
// side effects is never asked again after it said yes).
inline bool waitFor(const std::function<bool()>& done,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  const gint64 deadline = g_get_monotonic_time() + gint64(limit.count()) * 1000;
  for (;;) {
    if (done()) return true;
    if (g_get_monotonic_time() >= deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

// Like waitFor, for a costly probe: done() is asked at most once per
// interval, the main loop running in between.
inline bool pollFor(const std::function<bool()>& done, std::chrono::milliseconds interval,
                    std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  gint64 next = 0;
  return waitFor(
      [&] {
        const gint64 now = g_get_monotonic_time();
        if (now < next) return false;
        next = now + gint64(interval.count()) * 1000;
        return done();
      },
      limit);
}

// Handles what the default main context has ready (queued events, a yield
// to the loop, a result already delivered), without waiting for more.
inline void runQueued() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the default main context for a while (the benchmarks let background
// work settle between measured runs; tests wait on events instead).
inline void settle(std::chrono::milliseconds span = std::chrono::milliseconds(50)) {
  waitFor([] { return false; }, span);
}

}  // namespace talvero::testsupport
