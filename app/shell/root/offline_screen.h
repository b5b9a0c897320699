// Shown when the panel could not be reached: the hint and a retry button.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/core/async/task.h"

namespace talvero {

class PanelButton;

class OfflineScreen : public Gtk::Box {
 public:
  using RetryAction = std::function<Task<void>()>;
  OfflineScreen(RetryAction retry, bool busy);
  PanelButton& retryButton() { return *button_; }
  bool busy() const { return busy_; }

 private:
  RetryAction retry_;
  bool busy_;
  PanelButton* button_ = nullptr;
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL, 0};
};

}  // namespace talvero
