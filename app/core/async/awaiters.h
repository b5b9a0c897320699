// What a coroutine waits on: the clock (delay), a main-loop yield, one GIO async call
// (gio), a callback API (callback), GLib's worker pool (onWorker) and a
// subprocess's end.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "app/core/async/clock.h"
#include "app/core/async/suspension.h"
#include "app/core/async/task_core.h"

namespace talvero {

// ---------------------------------------------------------------- delay

namespace detail {
class DelayAwaiter : public SuspensionAwaiter<void> {
 public:
  DelayAwaiter(std::chrono::milliseconds ms, bool onClock) : ms_(ms), onClock_(onClock) {}

 protected:
  void start(const std::shared_ptr<ValueSuspension<void>>& state) override;

 private:
  std::chrono::milliseconds ms_;
  bool onClock_;
};
}  // namespace detail

// co_await delay(std::chrono::milliseconds(300)); waits on the app clock
// (a test's virtual clock when one is installed).
inline detail::DelayAwaiter delay(std::chrono::milliseconds ms) { return detail::DelayAwaiter(ms, true); }

// Yields to the main loop once (a dispatch of the real loop, not the clock).
detail::DelayAwaiter yieldNow();

// ---------------------------------------------------------------- GIO calls

// The outcome of one GIO async call: the source object and the result, both
// referenced, for the caller's *_finish function.
class GioResult {
 public:
  GioResult() = default;
  GioResult(GObject* source, GAsyncResult* result);
  GioResult(const GioResult&) = delete;
  GioResult& operator=(const GioResult&) = delete;
  GioResult(GioResult&& other) noexcept;
  GioResult& operator=(GioResult&& other) noexcept;
  ~GioResult();
  GObject* source() const { return source_; }
  GAsyncResult* get() const { return result_; }

 private:
  GObject* source_ = nullptr;
  GAsyncResult* result_ = nullptr;
};

using GioStarter = std::function<void(GCancellable*, GAsyncReadyCallback, gpointer)>;

namespace detail {
class GioAwaiter : public SuspensionAwaiter<GioResult> {
 public:
  explicit GioAwaiter(GioStarter starter) : starter_(std::move(starter)) {}

 protected:
  void start(const std::shared_ptr<ValueSuspension<GioResult>>& state) override;

 private:
  GioStarter starter_;
};
}  // namespace detail

// co_await gio([&](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
//   g_file_load_contents_async(file, c, cb, data);
// });
// The starter must start exactly one call that reports through (cb, data).
// Cancelling the task cancels the GCancellable and throws Cancelled at once.
inline detail::GioAwaiter gio(GioStarter starter) { return detail::GioAwaiter(std::move(starter)); }

// Waits for a subprocess to end; returns g_subprocess_get_status (raw wait status).
Task<int> waitSubprocess(GSubprocess* process);

// ---------------------------------------------------------------- callbacks

// Completes one callback-based wait; calling it after the first time, or after
// the waiting frame is gone, does nothing. Copyable.
template <class T>
class Resolver {
 public:
  explicit Resolver(std::weak_ptr<detail::ValueSuspension<T>> state) : state_(std::move(state)) {}

  template <class... U>
  void operator()(U&&... value) const {
    auto s = state_.lock();
    if (!s || !s->claim()) return;
    if constexpr (!std::is_void_v<T>) s->value.emplace(std::forward<U>(value)...);
    s->resumeNow();
  }
  void fail(std::exception_ptr error) const {
    auto s = state_.lock();
    if (!s || !s->claim()) return;
    s->error = std::move(error);
    s->resumeNow();
  }

 private:
  std::weak_ptr<detail::ValueSuspension<T>> state_;
};

namespace detail {
template <class T>
class CallbackAwaiter : public SuspensionAwaiter<T> {
 public:
  explicit CallbackAwaiter(std::function<void(Resolver<T>)> starter) : starter_(std::move(starter)) {}

 protected:
  void start(const std::shared_ptr<ValueSuspension<T>>& state) override {
    starter_(Resolver<T>(state));
  }

 private:
  std::function<void(Resolver<T>)> starter_;
};
}  // namespace detail

// co_await callback<bool>([&](Resolver<bool> done) { launcher.launch(uri, done); });
// The resolver may also be called synchronously inside the starter.
template <class T>
detail::CallbackAwaiter<T> callback(std::function<void(Resolver<T>)> starter) {
  return detail::CallbackAwaiter<T>(std::move(starter));
}

// ---------------------------------------------------------------- worker

namespace detail {
struct WorkerJob {
  std::function<void()> run;      // on a worker thread
  std::function<void()> deliver;  // back on the main loop, after run
};
void runOnWorkerPool(std::shared_ptr<WorkerJob> job);

template <class T>
class WorkerAwaiter : public SuspensionAwaiter<T> {
 public:
  explicit WorkerAwaiter(std::function<T()> fn) : fn_(std::move(fn)) {}

 protected:
  void start(const std::shared_ptr<ValueSuspension<T>>& state) override {
    auto out = std::make_shared<Result<T>>();
    auto job = std::make_shared<WorkerJob>();
    job->run = [fn = std::move(fn_), out]() {
      try {
        if constexpr (std::is_void_v<T>) {
          fn();
        } else {
          out->set(fn());
        }
      } catch (...) {
        if constexpr (std::is_void_v<T>) {
          out->error = std::current_exception();
        } else {
          out->slot.template emplace<2>(std::current_exception());
        }
      }
    };
    std::weak_ptr<ValueSuspension<T>> weak = state;
    job->deliver = [weak, out]() {
      auto s = weak.lock();
      if (!s || !s->claim()) return;  // cancelled or abandoned: drop the result
      try {
        if constexpr (std::is_void_v<T>) {
          out->take();
        } else {
          s->value.emplace(out->take());
        }
      } catch (...) {
        s->error = std::current_exception();
      }
      s->resumeNow();
    };
    runOnWorkerPool(std::move(job));
  }

 private:
  std::function<T()> fn_;
};
}  // namespace detail

// co_await onWorker<Json>([body = std::move(body)] { return parse(body); });
// fn runs on GLib's shared worker pool and must not touch loop-only state.
// A cancelled wait throws Cancelled at once; the worker's late result is dropped.
template <class T>
detail::WorkerAwaiter<T> onWorker(std::function<T()> fn) {
  return detail::WorkerAwaiter<T>(std::move(fn));
}

// Lets go of `value` on GLib's worker pool: freeing a long list takes a
// while. The value must no longer be reached from the main loop.
template <class T>
void releaseOnWorker(std::shared_ptr<T> value) {
  auto job = std::make_shared<detail::WorkerJob>();
  job->run = [value = std::move(value)]() mutable { value.reset(); };
  job->deliver = [] {};
  detail::runOnWorkerPool(std::move(job));
}

}  // namespace talvero
