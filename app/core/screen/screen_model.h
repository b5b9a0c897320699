// The base of every view model: the screen's Lifetime, its busy flag, one
// guarded way to run an action and the order of answers. Pages listen to it
// (ChangeNotifier::listen) and render its state.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "app/core/async/task.h"
#include "app/core/notifiers/value_notifier.h"

namespace talvero {

// What a screen shows for a failure: the panel's message (ApiError) when it
// has one, else the screen's own text. A cancellation is rethrown.
std::string screenFailureText(std::exception_ptr error, std::string_view ownText);

class ScreenModel : public ChangeNotifier {
 public:
  // Shows a failure text on the page (a snack bar); called only while mounted.
  using ErrorSink = std::function<void(const std::string&)>;

  explicit ScreenModel(ErrorSink showError = {}) : showError_(std::move(showError)) {}
  ~ScreenModel() override { lifetime_.end(); }

  bool busy() const { return busy_; }
  bool mounted() const { return lifetime_.token().alive(); }
  LifetimeToken life() const { return lifetime_.token(); }
  // The page leaves: nothing of the screen changes after this.
  virtual void dispose() { lifetime_.end(); }

  // One load or action in flight: its sequence number and the screen's life.
  class Ticket {
   public:
    bool alive() const { return life_.alive(); }
    std::uint64_t sequence() const { return seq_; }
    // Takes this answer: false when the screen is gone or a newer answer was
    // applied. Safe after a wait, unlike the screen's own apply.
    bool apply() const { return alive() && screen_->apply(*this); }

   private:
    friend class ScreenModel;
    Ticket(ScreenModel& screen, std::uint64_t seq) : screen_(&screen), seq_(seq), life_(screen.life()) {}
    ScreenModel* screen_;
    std::uint64_t seq_;
    LifetimeToken life_;
  };

  // An action holds the busy flag from its start to the end of its scope.
  class [[nodiscard]] Action {
   public:
    Action(Action&& other) noexcept : ticket_(other.ticket_), owns_(std::exchange(other.owns_, false)) {}
    Action& operator=(Action&&) = delete;
    ~Action();
    bool alive() const { return ticket_.alive(); }
    // Takes this action's answer: false when the screen is gone or a newer
    // answer was applied (the caller then drops it).
    bool apply() { return ticket_.alive() && ticket_.screen_->apply(ticket_); }
    // Shows the failure text unless the screen is gone or a newer answer was applied.
    void fail(std::exception_ptr error, std::string_view ownText);
    void fail(const std::string& text);

   private:
    friend class ScreenModel;
    explicit Action(Ticket ticket) : ticket_(ticket) {}
    Ticket ticket_;
    bool owns_ = true;
  };

  // A flow the screen carries (a purchase, a top-up) runs its action as the
  // screen's own: the screen's busy flag, lifetime and order of answers.
  std::optional<Action> beginFlowAction() { return beginAction(); }

 protected:
  // Starts an action: nothing while busy or disposed; otherwise busy is set
  // (before any wait, so a second press starts nothing) and listeners hear it.
  std::optional<Action> beginAction();
  // Starts a load (or any answer that does not hold busy).
  Ticket beginLoad() { return Ticket(*this, ++issued_); }
  // True when the answer of `ticket` may be applied; it then becomes the
  // last applied one. After a wait, check ticket.alive() first: the screen
  // may be gone.
  bool apply(const Ticket& ticket);
  // What a page's load shows: the loader until an answer, or the error that
  // took its place.
  struct LoadState {
    bool loading = true;
    std::optional<std::string> error;
  };

  // A page's load. Unless silent, the loader shows and the error clears
  // before the wait. Only the newest load's outcome lands: `take` stores the
  // answer, then the loader and the error go; a failure shows its text (the
  // panel's message, else `ownText`: a text, or a function of the failure)
  // unless the load is silent, which keeps what shows. Nothing is touched
  // once the screen is gone. True when the panel answered, whether or not
  // the answer landed.
  template <typename T, typename OwnText, typename Take>
  Task<bool> runLoad(LoadState& state, bool silent, Task<T> fetch, OwnText ownText, Take take) {
    if (!mounted()) co_return false;
    const Ticket ticket = beginLoad();
    if (!silent) {
      state.loading = true;
      state.error.reset();
      notify();
    }
    std::optional<T> answer;
    std::string failure;
    try {
      answer.emplace(co_await std::move(fetch));
    } catch (...) {
      // A cancellation goes on from here.
      if constexpr (std::is_invocable_v<OwnText&, std::exception_ptr>) {
        failure = screenFailureText(std::current_exception(), ownText(std::current_exception()));
      } else {
        failure = screenFailureText(std::current_exception(), ownText);
      }
    }
    if (!ticket.alive()) co_return answer.has_value();
    if (answer) {
      if (!apply(ticket)) co_return true;
      take(std::move(*answer));
      state.loading = false;
      state.error.reset();
      notify();
      co_return true;
    }
    if (silent || !apply(ticket)) co_return false;
    state.error = std::move(failure);
    state.loading = false;
    notify();
    co_return false;
  }

  // Shows a text through the page's sink while mounted.
  void showError(const std::string& text) const;
  void notify() { notifyListeners(); }

 private:
  bool stale(const Ticket& ticket) const { return !ticket.alive() || ticket.seq_ < applied_; }

  ErrorSink showError_;
  bool busy_ = false;
  std::uint64_t issued_ = 0;
  std::uint64_t applied_ = 0;
  Lifetime lifetime_;
};

}  // namespace talvero
