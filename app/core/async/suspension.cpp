/*
 * Carries one await from its start to its resumption. arm() stores the coroutine and hooks
 * cancellation; whichever of completion, cancellation and abandon() comes first then sets
 * finished_, and the others back off. The winner resumes the coroutine directly or through an idle
 * source, while a completion during start is only noted for the awaiter to pick up.
 */
#include "app/core/async/suspension.h"

#include <glib.h>

#include <typeinfo>

namespace talvero {

namespace detail {

Suspension::~Suspension() { unhookCancel(); }

bool Suspension::arm(std::coroutine_handle<> handle, const CancelToken& cancel) {
  if (cancel && cancel->cancelled()) {
    finished_ = true;
    error = std::make_exception_ptr(Cancelled{});
    return false;
  }
  handle_ = handle;
  if (cancel) {
    cancel_ = cancel;
    std::weak_ptr<Suspension> weak = shared_from_this();
    cancelId_ = cancel->onCancel([weak] {
      auto self = weak.lock();
      // Claiming before release() means that a completion set off by the release finds the wait
      // already finished.
      if (!self || !self->claim()) return;
      self->error = std::make_exception_ptr(Cancelled{});
      if (self->release) self->release();
      self->resumeLater();
    });
  }
  return true;
}

void Suspension::unhookCancel() {
  if (cancel_) {
    cancel_->remove(cancelId_);
    cancel_.reset();
  }
}

bool Suspension::claim() {
  if (finished_) return false;
  finished_ = true;
  unhookCancel();
  return true;
}

bool Suspension::completedWhileStarting() {
  if (!resumeDuringStart_) return false;
  resumeDuringStart_ = false;
  handle_ = {};
  return true;
}

void Suspension::resumeNow() {
  if (starting) {
    resumeDuringStart_ = true;
    return;
  }
  // An idle source queued before abandon() can still be dispatched afterwards, when the frame may
  // no longer exist.
  if (abandoned_ || !handle_) return;
  auto keep = shared_from_this();  // the resumed frame may drop its awaiter
  auto h = std::exchange(handle_, {});
  h.resume();
}

namespace {
gboolean resumeFromIdle(gpointer data) {
  auto* self = static_cast<std::shared_ptr<Suspension>*>(data);
  (*self)->resumeNow();
  return G_SOURCE_REMOVE;
}
void deleteSuspensionRef(gpointer data) { delete static_cast<std::shared_ptr<Suspension>*>(data); }
}  // namespace

void Suspension::resumeLater() {
  if (starting) {
    resumeDuringStart_ = true;
    return;
  }
  GSource* source = g_idle_source_new();
  // Idle sources default to a lower priority, at which busy default-priority sources could hold
  // the wake-up back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, resumeFromIdle, new std::shared_ptr<Suspension>(shared_from_this()),
                        deleteSuspensionRef);
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(source, context);
  g_main_context_unref(context);
  g_source_unref(source);
}

void Suspension::abandon() {
  abandoned_ = true;
  handle_ = {};
  unhookCancel();
  // After a completion or a cancellation the operation is already dealt with, so release() is not
  // called again.
  if (!finished_) {
    finished_ = true;
    if (release) release();
  }
  release = nullptr;
}

// Rethrowing recovers the type; Cancelled derives from std::exception, so its handler has to come
// first.
void logEscapedException(std::exception_ptr error) noexcept {
  try {
    if (error) std::rethrow_exception(error);
  } catch (const Cancelled&) {
    g_debug("detached task cancelled");
  } catch (const std::exception& e) {
    g_debug("detached task ended with %s: %s", typeid(e).name(), e.what());
  } catch (...) {
    g_debug("detached task ended with an unknown exception");
  }
}

}  // namespace detail

}  // namespace talvero
