#include "app/core/settings/settings_store.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

namespace talvero {

namespace {

using SettingsMap = nlohmann::ordered_map<std::string, std::string>;
using Json = nlohmann::ordered_json;

constexpr const char* kAppDirName = "com.velmarosh.quorvane";
constexpr const char* kFileName = "settings.json";
constexpr const char* kTmpSuffix = ".tmp";
constexpr const char* kBadSuffix = ".bad";
constexpr std::size_t kInstallIdLength = 32;

[[noreturn]] void throwErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// Decodes UTF-8, replacing each malformed sequence (its maximal valid prefix)
// with U+FFFD.
std::string decodeUtf8Lossy(std::string_view in) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(in.size());
  std::size_t i = 0;
  const std::size_t n = in.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int need = 0;
    unsigned char lower = 0x80, upper = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
    } else if (c == 0xE0) {
      need = 2;
      lower = 0xA0;
    } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
      need = 2;
    } else if (c == 0xED) {
      need = 2;
      upper = 0x9F;
    } else if (c == 0xF0) {
      need = 3;
      lower = 0x90;
    } else if (c >= 0xF1 && c <= 0xF3) {
      need = 3;
    } else if (c == 0xF4) {
      need = 3;
      upper = 0x8F;
    } else {
      out.append(kReplacement);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= n) {
        ok = false;
        break;
      }
      const auto b = static_cast<unsigned char>(in[j]);
      if (b < (k == 0 ? lower : 0x80) || b > (k == 0 ? upper : 0xBF)) {
        ok = false;
        break;
      }
    }
    if (ok) {
      out.append(in.substr(i, j - i));
    } else {
      out.append(kReplacement);
    }
    i = j;
  }
  return out;
}

// Length in UTF-16 code units, as the identifier's length is defined.
std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (c >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

// The settings directory and its file. Every operation holds the mutex, so a
// read (which may move a bad file aside) never interleaves with a write.
// Runs on worker threads only.
class SettingsFiles {
 public:
  explicit SettingsFiles(std::optional<std::filesystem::path> directory)
      : directory_(std::move(directory)) {}

  SettingsMap read() {
    std::lock_guard lock(mutex_);
    return readLocked();
  }

  void update(const std::function<void(SettingsMap&)>& mutation) {
    std::lock_guard lock(mutex_);
    SettingsMap map = readLocked();
    mutation(map);
    writeLocked(map);
  }

 private:
  std::filesystem::path ensureSettingsDir() {
    if (!directory_ || directory_->empty()) {
      throw std::runtime_error("no application support directory");
    }
    const auto& dir = *directory_;
    if (!dirPrepared_) {
      if (dir.has_parent_path()) std::filesystem::create_directories(dir.parent_path());
      if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) throwErrno("mkdir " + dir.string());
      ::chmod(dir.c_str(), 0700);  // an existing folder may be wider
      dirPrepared_ = true;
    }
    return dir;
  }

  SettingsMap readLocked() {
    const auto path = ensureSettingsDir() / kFileName;
    std::string bytes;
    {
      const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) {
        if (errno == ENOENT) return {};
        throwErrno("open " + path.string());
      }
      char buffer[8192];
      for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
          if (errno == EINTR) continue;
          const int saved = errno;
          ::close(fd);
          errno = saved;
          throwErrno("read " + path.string());
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
      }
      ::close(fd);
    }
    const Json json = Json::parse(decodeUtf8Lossy(bytes), nullptr, /*allow_exceptions=*/false);
    if (json.is_object()) {
      SettingsMap map;
      for (const auto& [key, value] : json.items()) {
        map[key] = value.is_string() ? value.get<std::string>() : value.dump();
      }
      return map;
    }
    // Unusable: keep it aside for inspection and start afresh.
    const auto bad = path.string() + kBadSuffix;
    ::rename(path.c_str(), bad.c_str());
    return {};
  }

  void writeLocked(const SettingsMap& map) {
    const auto dir = ensureSettingsDir();
    Json json = Json::object();
    for (const auto& [key, value] : map) json[key] = value;
    const std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);

    const auto path = dir / kFileName;
    const auto tmp = path.string() + kTmpSuffix;
    const int fd = ::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) throwErrno("open " + tmp);
    auto fail = [fd](const std::string& what) {
      const int saved = errno;
      ::close(fd);
      errno = saved;
      throwErrno(what);
    };
    if (::fchmod(fd, 0600) != 0) fail("fchmod " + tmp);  // it may have existed wider
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        fail("write " + tmp);
      }
      done += static_cast<std::size_t>(put);
    }
    if (::fsync(fd) != 0) fail("fsync " + tmp);
    if (::close(fd) != 0) throwErrno("close " + tmp);
    if (::rename(tmp.c_str(), path.c_str()) != 0) throwErrno("rename " + tmp);
  }

  std::mutex mutex_;
  const std::optional<std::filesystem::path> directory_;
  bool dirPrepared_ = false;
};

// Adapts a plugin callback for callback<T>: a plugin that answers inside the
// call itself is deferred to the next main-loop dispatch.
class LoopGate {
 public:
  void deliver(std::function<void()> fn) const {
    if (*open_) {
      fn();
      return;
    }
    GSource* source = g_idle_source_new();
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
    g_source_unref(source);
  }
  void open() const { *open_ = true; }

