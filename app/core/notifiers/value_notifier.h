// Change notifiers: listeners called on the main thread after a change.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/async/task.h"

namespace talvero {

class ChangeNotifier;

// A listener of a ChangeNotifier for as long as this object lives (a page holds one per notifier it renders). It may
// outlive its notifier: it then removes nothing.
class [[nodiscard]] ScopedListener {
 public:
  ScopedListener() = default;
  ScopedListener(ScopedListener&& other) noexcept { *this = std::move(other); }
  ScopedListener& operator=(ScopedListener&& other) noexcept;
  ScopedListener(const ScopedListener&) = delete;
  ScopedListener& operator=(const ScopedListener&) = delete;
  ~ScopedListener() { reset(); }
  void reset();

 private:
  friend class ChangeNotifier;
  ScopedListener(ChangeNotifier& notifier, std::size_t id, LifetimeToken alive)
      : notifier_(&notifier), id_(id), alive_(std::move(alive)) {}
  ChangeNotifier* notifier_ = nullptr;
  std::size_t id_ = 0;
  LifetimeToken alive_;
};

class ChangeNotifier {
 public:
  using ListenerId = std::size_t;

  ChangeNotifier() = default;
  ChangeNotifier(const ChangeNotifier&) = delete;
  ChangeNotifier& operator=(const ChangeNotifier&) = delete;
  virtual ~ChangeNotifier() = default;

  ListenerId addListener(std::function<void()> listener) {
    listeners_.emplace_back(next_, std::make_shared<std::function<void()>>(std::move(listener)));
    return next_++;
  }
  void removeListener(ListenerId id) {
    std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; });
  }
  // The listener stays until the returned subscription is destroyed.
  ScopedListener listen(std::function<void()> listener) {
    const ListenerId id = addListener(std::move(listener));
    return ScopedListener(*this, id, lifetime_.token());
  }

 protected:
  // Listeners added while notifying wait for the next change; removed ones
  // are not called.
  void notifyListeners() {
    auto snapshot = listeners_;
    for (auto& [id, fn] : snapshot) {
      bool still = false;
      for (auto& entry : listeners_) {
        if (entry.first == id) still = true;
      }
      if (still && *fn) (*fn)();
    }
  }

 private:
  std::vector<std::pair<ListenerId, std::shared_ptr<std::function<void()>>>> listeners_;
  ListenerId next_ = 1;
  Lifetime lifetime_;
};

inline ScopedListener& ScopedListener::operator=(ScopedListener&& other) noexcept {
  if (this != &other) {
    reset();
    notifier_ = std::exchange(other.notifier_, nullptr);
    id_ = std::exchange(other.id_, 0);
    alive_ = std::move(other.alive_);
  }
  return *this;
}

inline void ScopedListener::reset() {
  if (notifier_ && alive_.alive()) notifier_->removeListener(id_);
  notifier_ = nullptr;
}

// Holds a value and notifies only when a different value is set.
template <class T>
class ValueNotifier : public ChangeNotifier {
 public:
  explicit ValueNotifier(T initial = T{}) : value_(std::move(initial)) {}
  const T& value() const { return value_; }
  void setValue(T value) {
    if (value == value_) return;
    value_ = std::move(value);
    notifyListeners();
  }

 private:
  T value_;
};

}  // namespace talvero
