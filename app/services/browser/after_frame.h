// Work for after the frame: an idle call on the main loop, skipped once its
// owner is gone.
#pragma once

#include <glibmm/main.h>

#include <functional>

#include "app/core/async/task.h"

namespace talvero {

inline void afterFrame(LifetimeToken alive, std::function<void()> fn) {
  Glib::signal_idle().connect_once([alive, fn = std::move(fn)] {
    if (alive) fn();
  });
}

}  // namespace talvero
