/*
 * Runs timed calls as GLib timeout sources and lets the clock in use be swapped. A Timer gives
 * each run its own State; arm() schedules one call on appClock(), and that call runs the tick and
 * arms again while the tick returns true. Stopping marks the State and cancels its pending call,
 * so a restart begins with a fresh one.
 */
#include "app/core/async/clock.h"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace talvero {

void ClockCall::cancel() {
  if (done_) return;
  done_ = true;
  fire_ = nullptr;
  onCancel();
}

void ClockCall::fire() {
  if (done_) return;
  done_ = true;
  // Moving the function out frees its captures when this returns, even if someone still holds the
  // call.
  auto fire = std::move(fire_);
  fire_ = nullptr;
  if (fire) fire();
}

namespace {

// A GLib timeout source on the thread-default main context.
class GlibCall : public ClockCall {
 public:
  using ClockCall::ClockCall;
  ~GlibCall() override {
    if (source_) g_source_unref(source_);
  }
  void attach(Clock::Duration after, const std::shared_ptr<GlibCall>& self) {
    // A span of -5 ms becomes 0, and one above G_MAXUINT is cut to it, because the cast to guint
    // would wrap.
    const long long ms = std::clamp<long long>(after.count(), 0, G_MAXUINT);
    source_ = g_timeout_source_new(static_cast<guint>(ms));
    // The source holds the call until it fires or is destroyed.
    g_source_set_callback(source_, fired, new std::shared_ptr<GlibCall>(self), dropRef);
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source_, context);
    g_main_context_unref(context);
  }

 protected:
  void onCancel() override {
    // Destroying the source also runs dropRef, which gives up the source's share of this call.
    if (source_) g_source_destroy(source_);
  }

 private:
  static gboolean fired(gpointer data) {
    auto call = *static_cast<std::shared_ptr<GlibCall>*>(data);
    call->fire();
    return G_SOURCE_REMOVE;
  }
  static void dropRef(gpointer data) { delete static_cast<std::shared_ptr<GlibCall>*>(data); }
  GSource* source_ = nullptr;
};

class GlibClock : public Clock {
 public:
  TimePoint now() const override {
    // GLib's monotonic time and steady_clock read the same clock on Linux;
    // go through GLib so both agree with timeout sources.
    return TimePoint(std::chrono::microseconds(g_get_monotonic_time()));
  }
  ClockCallPtr schedule(Duration after, std::function<void()> fire) override {
    auto call = std::make_shared<GlibCall>(std::move(fire));
    call->attach(after, call);
    return call;
  }
};

Clock*& currentClock() {
  static GlibClock glib;
  static Clock* current = &glib;
  return current;
}

}  // namespace

Clock& appClock() { return *currentClock(); }

// Nested overrides must end in reverse order, since each puts back the clock it found.
ClockOverride::ClockOverride(Clock& clock) : previous_(currentClock()) { currentClock() = &clock; }
ClockOverride::~ClockOverride() { currentClock() = previous_; }

void Timer::once(Clock::Duration after, std::function<void()> fire) {
  stop();
  auto state = std::make_shared<State>();
  state->period = after;
  state->tick = [fire = std::move(fire)] {
    fire();
    return false;
  };
  state_ = state;
  arm(state);
}

void Timer::every(Clock::Duration period, std::function<bool()> tick) {
  stop();
  auto state = std::make_shared<State>();
  state->period = period;
  state->tick = std::move(tick);
  state_ = state;
  arm(state);
}

void Timer::arm(const std::shared_ptr<State>& state) {
  // The State holds the call, so a strong pointer in the call's function would keep both alive in
  // a cycle.
  std::weak_ptr<State> weak = state;
  state->call = appClock().schedule(state->period, [weak] {
    auto s = weak.lock();
    if (!s || s->stopped) return;
    // The callback may stop or destroy the timer: s keeps the state alive.
    auto tick = s->tick;
    const bool again = tick();
    // The next period starts after the tick returns: with 100 ms and a tick that takes 30 ms,
    // ticks begin about 130 ms apart.
    if (again && !s->stopped) arm(s);
  });
}

void Timer::stop() {
  if (!state_) return;
  // A tick that stops its own timer is past cancelling, as its call is already done; this flag is
  // what keeps it from arming again.
  state_->stopped = true;
  if (state_->call) state_->call->cancel();
  state_.reset();
}

}  // namespace talvero
