// Coroutines on the GLib main loop.
//
// Task<T>          a lazy coroutine producing T (or throwing). Awaiting it starts
//                  it; destroying an unfinished Task destroys its frame, and every
//                  awaiter in the frame releases what it waits on (timer, GIO
//                  call, worker result), so nothing resumes a dead frame.
// spawn(task)      runs a Task<void> detached: it starts at once, runs until its
//                  first wait, and owns itself. An exception that escapes it is
//                  logged at debug level; nothing ever propagates into GLib.
// delay(ms)        waits on the app clock (clock.h): GLib time, or a test's
//                  virtual clock.
// gio(start)       waits for one GIO-style async call (GAsyncReadyCallback).
// onWorker(fn)     runs fn on GLib's worker pool and resumes on the loop.
// Completion<T>    a one-shot result that code resolves and coroutines await.
// callback<T>(fn)  adapts a callback API: fn receives a Resolver<T>.
// firstOf(a, b..)  races tasks; the first to finish (value or exception) wins
//                  and the others are destroyed.
// Cancellation     a CancelSource cancels every wait of the tasks spawned with
//                  its token: the pending await throws Cancelled. Awaited
//                  sub-tasks share their parent's cancellation.
// Lifetime         a screen owns a Lifetime; its waiting work holds a
//                  LifetimeToken and checks alive() after every wait.
// runUntilComplete drives the thread-default main context until a task ends
//                  (tests and synchronous edges only).
//
// Compiler: build with clang (the project's CMake picks clang++-16). GCC 12
// destroys some temporaries inside a co_await operand twice (a lambda that
// captures by value and is converted to std::function, a ?: temporary).
//
// Resumption: a completed GIO call, timer or worker result resumes the waiting
// coroutine directly from its main-loop callback. Completion::resolve and
// cancellation resume from a fresh main-loop dispatch (an idle source), never
// inside the caller's stack.
//
// This header includes the whole library: cancellation.h, lifetime.h,
// suspension.h (the base of every awaiter), task_core.h (Task, spawn,
// runUntilComplete), awaiters.h (delay, gio, callback, onWorker,
// waitSubprocess), completion.h and first_of.h.
#pragma once

#include "app/core/async/cancellation.h"
#include "app/core/async/lifetime.h"
#include "app/core/async/suspension.h"
#include "app/core/async/task_core.h"
#include "app/core/async/awaiters.h"
#include "app/core/async/completion.h"
#include "app/core/async/first_of.h"
