/*
 * Stores plain settings in a JSON file and the access token in the system's secure storage, with
 * memory covering for both when they fail. Public methods start their work at once and return a
 * task for the outcome, so effects follow call order. Plain writes go through a queue of worker
 * jobs, and a value stays in the pending map until its write is confirmed. Reads look in that map
 * first, then wait for the queue before reading the file. Running tasks share ownership of the
 * state, so they can outlast the store.
 */
#include "app/core/settings/settings_store.h"

#include <map>

#include "app/core/settings/install_id.h"
#include "app/core/settings/settings_file.h"

namespace talvero {

namespace {

using settings_detail::SettingsFiles;
using settings_detail::SettingsMap;
using settings_detail::utf16Length;

constexpr const char* kAppDirName = "com.velmarosh.quorvane";

// Adapts a plugin callback for callback<T>: a plugin that answers inside the
// call itself is deferred to the next main-loop dispatch.
class LoopGate {
 public:
  // Before open is called the plugin is still inside its own call, so the function is copied to
  // the heap and run later by the main loop. Afterwards it runs directly. Copies of the gate share
  // one flag, which is how the copy inside the plugin's callback sees the change.
  void deliver(std::function<void()> fn) const {
    if (*open_) {
      fn();
      return;
    }
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority; this raises the answer to that of ordinary events,
    // so a busy loop does not hold it back.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(fn)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    GMainContext* context = g_main_context_ref_thread_default();
    g_source_attach(source, context);
    g_main_context_unref(context);
    // The context holds its own reference after attaching, so only the local one is dropped. The
    // source goes away after its single run, and the notify function then deletes the heap copy.
    g_source_unref(source);
  }
  void open() const { *open_ = true; }

 private:
  std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
};

// Neither field set means that the storage answered and has no such key, which is not a failure.
struct ReadAnswer {
  std::optional<std::string> value;
  std::optional<std::string> error;
};
using StorageError = std::optional<std::string>;

// Closures are built in plain functions, never as temporaries inside a
// co_await operand (GCC 12 may destroy such a temporary twice).
std::function<void(Resolver<ReadAnswer>)> readStarter(engine::SecureStorage* storage, std::string key) {
  return [storage, key = std::move(key)](Resolver<ReadAnswer> done) {
    LoopGate gate;
    storage->read(key, [gate, done](std::optional<std::string> value, std::optional<std::string> error) {
      gate.deliver([done, value = std::move(value), error = std::move(error)] {
        done(ReadAnswer{value, error});
      });
    });
    // Must come after the storage call: opening the gate earlier would let an answer given inside
    // that call resume the waiting coroutine before it is fully suspended.
    gate.open();
  };
}

std::function<void(Resolver<StorageError>)> writeStarter(engine::SecureStorage* storage, std::string key,
                                                         std::string value) {
  return [storage, key = std::move(key), value = std::move(value)](Resolver<StorageError> done) {
    LoopGate gate;
    storage->write(key, value, [gate, done](std::optional<std::string> error) {
      gate.deliver([done, error = std::move(error)] { done(error); });
    });
    gate.open();
  };
}

std::function<void(Resolver<StorageError>)> removeStarter(engine::SecureStorage* storage, std::string key) {
  return [storage, key = std::move(key)](Resolver<StorageError> done) {
    LoopGate gate;
    storage->remove(key, [gate, done](std::optional<std::string> error) {
      gate.deliver([done, error = std::move(error)] { done(error); });
    });
    gate.open();
  };
}

Task<ReadAnswer> storageRead(engine::SecureStorage* storage, std::string key) {
  // Absent storage is reported as an error value, not an exception, so callers fall back to memory
  // the same way as for a storage that fails.
  if (!storage) co_return ReadAnswer{std::nullopt, "no secure storage"};
  co_return co_await callback<ReadAnswer>(readStarter(storage, key));
}

Task<StorageError> storageWrite(engine::SecureStorage* storage, std::string key, std::string value) {
  if (!storage) co_return StorageError("no secure storage");
  co_return co_await callback<StorageError>(writeStarter(storage, key, value));
}

Task<StorageError> storageRemove(engine::SecureStorage* storage, std::string key) {
  if (!storage) co_return StorageError("no secure storage");
  co_return co_await callback<StorageError>(removeStarter(storage, key));
}

template <class T>
Task<T> awaitCompletion(Completion<T> completion) {
  if constexpr (std::is_void_v<T>) {
    co_await completion;
  } else {
    co_return co_await completion;
  }
}

// Carries a task's outcome into a completion. Exceptions are caught and stored there, so they
// reach whoever awaits the completion instead of the spawned task.
template <class T>
Task<void> runInto(Task<T> task, Completion<T> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(task);
      out.resolve();
    } else {
      out.resolve(co_await std::move(task));
    }
  } catch (...) {
    out.fail(std::current_exception());
  }
}

// Starts the task now (it runs until its first wait) and returns a task that
// waits for its outcome, so the work happens in call order even when the
// caller awaits later or not at all.
template <class T>
Task<T> startNow(Task<T> task) {
  Completion<T> out;
  spawn(runInto(std::move(task), out));
  return awaitCompletion(out);
}

}  // namespace

