// firstOf(a, b..) races tasks; the first to finish (value or exception) wins
// and the others are destroyed.
#pragma once

#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/async/cancellation.h"
#include "app/core/async/completion.h"
#include "app/core/async/suspension.h"
#include "app/core/async/task_core.h"

namespace talvero {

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

}  // namespace talvero
