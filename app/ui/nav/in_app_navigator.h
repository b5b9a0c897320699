// The navigator a page lends to work that outlives a wait: the snack bar and
// the return to the first route of the modal host that encloses the page.
// No widget header: logic takes it (openServiceInApp); pages get one from
// app/ui/nav/navigator.h.
#pragma once

#include <functional>
#include <string>

#include "app/core/async/task.h"

namespace talvero {

// What the interface lends the call: its snack bar, its return to the first
// route, and whether it is still there (checked after every wait).
struct InAppNavigator {
  LifetimeToken mounted;
  std::function<void(const std::string&)> showSnack;
  std::function<void()> popToFirstRoute;
};

}  // namespace talvero
