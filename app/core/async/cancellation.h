// Cancellation of coroutines: a CancelSource cancels every wait of the tasks
// spawned with its token; the pending await throws Cancelled. Awaited
// sub-tasks share their parent's cancellation.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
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

}  // namespace talvero
