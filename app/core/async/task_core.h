// Task<T>: a lazy coroutine producing T (or throwing). Awaiting it starts it;
// destroying an unfinished Task destroys its frame, and every awaiter in the
// frame releases what it waits on, so nothing resumes a dead frame.
// spawn() runs a Task<void> detached; runUntilComplete() drives the main
// context until a task ends.
#pragma once

#include <glib.h>

#include <coroutine>
#include <exception>
#include <functional>
#include <stdexcept>
#include <utility>

#include "app/core/async/cancellation.h"
#include "app/core/async/suspension.h"

namespace talvero {

// ---------------------------------------------------------------- Task

template <class T = void>
class [[nodiscard]] Task;

namespace detail {

template <class T>
struct TaskPromiseBase : PromiseBase {
  std::coroutine_handle<> continuation;
  Result<T> result;

  std::suspend_always initial_suspend() noexcept { return {}; }

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
      auto next = h.promise().continuation;
      return next ? next : std::noop_coroutine();
    }
    void await_resume() noexcept {}
  };
  FinalAwaiter final_suspend() noexcept { return {}; }

  void unhandled_exception() noexcept {
    if constexpr (std::is_void_v<T>) {
      result.error = std::current_exception();
    } else {
      result.slot.template emplace<2>(std::current_exception());
    }
  }
};

template <class T>
struct TaskPromise : TaskPromiseBase<T> {
  Task<T> get_return_object() noexcept;
  template <class U>
  void return_value(U&& value) {
    this->result.set(T(std::forward<U>(value)));
  }
};

template <>
struct TaskPromise<void> : TaskPromiseBase<void> {
  Task<void> get_return_object() noexcept;
  void return_void() noexcept {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
 public:
  using promise_type = detail::TaskPromise<T>;
  using value_type = T;
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  explicit Task(Handle h) : handle_(h) {}
  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() { reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return handle_ && handle_.done(); }

  // Awaiting a task starts it; it shares the awaiting coroutine's cancellation.
  auto operator co_await() && noexcept { return Awaiter{handle_}; }
  auto operator co_await() & noexcept { return Awaiter{handle_}; }

  // Internal: start with a given cancellation and continuation.
  Handle handle() const { return handle_; }

 private:
  struct Awaiter {
    Handle handle;
    bool await_ready() const noexcept { return !handle || handle.done(); }
    template <detail::OurPromise P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
      handle.promise().continuation = parent;
      handle.promise().cancel = parent.promise().cancel;
      return handle;
    }
    T await_resume() {
      if (!handle) throw std::logic_error("awaiting an empty Task");
      return handle.promise().result.take();
    }
  };

  void reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

namespace detail {
template <class T>
Task<T> TaskPromise<T>::get_return_object() noexcept {
  return Task<T>(std::coroutine_handle<TaskPromise<T>>::from_promise(*this));
}
inline Task<void> TaskPromise<void>::get_return_object() noexcept {
  return Task<void>(std::coroutine_handle<TaskPromise<void>>::from_promise(*this));
}

// A detached coroutine: started by hand once its cancellation is set, it
// destroys itself at its end.
struct Detached {
  struct promise_type : PromiseBase {
    Detached get_return_object() noexcept {
      return Detached{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { logEscapedException(std::current_exception()); }
  };
  std::coroutine_handle<promise_type> handle;
};

Detached runDetached(Task<void> task, std::function<void(std::exception_ptr)> onDone);

}  // namespace detail

// Runs a Task<void> detached, with an optional cancellation token. It starts
// at once and runs until its first wait.
void spawn(Task<void> task, CancelToken cancel = nullptr);

// Detached, with a callback when it ends (error is null on success). For the
// library's own drivers and tests.
void spawnWithCallback(Task<void> task, CancelToken cancel, std::function<void(std::exception_ptr)> onDone);

// ---------------------------------------------------------------- driving

// Iterates the thread-default main context until the task ends; returns its
// value or rethrows. For tests and synchronous edges only.
template <class T>
T runUntilComplete(Task<T> task) {
  detail::Result<T> out;
  bool finished = false;
  auto driver = [](Task<T> t, detail::Result<T>& r, bool& fin) -> Task<void> {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await std::move(t);
      } else {
        r.set(co_await std::move(t));
      }
    } catch (...) {
      if constexpr (std::is_void_v<T>) {
        r.error = std::current_exception();
      } else {
        r.slot.template emplace<2>(std::current_exception());
      }
    }
    fin = true;
  };
  spawn(driver(std::move(task), out, finished));
  GMainContext* context = g_main_context_ref_thread_default();
  while (!finished) g_main_context_iteration(context, TRUE);
  g_main_context_unref(context);
  return out.take();
}

}  // namespace talvero
