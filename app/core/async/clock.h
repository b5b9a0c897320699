// The program's one clock. Every wait on time (delays, timeouts, polls,
// watchdogs, countdowns) asks it for the time and schedules through it.
// The program runs on GLib's monotonic time and timeout sources; a test
// installs a virtual clock and advances it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace talvero {

// One scheduled call. cancel() may come at any time, also after the clock
// that scheduled it is gone; a cancelled or fired call never runs (again).
class ClockCall {
 public:
  explicit ClockCall(std::function<void()> fire) : fire_(std::move(fire)) {}
  virtual ~ClockCall() = default;
  ClockCall(const ClockCall&) = delete;
  ClockCall& operator=(const ClockCall&) = delete;

  void cancel();
  bool pending() const { return !done_; }
  // Runs the call once (the clock's side).
  void fire();

 protected:
  virtual void onCancel() {}

 private:
  std::function<void()> fire_;
  bool done_ = false;
};

using ClockCallPtr = std::shared_ptr<ClockCall>;

class Clock {
 public:
  using Duration = std::chrono::milliseconds;
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  // Calls fire once from the main loop `after` from now (a negative span
  // counts as zero). The clock keeps the call until it fires or is cancelled.
  virtual ClockCallPtr schedule(Duration after, std::function<void()> fire) = 0;
};

// The clock every wait uses: GLib's, unless a test installed another.
Clock& appClock();

// Installs `clock` for this object's life (tests); the previous one comes back.
class ClockOverride {
 public:
  explicit ClockOverride(Clock& clock);
  ~ClockOverride();
  ClockOverride(const ClockOverride&) = delete;
  ClockOverride& operator=(const ClockOverride&) = delete;

 private:
  Clock* previous_;
};

// A one-shot or repeating timer on the clock; it stops when destroyed, and
// may be stopped or destroyed from inside its own callback.
class Timer {
 public:
  Timer() = default;
  ~Timer() { stop(); }
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // Calls fire once after `after`; replaces whatever the timer ran before.
  void once(Clock::Duration after, std::function<void()> fire);
  // Calls tick every period until it returns false or the timer stops.
  void every(Clock::Duration period, std::function<bool()> tick);
  void stop();
  bool active() const { return state_ && state_->call && state_->call->pending(); }

 private:
  struct State {
    ClockCallPtr call;
    Clock::Duration period{0};
    std::function<bool()> tick;
    bool stopped = false;
  };
  static void arm(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

}  // namespace talvero
