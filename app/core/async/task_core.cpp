/*
 * Drives a Task<void> that no coroutine awaits. A wrapper coroutine owns the task, awaits it, and
 * passes the outcome to a callback or, lacking one, logs an error; its frame destroys itself at
 * the end.
 */
#include "app/core/async/task_core.h"

namespace talvero {

namespace detail {

Detached runDetached(Task<void> task, std::function<void(std::exception_ptr)> onDone) {
  std::exception_ptr error;
  try {
    co_await std::move(task);
  } catch (...) {
    error = std::current_exception();
  }
  if (onDone) {
    try {
      onDone(error);
    } catch (...) {
      logEscapedException(std::current_exception());
    }
  } else if (error) {
    logEscapedException(error);
  }
}

}  // namespace detail

// ---------------------------------------------------------------- spawn

void spawn(Task<void> task, CancelToken cancel) { spawnWithCallback(std::move(task), std::move(cancel), nullptr); }

void spawnWithCallback(Task<void> task, CancelToken cancel, std::function<void(std::exception_ptr)> onDone) {
  auto detached = detail::runDetached(std::move(task), std::move(onDone));
  // Must precede resume(): awaiting the task copies this token into it as it starts.
  detached.handle.promise().cancel = std::move(cancel);
  detached.handle.resume();
}

}  // namespace talvero