 private:
  std::shared_ptr<bool> open_ = std::make_shared<bool>(false);
};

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

struct SettingsStore::State {
  engine::SecureStorage* configuredStorage = nullptr;
  bool secureStorageFailed = false;
  // Values held in memory: plain values whose write is not confirmed yet,
  // and the access token of this run.
  std::map<std::string, std::string> pending;
  unsigned tokenGeneration = 0;  // +1 on every token write and delete
  std::shared_ptr<SettingsFiles> files;
  Completion<void> writeChain;  // the tail of the write queue; never fails
  std::optional<Completion<std::string>> installIdFuture;
  unsigned installIdGeneration = 0;

  engine::SecureStorage* storage() const {
    return configuredStorage ? configuredStorage : engine::plugins().secureStorage();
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
  co_await previous;
  try {
    co_await onWorker<void>(updateJob(files, mutation));
    step.resolve();
  } catch (...) {
    step.fail(std::current_exception());
  }
  tail.resolve();
}

// Appends a read-change-write step to the queue; the returned completion
// reports the step's own outcome.
Completion<void> enqueueSettingsWrite(const std::shared_ptr<State>& state,
                                      Mutation mutation) {
  Completion<void> step;
  Completion<void> tail;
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
  if (auto value = state->pendingValue(key)) co_return value;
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
    co_return;  // the value stays in memory for this run
  }
  if (auto it = state->pending.find(key); it != state->pending.end() && it->second == value) {
    state->pending.erase(it);
  }
}

Task<void> deleteAccessTokenImpl(std::shared_ptr<State> state) {
  ++state->tokenGeneration;
  state->pending.erase(kAccessTokenKey);
  StorageError error = co_await storageRemove(state->storage(), kAccessTokenKey);
  if (error) state->secureStorageFailed = true;
}

Task<void> saveProxyStateImpl(std::shared_ptr<State> state, bool on, std::optional<std::string> proxyId) {
  std::string flag = on ? "1" : "0";
  co_await setSettingImpl(state, kProxyOnKey, std::move(flag));
  if (proxyId) co_await setSettingImpl(state, kProxyIdKey, *proxyId);
}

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
  state->pending[kInstallIdKey] = fresh;
  co_return fresh;
}

Task<void> computeInstallId(std::shared_ptr<State> state, Completion<std::string> out, unsigned generation) {
  try {
    out.resolve(co_await installIdImpl(state));
  } catch (...) {
    if (state->installIdGeneration == generation) state->installIdFuture.reset();
    out.fail(std::current_exception());
  }
}

}  // namespace

bool isPlainSettingKey(const std::string& key) { return key != kAccessTokenKey; }

std::string generateInstallId() {
  unsigned char bytes[kInstallIdLength / 2];
  std::size_t filled = 0;
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throwErrno("getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(kInstallIdLength);
  for (unsigned char b : bytes) {
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0x0F]);
  }
  return id;
}

std::optional<std::filesystem::path> SettingsStore::defaultDirectory() {
  const char* base = g_get_user_data_dir();
  if (!base || !*base) return std::nullopt;
  return std::filesystem::path(base) / kAppDirName;
}

SettingsStore& SettingsStore::instance() {
  static SettingsStore* store = new SettingsStore(Options{});  // lives for the whole run
  return *store;
}

SettingsStore::SettingsStore(Options options) : state_(std::make_shared<State>()) {
  state_->configuredStorage = options.secureStorage;
  state_->files = std::make_shared<SettingsFiles>(options.directory ? options.directory : defaultDirectory());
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
  return setSetting(kAccessTokenKey, std::move(token));
}

Task<void> SettingsStore::saveProxyState(bool on, std::optional<std::string> proxyId) {
  return startNow(saveProxyStateImpl(state_, on, std::move(proxyId)));
}

Task<std::string> SettingsStore::installId() { return startNow(installIdImpl(state_)); }

Task<std::string> SettingsStore::cachedInstallId() {
  if (!state_->installIdFuture) {
    Completion<std::string> out;
    state_->installIdFuture = out;
    spawn(computeInstallId(state_, out, ++state_->installIdGeneration));
  }
  return awaitCompletion(*state_->installIdFuture);
}

Task<std::optional<std::string>> getSetting(std::string key) {
  return SettingsStore::instance().getSetting(std::move(key));
}
Task<void> setSetting(std::string key, std::string value) {
  return SettingsStore::instance().setSetting(std::move(key), std::move(value));
}
Task<void> deleteAccessToken() { return SettingsStore::instance().deleteAccessToken(); }
Task<std::optional<std::string>> readAccessToken() { return SettingsStore::instance().readAccessToken(); }
Task<void> saveAccessToken(std::string token) {
  return SettingsStore::instance().saveAccessToken(std::move(token));
}
Task<void> saveProxyState(bool on, std::optional<std::string> proxyId) {
  return SettingsStore::instance().saveProxyState(on, std::move(proxyId));
}
Task<std::string> installId() { return SettingsStore::instance().installId(); }
Task<std::string> cachedInstallId() { return SettingsStore::instance().cachedInstallId(); }

}  // namespace talvero
