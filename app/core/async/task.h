// Coroutines on the GLib main loop.
//
// Task<T>          a lazy coroutine producing T (or throwing). Awaiting it starts
//                  it; destroying an unfinished Task destroys its frame, and every
//                  awaiter in the frame releases what it waits on (timer, GIO
//                  call, worker result), so nothing resumes a dead frame.
// spawn(task)      runs a Task<void> detached: it starts at once, runs until its
//                  first wait, and owns itself. An exception that escapes it is
//                  logged at debug level; nothing ever propagates into GLib.
// delay(ms)        waits on a GLib timeout.
// gio(start)       waits for one GIO-style async call (GAsyncReadyCallback).
// onWorker(fn)     runs fn on GLib's worker pool and resumes on the loop.
// Completion<T>    a one-shot result that code resolves and coroutines await.
// callback<T>(fn)  adapts a callback API: fn receives a Resolver<T>.
// firstOf(a, b..)  races tasks; the first to finish (value or exception) wins
//                  and the others are destroyed.
// Cancellation     a CancelSource cancels every wait of the tasks spawned with
//                  its token: the pending await throws Cancelled. Awaited
//                  sub-tasks share their parent's cancellation.
// Lifetime         a screen owns a Lifetime; its waiting work holds a
//                  LifetimeToken and checks alive() after every wait.
// runUntilComplete drives the thread-default main context until a task ends
//                  (tests and synchronous edges only).
//
// Compiler: build with clang (the project's CMake picks clang++-16). GCC 12
// destroys some temporaries inside a co_await operand twice (a lambda that
// captures by value and is converted to std::function, a ?: temporary).
//
// Resumption: a completed GIO call, timer or worker result resumes the waiting
// coroutine directly from its main-loop callback. Completion::resolve and
// cancellation resume from a fresh main-loop dispatch (an idle source), never
// inside the caller's stack.
#pragma once

