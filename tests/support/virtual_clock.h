// A clock the test moves by hand. Install it before building what waits;
// advance() runs every call that falls due, in time order, with now() at
// its due time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include "app/core/async/clock.h"

namespace talvero::testsupport {

class VirtualClock : public Clock {
 public:
  VirtualClock() : now_(std::chrono::hours(1000)), override_(*this) {}

  TimePoint now() const override { return now_; }

  ClockCallPtr schedule(Duration after, std::function<void()> fire) override {
    auto call = std::make_shared<ClockCall>(std::move(fire));
    queue_.emplace(Key{now_ + std::max(after, Duration::zero()), ++seq_}, call);
    return call;
  }

  // Moves time forward by span, running what falls due on the way (also
  // calls scheduled by calls that ran, when they fall inside the span).
  void advance(Duration span) {
    const TimePoint target = now_ + span;
    for (;;) {
      drop();
      if (queue_.empty() || queue_.begin()->first.due > target) break;
      auto node = queue_.extract(queue_.begin());
      now_ = node.key().due;
      node.mapped()->fire();
    }
    now_ = target;
  }

  // Runs the calls due now (a zero span).
  void runDue() { advance(Duration::zero()); }

  // Calls not yet fired nor cancelled.
  std::size_t pending() {
    drop();
    return queue_.size();
  }

  // How far the next pending call is; Duration::max() when none.
  Duration untilNext() {
    drop();
    if (queue_.empty()) return Duration::max();
    return std::chrono::duration_cast<Duration>(queue_.begin()->first.due - now_);
  }

 private:
  struct Key {
    TimePoint due;
    std::uint64_t seq;
    bool operator<(const Key& other) const { return due != other.due ? due < other.due : seq < other.seq; }
  };
  void drop() {
    for (auto it = queue_.begin(); it != queue_.end();) {
      it = it->second->pending() ? std::next(it) : queue_.erase(it);
    }
  }

  TimePoint now_;
  std::uint64_t seq_ = 0;
  std::multimap<Key, ClockCallPtr> queue_;
  ClockOverride override_;
};

// A clock whose now() the test sets by hand, while every call still runs on
// the clock installed before it (GLib's): for a rule that reads the time but
// does not wait on it, in a test that also waits on the real main loop.
class HandSetNow : public Clock {
 public:
  HandSetNow() : waits_(appClock()), now_(std::chrono::hours(1000)), override_(*this) {}

  TimePoint now() const override { return now_; }
  ClockCallPtr schedule(Duration after, std::function<void()> fire) override {
    return waits_.schedule(after, std::move(fire));
  }

  void set(TimePoint at) { now_ = at; }
  HandSetNow& operator+=(Duration span) {
    now_ += span;
    return *this;
  }

 private:
  Clock& waits_;
  TimePoint now_;
  ClockOverride override_;
};

}  // namespace talvero::testsupport
