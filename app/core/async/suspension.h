// The machinery under every awaiter: the promise base that carries the
// cancellation, the shared state of one suspended await, and the result slot
// of a coroutine.
//
// Resumption: a completed GIO call, timer or worker result resumes the waiting
// coroutine directly from its main-loop callback. Completion::resolve and
// cancellation resume from a fresh main-loop dispatch (an idle source), never
// inside the caller's stack.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/async/cancellation.h"

namespace talvero {

namespace detail {

// Every coroutine type of this library carries its cancellation state.
struct PromiseBase {
  CancelToken cancel;
};

template <class P>
concept OurPromise = std::is_base_of_v<PromiseBase, P>;

// Shared state between one suspended await and whatever completes it.
// It outlives the await when a late callback still refers to it.
class Suspension : public std::enable_shared_from_this<Suspension> {
 public:
  virtual ~Suspension();

  // Starts waiting: remembers the coroutine, hooks cancellation. Returns
  // false when the wait ended before it began (already cancelled).
  bool arm(std::coroutine_handle<> handle, const CancelToken& cancel);
  // Claims the right to finish; false when already finished.
  bool claim();
  // Resumes the coroutine now (from a main-loop callback).
  void resumeNow();
  // Resumes the coroutine from an idle source of the thread-default context.
  void resumeLater();
  // The awaiting frame is going away: never resume, release the operation.
  void abandon();
  // Releases the underlying operation (remove a timer, cancel a GIO call).
  std::function<void()> release;
  std::exception_ptr error;
  // True while the operation is being started; a completion then does not
  // resume (the coroutine is not suspended yet) and the await goes on at once.
  bool starting = false;
  bool completedWhileStarting();

 private:
  void unhookCancel();
  std::coroutine_handle<> handle_;
  CancelToken cancel_;
  std::size_t cancelId_ = 0;
  bool finished_ = false;
  bool abandoned_ = false;
  bool resumeDuringStart_ = false;
};

template <class T>
class ValueSuspension : public Suspension {
 public:
  std::optional<T> value;
};

template <>
class ValueSuspension<void> : public Suspension {};

// Base of every awaiter built on a Suspension: arms on suspend, abandons on
// destruction, rethrows on resume.
template <class T>
class SuspensionAwaiter {
 public:
  SuspensionAwaiter() : state_(std::make_shared<ValueSuspension<T>>()) {}
  SuspensionAwaiter(SuspensionAwaiter&&) = default;
  ~SuspensionAwaiter() {
    if (state_) state_->abandon();
  }

  bool await_ready() const noexcept { return false; }

  template <OurPromise P>
  bool await_suspend(std::coroutine_handle<P> handle) {
    if (!state_->arm(handle, handle.promise().cancel)) return false;
    state_->starting = true;
    start(state_);
    state_->starting = false;
    // Completed inside start(): carry on without suspending.
    return !state_->completedWhileStarting();
  }

  T await_resume() {
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return std::move(*state_->value);
  }

 protected:
  // Begins the operation; it completes the suspension later.
  virtual void start(const std::shared_ptr<ValueSuspension<T>>& state) = 0;
  std::shared_ptr<ValueSuspension<T>> state_;
};

template <class T>
struct Result {
  std::variant<std::monostate, T, std::exception_ptr> slot;
  void set(T v) { slot.template emplace<1>(std::move(v)); }
  T take() {
    if (slot.index() == 2) std::rethrow_exception(std::get<2>(slot));
    return std::move(std::get<1>(slot));
  }
};

template <>
struct Result<void> {
  std::exception_ptr error;
  void take() {
    if (error) std::rethrow_exception(error);
  }
};

void logEscapedException(std::exception_ptr error) noexcept;

}  // namespace detail

}  // namespace talvero
