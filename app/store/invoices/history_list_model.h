// The state of a read-only history list (orders, payments): loading, the
// list, or the error shown instead of it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/async/task.h"
#include "app/core/screen/screen_model.h"

namespace talvero {

template <class T>
class HistoryListModel : public ScreenModel {
 public:
  using Fetch = std::function<Task<std::vector<T>>()>;

  // failureText: shown for a failure without a panel message.
  HistoryListModel(Fetch fetch, std::string failureText)
      : fetch_(std::move(fetch)), failureText_(std::move(failureText)) {}
  ~HistoryListModel() override { dispose(); }

  const std::vector<T>& items() const { return items_; }
  bool loading() const { return loading_; }
  const std::optional<std::string>& error() const { return error_; }

  // The start of the screen, pull to refresh and retry: the loader shows
  // until the answer; an answer older than the last one applied is dropped.
  // The previous list stays, hidden while the error shows.
  Task<void> load() {
    if (!this->mounted()) co_return;
    const Ticket ticket = this->beginLoad();
    loading_ = true;
    error_.reset();
    this->notify();
    Fetch fetch = fetch_;
    const std::string failureText = failureText_;
    try {
      std::vector<T> items = co_await fetch();
      if (!ticket.alive() || !this->apply(ticket)) co_return;
      items_ = std::move(items);
      loading_ = false;
      this->notify();
    } catch (const Cancelled&) {
      throw;
    } catch (...) {
      const std::string text = screenFailureText(std::current_exception(), failureText);
      if (!ticket.alive() || !this->apply(ticket)) co_return;
      error_ = text;
      loading_ = false;
      this->notify();
    }
  }

 private:
  Fetch fetch_;
  std::string failureText_;
  std::vector<T> items_;
  bool loading_ = true;
  std::optional<std::string> error_;
};

}  // namespace talvero