// Held through a shared pointer by the store and by each coroutine it starts.
struct SettingsStore::State {
  engine::SecureStorage* configuredStorage = nullptr;
  // Once set, token reads skip the storage and answer from memory until the next token write
  // clears it.
  bool secureStorageFailed = false;
  // Values held in memory: plain values whose write is not confirmed yet,
  // and the access token of this run.
  std::map<std::string, std::string> pending;
  unsigned tokenGeneration = 0;  // +1 on every token write and delete
  std::shared_ptr<SettingsFiles> files;
  Completion<void> writeChain;  // the tail of the write queue; never fails
  // The shared attempt behind cachedInstallId; empty before the first call and again after a
  // failed attempt.
  std::optional<Completion<std::string>> installIdFuture;
  unsigned installIdGeneration = 0;

  engine::SecureStorage* storage() const {
    return configuredStorage;
  }
  std::optional<std::string> pendingValue(const std::string& key) const {
    auto it = pending.find(key);
    if (it == pending.end()) return std::nullopt;
    return it->second;
  }
};

namespace {

using State = SettingsStore::State;
using Mutation = std::function<void(SettingsMap&)>;

// Closures for the worker, built outside the coroutines (see readStarter).
std::function<void()> updateJob(std::shared_ptr<SettingsFiles> files, Mutation mutation) {
  return [files = std::move(files), mutation = std::move(mutation)] { files->update(mutation); };
}

std::function<SettingsMap()> readJob(std::shared_ptr<SettingsFiles> files) {
  return [files = std::move(files)] { return files->read(); };
}

Mutation setMutation(std::string key, std::string value) {
  return [key = std::move(key), value = std::move(value)](SettingsMap& map) { map[key] = value; };
}

Task<void> runWriteStep(Completion<void> previous, std::shared_ptr<SettingsFiles> files,
                        Mutation mutation, Completion<void> step,
                        Completion<void> tail) {
  // Waiting for the step before keeps the file changes in the order they were queued, even though
  // each one runs on a worker.
  co_await previous;
  try {
    co_await onWorker<void>(updateJob(files, mutation));
    step.resolve();
  } catch (...) {
    step.fail(std::current_exception());
  }
  // Resolved on failure as well, unlike the step, so that one failed write does not stop those
  // queued behind it.
  tail.resolve();
}

// Appends a read-change-write step to the queue; the returned completion
// reports the step's own outcome.
Completion<void> enqueueSettingsWrite(const std::shared_ptr<State>& state,
                                      Mutation mutation) {
  Completion<void> step;
  Completion<void> tail;
  // Swapping in the new tail and spawning happen without a wait in between. Calls A then B
  // therefore give B the tail of A to wait for, and two steps cannot follow the same one.
  Completion<void> previous = std::exchange(state->writeChain, tail);
  spawn(runWriteStep(std::move(previous), state->files, std::move(mutation), step, tail));
  return step;
}

Task<std::optional<std::string>> getSettingImpl(std::shared_ptr<State> state, std::string key) {
  if (!isPlainSettingKey(key)) {
    // A token known in this run is used as it is: the keyring may go away
    // mid-run, and the session must not end with it.
    if (auto held = state->pendingValue(key)) co_return held;
    if (!state->secureStorageFailed) {
      // Remembered across the wait. If a read starts at generation 3 and a delete raises it to 4,
      // the answer is not put back into memory after the deletion.
      const unsigned generation = state->tokenGeneration;
      ReadAnswer answer = co_await storageRead(state->storage(), key);
      if (!answer.error) {
        // Kept unless a write or a delete came in while the keyring answered.
        if (answer.value && state->tokenGeneration == generation) state->pending[key] = *answer.value;
        co_return answer.value;
      }
      state->secureStorageFailed = true;
    }
    co_return state->pendingValue(key);
  }
  // An unconfirmed or failed write is newer than the file, so memory wins.
  if (auto value = state->pendingValue(key)) co_return value;
  // Copied before waiting because later writes replace the chain's tail; this read waits only for
  // the writes queued so far.
  Completion<void> queued = state->writeChain;
  co_await queued;
  SettingsMap map = co_await onWorker<SettingsMap>(readJob(state->files));
  auto it = map.find(key);
  if (it == map.end()) co_return std::nullopt;
  co_return it->second;
}

Task<void> setSettingImpl(std::shared_ptr<State> state, std::string key, std::string value) {
  if (!isPlainSettingKey(key)) {
    // The token stays in memory for the run; the keyring carries it to the
    // next one.
    ++state->tokenGeneration;
    state->pending[key] = value;
    state->secureStorageFailed = false;  // every token write retries the keyring
    StorageError error = co_await storageWrite(state->storage(), key, value);
    if (error) state->secureStorageFailed = true;
    co_return;
  }
  state->pending[key] = value;
  Completion<void> step = enqueueSettingsWrite(state, setMutation(key, value));
  try {
    co_await step;
  } catch (...) {
    // Swallowed on purpose: the caller sees success, and reads in this run find the value in the
    // pending map.
    co_return;  // the value stays in memory for this run
  }
  // The entry may have changed during the wait. If "1" and then "2" are set for one key, the first
  // step finds "2" and leaves it; the second step removes it once "2" is in the file.
  if (auto it = state->pending.find(key); it != state->pending.end() && it->second == value) {
    state->pending.erase(it);
  }
}

Task<void> deleteAccessTokenImpl(std::shared_ptr<State> state) {
  ++state->tokenGeneration;
  state->pending.erase(kAccessTokenKey);
  StorageError error = co_await storageRemove(state->storage(), kAccessTokenKey);
  // The token may still be in the storage. Setting the flag makes later reads skip it, so the
  // deleted token does not return in this run.
  if (error) state->secureStorageFailed = true;
}

Task<void> saveProxyStateImpl(std::shared_ptr<State> state, bool on, std::optional<std::string> proxyId) {
  std::string flag = on ? "1" : "0";
  co_await setSettingImpl(state, kProxyOnKey, std::move(flag));
  // Without an id the stored one is left as it was; it is not cleared.
  if (proxyId) co_await setSettingImpl(state, kProxyIdKey, *proxyId);
}

// Returns the stored identifier when it has the right length and otherwise makes and stores a new
// one. A failed read is handled apart from a missing value, because the file may still hold a good
// identifier that must not be overwritten.
Task<std::string> installIdImpl(std::shared_ptr<State> state) {
  std::optional<std::string> stored;
  bool readFailed = false;
  try {
    stored = co_await getSettingImpl(state, kInstallIdKey);
  } catch (...) {
    readFailed = true;
  }
  if (!readFailed) {
    if (stored && utf16Length(*stored) == kInstallIdLength) co_return *stored;
    std::string fresh = generateInstallId();
    co_await setSettingImpl(state, kInstallIdKey, fresh);
    co_return fresh;
  }
  if (auto held = state->pendingValue(kInstallIdKey)) co_return *held;
  std::string fresh = generateInstallId();
  // Kept in memory only, with no write queued, so later calls in this run get the same identifier
  // and the file stays as it is.
  state->pending[kInstallIdKey] = fresh;
  co_return fresh;
}

Task<void> computeInstallId(std::shared_ptr<State> state, Completion<std::string> out, unsigned generation) {
  try {
    out.resolve(co_await installIdImpl(state));
  } catch (...) {
    // Forgets the failed attempt so that a later call can start another. The generation check
    // keeps an older attempt from discarding a newer one.
    if (state->installIdGeneration == generation) state->installIdFuture.reset();
    out.fail(std::current_exception());
  }
}

}  // namespace

