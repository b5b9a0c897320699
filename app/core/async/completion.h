// Completion<T>: a one-shot result that code resolves and coroutines await.
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/core/async/suspension.h"

namespace talvero {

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

}  // namespace talvero
