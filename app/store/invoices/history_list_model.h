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
  bool loading() const { return load_.loading; }
  const std::optional<std::string>& error() const { return load_.error; }

  // The start of the screen, pull to refresh and retry: the loader shows
  // until the answer; an answer older than the last one applied is dropped.
  // The previous list stays, hidden while the error shows.
  Task<void> load() {
    Fetch fetch = fetch_;
    co_await this->runLoad(load_, false, fetch(), failureText_,
                           [this](std::vector<T> items) { items_ = std::move(items); });
  }

 private:
  Fetch fetch_;
  std::string failureText_;
  std::vector<T> items_;
  LoadState load_;
};

}  // namespace talvero
