// Secure storage over the desktop keyring (libsecret; reads on a worker
// thread, writes and removals asynchronous on the main context).
#include <libsecret/secret.h>

#include <deque>
#include <memory>

#include "engine/plugins.h"

namespace talvero::engine {

namespace {

const SecretSchema* storageSchema() {
  static const SecretSchema schema = {
      "com.velmarosh.quorvane.SecureStorage",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

std::optional<std::string> takeError(GError* error) {
  if (!error) return std::nullopt;
  std::string message = error->message ? error->message : "keyring error";
  g_error_free(error);
  return message;
}

using ReadDone = std::function<void(std::optional<std::string>, std::optional<std::string>)>;
using Done = std::function<void(std::optional<std::string>)>;

// One keyring call at a time: libsecret returns a task twice (a GIO
// critical) when two removals of one item overlap, and callers may start
// several (a logout and the end of device access both clear the token).
class CallQueue : public std::enable_shared_from_this<CallQueue> {
 public:
  using Call = std::function<void(std::function<void()> finished)>;

  void run(Call call) {
    calls_.push_back(std::move(call));
    if (!busy_) next();
  }

 private:
  void next() {
    if (calls_.empty()) {
      busy_ = false;
      return;
    }
    busy_ = true;
    Call call = std::move(calls_.front());
    calls_.pop_front();
    std::weak_ptr<CallQueue> self = weak_from_this();
    call([self] {
      if (auto queue = self.lock()) queue->next();
    });
  }

  std::deque<Call> calls_;
  bool busy_ = false;
};

struct ReadCall {
  ReadDone done;
  std::function<void()> finished;
};

struct WriteCall {
  Done done;
  std::function<void()> finished;
};

class KeyringStorage final : public SecureStorage {
 public:
  // The lookup runs on a worker thread (libsecret's blocking call, with a
  // main context of its own): the keyring's several round trips do not wait
  // for a main loop that is still building the first screen.
  void read(const std::string& key, ReadDone done) override {
    queue_->run([key, done = std::move(done)](std::function<void()> finished) mutable {
      GTask* task = g_task_new(
          nullptr, nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<ReadCall> call(static_cast<ReadCall*>(data));
            GError* error = nullptr;
            auto* secret = static_cast<gchar*>(g_task_propagate_pointer(G_TASK(result), &error));
            std::optional<std::string> value;
            if (secret) {
              value = secret;
              secret_password_free(secret);
            }
            auto message = takeError(error);
            if (call->done) call->done(message ? std::nullopt : std::move(value), message);
            call->finished();
          },
          new ReadCall{std::move(done), std::move(finished)});
      g_task_set_task_data(task, g_strdup(key.c_str()), g_free);
      g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer taskData, GCancellable*) {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(storageSchema(), nullptr, &error, "key",
                                                    static_cast<const gchar*>(taskData), nullptr);
        if (error) {
          g_task_return_error(task, error);
        } else {
          g_task_return_pointer(task, secret, reinterpret_cast<GDestroyNotify>(secret_password_free));
        }
      });
      g_object_unref(task);
    });
  }

  void write(const std::string& key, const std::string& value, Done done) override {
    queue_->run([key, value, done = std::move(done)](std::function<void()> finished) mutable {
      std::string label = "Talvero " + key;
      secret_password_store(
          storageSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<WriteCall> call(static_cast<WriteCall*>(data));
            GError* error = nullptr;
            secret_password_store_finish(result, &error);
            auto message = takeError(error);
            if (call->done) call->done(message);
            call->finished();
          },
          new WriteCall{std::move(done), std::move(finished)}, "key", key.c_str(), nullptr);
    });
  }

  void remove(const std::string& key, Done done) override {
    queue_->run([key, done = std::move(done)](std::function<void()> finished) mutable {
      secret_password_clear(
          storageSchema(), nullptr,
          [](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<WriteCall> call(static_cast<WriteCall*>(data));
            GError* error = nullptr;
            secret_password_clear_finish(result, &error);
            auto message = takeError(error);
            if (call->done) call->done(message);
            call->finished();
          },
          new WriteCall{std::move(done), std::move(finished)}, "key", key.c_str(), nullptr);
    });
  }

 private:
  std::shared_ptr<CallQueue> queue_ = std::make_shared<CallQueue>();
};

}  // namespace

void registerSecureStoragePlugin(PluginRegistry& registry) {
  registry.setSecureStorage(std::make_shared<KeyringStorage>());
}

}  // namespace talvero::engine
