// A screen owns a Lifetime; its waiting work holds a LifetimeToken and checks
// alive() after every wait.
#pragma once

#include <memory>
#include <utility>

namespace talvero {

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

}  // namespace talvero