#include <gio/gio.h>
#include <glib.h>

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace talvero {

// Thrown from an await whose task was cancelled.
struct Cancelled : std::exception {
  const char* what() const noexcept override { return "cancelled"; }
};

// ---------------------------------------------------------------- cancellation

class CancelState {
 public:
  CancelState() = default;
  ~CancelState();
  CancelState(const CancelState&) = delete;
  CancelState& operator=(const CancelState&) = delete;

  bool cancelled() const { return cancelled_; }
  // Runs every registered callback once. Later calls do nothing.
  void cancel();
  // Registers a callback run on cancel(); returns an id for remove().
  std::size_t onCancel(std::function<void()> callback);
  void remove(std::size_t id);
  // A state that is cancelled with its parent (and on its own).
  static std::shared_ptr<CancelState> childOf(const std::shared_ptr<CancelState>& parent);

 private:
  bool cancelled_ = false;
  std::size_t nextId_ = 1;
  std::vector<std::pair<std::size_t, std::function<void()>>> callbacks_;
  std::shared_ptr<CancelState> parent_;
  std::size_t parentId_ = 0;
};

using CancelToken = std::shared_ptr<CancelState>;

class CancelSource {
 public:
  CancelSource() : state_(std::make_shared<CancelState>()) {}
  void cancel() { state_->cancel(); }
  bool cancelled() const { return state_->cancelled(); }
  CancelToken token() const { return state_; }

 private:
  CancelToken state_;
};

// ---------------------------------------------------------------- lifetime

class LifetimeToken {
 public:
  LifetimeToken() = default;
  bool alive() const { return !alive_.expired(); }
  explicit operator bool() const { return alive(); }

 private:
  friend class Lifetime;
  explicit LifetimeToken(std::weak_ptr<int> alive) : alive_(std::move(alive)) {}
  std::weak_ptr<int> alive_;
};

// Owned by a screen; tokens report alive() until the Lifetime is destroyed
// or end() is called.
class Lifetime {
 public:
  Lifetime() : alive_(std::make_shared<int>(0)) {}
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;
  LifetimeToken token() const { return LifetimeToken(alive_); }
  void end() { alive_.reset(); }

 private:
  std::shared_ptr<int> alive_;
};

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

// ---------------------------------------------------------------- delay

namespace detail {
class DelayAwaiter : public SuspensionAwaiter<void> {
 public:
  explicit DelayAwaiter(std::chrono::milliseconds ms) : ms_(ms) {}

 protected:
  void start(const std::shared_ptr<ValueSuspension<void>>& state) override;

 private:
  std::chrono::milliseconds ms_;
};
}  // namespace detail

// co_await delay(std::chrono::milliseconds(300)); a zero delay still yields
// to the main loop once.
inline detail::DelayAwaiter delay(std::chrono::milliseconds ms) { return detail::DelayAwaiter(ms); }

// Yields to the main loop once (an idle dispatch).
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

// ---------------------------------------------------------------- Completion

// A one-shot result: resolve() or fail() once; any number of coroutines await
// it, before or after it is settled. Waiters resume from a fresh dispatch.
template <class T = void>
class Completion {
  struct State {
    bool settled = false;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    std::exception_ptr error;
    std::vector<std::weak_ptr<detail::ValueSuspension<void>>> waiters;
  };

 public:
  Completion() : state_(std::make_shared<State>()) {}

  bool settled() const { return state_->settled; }

  template <class... U>
  void resolve(U&&... value) {
    if (state_->settled) return;
    state_->settled = true;
    if constexpr (!std::is_void_v<T>) state_->value.emplace(std::forward<U>(value)...);
    wake();
  }
  void fail(std::exception_ptr error) {
    if (state_->settled) return;
    state_->settled = true;
    state_->error = std::move(error);
    wake();
  }

  class Awaiter : public detail::SuspensionAwaiter<void> {
   public:
    explicit Awaiter(std::shared_ptr<State> s) : s_(std::move(s)) {}
    bool await_ready() const noexcept { return s_->settled; }
    template <detail::OurPromise P>
    bool await_suspend(std::coroutine_handle<P> handle) {
      return detail::SuspensionAwaiter<void>::await_suspend(handle);
    }
    T await_resume() {
      detail::SuspensionAwaiter<void>::await_resume();  // Cancelled
      if (s_->error) std::rethrow_exception(s_->error);
      if constexpr (!std::is_void_v<T>) return *s_->value;
    }

   protected:
    void start(const std::shared_ptr<detail::ValueSuspension<void>>& state) override {
      s_->waiters.push_back(state);
    }

   private:
    std::shared_ptr<State> s_;
  };

  // Awaiting yields a copy of the value (or rethrows the failure).
  Awaiter operator co_await() const { return Awaiter(state_); }

 private:
  void wake() {
    auto waiters = std::move(state_->waiters);
    for (auto& weak : waiters) {
      if (auto s = weak.lock(); s && s->claim()) s->resumeLater();
    }
  }
  std::shared_ptr<State> state_;
};

// ---------------------------------------------------------------- firstOf

namespace detail {

template <class T>
using Slot = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

// A branch of a race: started by hand once its cancellation is set, then
// suspended at its end until the race destroys it.
struct Branch {
  struct promise_type : PromiseBase {
    Branch get_return_object() noexcept {
      return Branch{std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { logEscapedException(std::current_exception()); }
  };
  std::coroutine_handle<promise_type> handle;
};

template <class V>
struct Race {
  std::optional<V> value;
  std::exception_ptr error;
  Completion<void> done;
};

template <std::size_t I, class T, class V>
Branch runBranch(Task<T> task, std::shared_ptr<Race<V>> race) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      if (!race->done.settled()) race->value.emplace(std::in_place_index<I>, std::monostate{});
    } else {
      auto v = co_await std::move(task);
      if (!race->done.settled()) race->value.emplace(std::in_place_index<I>, std::move(v));
    }
  } catch (...) {
    if (!race->done.settled()) race->error = std::current_exception();
  }
  race->done.resolve();
}

struct CurrentCancelAwaiter {
  CancelToken token;
  bool await_ready() const noexcept { return false; }
  template <OurPromise P>
  bool await_suspend(std::coroutine_handle<P> h) noexcept {
    token = h.promise().cancel;
    return false;
  }
  CancelToken await_resume() noexcept { return token; }
};

struct BranchGuard {
  std::vector<std::coroutine_handle<Branch::promise_type>> handles;
  ~BranchGuard() {
    for (auto h : handles) h.destroy();
  }
};

}  // namespace detail

// The cancellation token of the running coroutine (may be null).
inline detail::CurrentCancelAwaiter currentCancel() { return {}; }

// Races the tasks: the first to end wins; its value (std::monostate for void)
// is returned in the variant at its index, or its exception is rethrown. The
// others are destroyed where they wait. Cancelling the caller cancels all.
template <class... Ts>
Task<std::variant<detail::Slot<Ts>...>> firstOf(Task<Ts>... tasks) {
  using V = std::variant<detail::Slot<Ts>...>;
  auto parent = co_await currentCancel();
  auto cancel = parent ? CancelState::childOf(parent) : std::make_shared<CancelState>();
  auto race = std::make_shared<detail::Race<V>>();
  std::tuple<Task<Ts>...> all{std::move(tasks)...};
  detail::BranchGuard guard;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (guard.handles.push_back(detail::runBranch<I>(std::move(std::get<I>(all)), race).handle), ...);
  }(std::index_sequence_for<Ts...>{});
  for (auto h : guard.handles) h.promise().cancel = cancel;
  for (auto h : guard.handles) {
    if (race->done.settled()) break;
    h.resume();
  }
  co_await race->done;
  if (race->error) std::rethrow_exception(race->error);
  co_return std::move(*race->value);
}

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
