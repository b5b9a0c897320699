/*
 * Bridges coroutines to the GLib main loop, for delays, GIO calls, pool jobs and child processes.
 * The delay and GIO awaiters give their callback only a weak pointer to the suspension and store
 * in `release` the action that stops the pending work. A callback resumes the coroutine only if
 * the suspension still exists and claim() succeeds. Pool jobs are shared instead: run() works in a
 * pool thread, then deliver() is called back on the context that started the job.
 */
#include "app/core/async/awaiters.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace talvero {

namespace detail {

// ---------------------------------------------------------------- delay

namespace {
// Owns the creation reference of a source. Unref alone would leave the source attached, since its
// context holds a reference too, so it is destroyed first.
struct SourceHandle {
  GSource* source;
  explicit SourceHandle(GSource* s) : source(s) {}
  ~SourceHandle() {
    g_source_destroy(source);
    g_source_unref(source);
  }
};

// Fires once. The weak pointer is not freed here: deleteWeakVoid does that when the source goes,
// whether it fired or not.
gboolean delayFired(gpointer data) {
  auto* weak = static_cast<std::weak_ptr<ValueSuspension<void>>*>(data);
  if (auto s = weak->lock(); s && s->claim()) s->resumeNow();
  return G_SOURCE_REMOVE;
}
void deleteWeakVoid(gpointer data) { delete static_cast<std::weak_ptr<ValueSuspension<void>>*>(data); }
}  // namespace

void DelayAwaiter::start(const std::shared_ptr<ValueSuspension<void>>& state) {
  if (onClock_) {
    std::weak_ptr<ValueSuspension<void>> weak = state;
    ClockCallPtr call = appClock().schedule(ms_, [weak] {
      if (auto s = weak.lock(); s && s->claim()) s->resumeNow();
    });
    state->release = [call] { call->cancel(); };
    return;
  }
  // A yield: one dispatch of the real main loop, whatever the clock.
  GSource* source = g_timeout_source_new(0);
  g_source_set_callback(source, delayFired, new std::weak_ptr<ValueSuspension<void>>(state), deleteWeakVoid);
  // The thread's own default context, so the coroutine resumes on the loop it was suspended from.
  GMainContext* context = g_main_context_ref_thread_default();
  g_source_attach(source, context);
  g_main_context_unref(context);
  // Keeps the GSource valid for as long as `release` exists, even after it has fired; destroying
  // it a second time does nothing.
  auto handle = std::make_shared<SourceHandle>(source);
  state->release = [handle] { g_source_destroy(handle->source); };
}

}  // namespace detail

detail::DelayAwaiter yieldNow() { return detail::DelayAwaiter(std::chrono::milliseconds(0), false); }

// ---------------------------------------------------------------- GIO

GioResult::GioResult(GObject* source, GAsyncResult* result)
    : source_(source ? G_OBJECT(g_object_ref(source)) : nullptr),
      result_(result ? G_ASYNC_RESULT(g_object_ref(result)) : nullptr) {}

GioResult::GioResult(GioResult&& other) noexcept
    : source_(std::exchange(other.source_, nullptr)), result_(std::exchange(other.result_, nullptr)) {}

GioResult& GioResult::operator=(GioResult&& other) noexcept {
  // A self-move would otherwise drop the references and then keep the pointers.
  if (this != &other) {
    if (source_) g_object_unref(source_);
    if (result_) g_object_unref(result_);
    source_ = std::exchange(other.source_, nullptr);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}

GioResult::~GioResult() {
  if (source_) g_object_unref(source_);
  if (result_) g_object_unref(result_);
}

namespace detail {
namespace {
// GIO calls this once per operation, after a cancellation too, so the weak pointer is freed before
// any early return.
void gioDone(GObject* source, GAsyncResult* result, gpointer data) {
  auto* weak = static_cast<std::weak_ptr<ValueSuspension<GioResult>>*>(data);
  auto s = weak->lock();
  delete weak;
  if (!s || !s->claim()) return;  // cancelled or abandoned: the result is dropped
  // The value must be in place before the resume, as the coroutine reads it at once. It takes its
  // own references, because GIO's may end with this callback.
  s->value.emplace(source, result);
  s->resumeNow();
}
}  // namespace

void GioAwaiter::start(const std::shared_ptr<ValueSuspension<GioResult>>& state) {
  std::shared_ptr<GCancellable> cancellable(g_cancellable_new(), g_object_unref);
  // Cancelling does not remove the callback: gioDone still runs later, and then drops the result.
  state->release = [cancellable] { g_cancellable_cancel(cancellable.get()); };
  starter_(cancellable.get(), gioDone, new std::weak_ptr<ValueSuspension<GioResult>>(state));
}

// ---------------------------------------------------------------- worker

namespace {
void workerThread(GTask* task, gpointer, gpointer taskData, GCancellable*) {
  auto* job = static_cast<std::shared_ptr<WorkerJob>*>(taskData);
  (*job)->run();
  // Only signals completion, which brings workerDone to the starting context. The job itself
  // carries any outcome.
  g_task_return_boolean(task, TRUE);
}
void workerDone(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<std::shared_ptr<WorkerJob>*>(g_task_get_task_data(G_TASK(result)));
  (*job)->deliver();
}
void deleteJob(gpointer data) { delete static_cast<std::shared_ptr<WorkerJob>*>(data); }
}  // namespace

void runOnWorkerPool(std::shared_ptr<WorkerJob> job) {
  GTask* task = g_task_new(nullptr, nullptr, workerDone, nullptr);
  g_task_set_task_data(task, new std::shared_ptr<WorkerJob>(std::move(job)), deleteJob);
  g_task_run_in_thread(task, workerThread);
  // The running task holds its own reference, and the job is freed with the task through
  // deleteJob.
  g_object_unref(task);
}

}  // namespace detail

// ---------------------------------------------------------------- subprocess

Task<int> waitSubprocess(GSubprocess* process) {
  // The coroutine's own reference keeps the process object valid while it is suspended, even if
  // the caller lets go; the starter borrows it through `raw`.
  std::shared_ptr<GSubprocess> keep(G_SUBPROCESS(g_object_ref(process)), g_object_unref);
  GSubprocess* raw = keep.get();
  GioStarter start = [raw](GCancellable* c, GAsyncReadyCallback cb, gpointer data) {
    g_subprocess_wait_async(raw, c, cb, data);
  };
  auto result = co_await gio(std::move(start));
  GError* error = nullptr;
  // Fails only when the wait itself fails. A child that exits with an error still counts as a
  // finished wait.
  if (!g_subprocess_wait_finish(keep.get(), result.get(), &error)) {
    // Copied before g_clear_error frees the message.
    std::string message = error ? error->message : "wait failed";
    g_clear_error(&error);
    throw std::runtime_error(message);
  }
  // This is the raw wait status, not the exit code: on Linux, exit code 1 comes back as 256.
  co_return g_subprocess_get_status(keep.get());
}

}  // namespace talvero
