/*
 * Keeps the callbacks that run when a task is cancelled, and links a child state to its parent so
 * that cancelling the parent reaches the child but not the reverse.
 */
#include "app/core/async/cancellation.h"

#include <algorithm>

namespace talvero {

CancelState::~CancelState() {
  if (parent_) parent_->remove(parentId_);
}

void CancelState::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // Callbacks may call remove() or onCancel() on this state, so the loop walks a local list that
  // those calls cannot change.
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (auto& entry : callbacks) entry.second();
}

std::size_t CancelState::onCancel(std::function<void()> callback) {
  std::size_t id = nextId_++;
  callbacks_.emplace_back(id, std::move(callback));
  return id;
}

void CancelState::remove(std::size_t id) {
  std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
}

std::shared_ptr<CancelState> CancelState::childOf(const std::shared_ptr<CancelState>& parent) {
  auto child = std::make_shared<CancelState>();
  if (!parent) return child;
  if (parent->cancelled()) {
    child->cancelled_ = true;
    return child;
  }
  // The child owns its parent, so a strong pointer here would form a cycle.
  std::weak_ptr<CancelState> weak = child;
  child->parent_ = parent;
  child->parentId_ = parent->onCancel([weak] {
    if (auto c = weak.lock()) c->cancel();
  });
  return child;
}

}  // namespace talvero