// The access token is the one key that goes to secure storage; any other name is written to the
// settings file.
bool isPlainSettingKey(const std::string& key) { return key != kAccessTokenKey; }

// Without a data directory the file operations throw, so plain values then live in memory for the
// run.
std::optional<std::filesystem::path> SettingsStore::defaultDirectory() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return std::nullopt;
  return std::filesystem::path(base) / kAppDirName;
}

SettingsStore::SettingsStore(Options options) : state_(std::make_shared<State>()) {
  state_->configuredStorage = options.secureStorage;
  state_->files = std::make_shared<SettingsFiles>(options.directory ? options.directory : defaultDirectory());
  // The queue starts with a finished tail; otherwise the first write or file read would wait
  // forever.
  state_->writeChain.resolve();
}

SettingsStore::~SettingsStore() = default;

Task<std::optional<std::string>> SettingsStore::getSetting(std::string key) {
  return startNow(getSettingImpl(state_, std::move(key)));
}

Task<void> SettingsStore::setSetting(std::string key, std::string value) {
  return startNow(setSettingImpl(state_, std::move(key), std::move(value)));
}

Task<void> SettingsStore::deleteAccessToken() { return startNow(deleteAccessTokenImpl(state_)); }

Task<std::optional<std::string>> SettingsStore::readAccessToken() { return getSetting(kAccessTokenKey); }

Task<void> SettingsStore::saveAccessToken(std::string token) {
  // The key alone routes this to secure storage, through the same path as other settings.
  return setSetting(kAccessTokenKey, std::move(token));
}

Task<void> SettingsStore::saveProxyState(bool on, std::optional<std::string> proxyId) {
  return startNow(saveProxyStateImpl(state_, on, std::move(proxyId)));
}

Task<std::string> SettingsStore::installId() { return startNow(installIdImpl(state_)); }

// The first call starts the work and later calls wait for the same completion, so callers at the
// same time get one identifier rather than each reading the file. Unlike installId, a successful
// result is then reused without another read.
Task<std::string> SettingsStore::cachedInstallId() {
  if (!state_->installIdFuture) {
    Completion<std::string> out;
    state_->installIdFuture = out;
    spawn(computeInstallId(state_, out, ++state_->installIdGeneration));
  }
  return awaitCompletion(*state_->installIdFuture);
}

}  // namespace talvero
