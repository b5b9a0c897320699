// Change notifiers: listeners called on the main thread after a change.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace talvero {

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
};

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
