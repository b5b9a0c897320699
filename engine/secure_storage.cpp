// Secure storage over the desktop keyring (libsecret, asynchronous calls).
#include <libsecret/secret.h>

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

class KeyringStorage final : public SecureStorage {
 public:
  void read(const std::string& key, ReadDone done) override {
    secret_password_lookup(
        storageSchema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<ReadDone> done(static_cast<ReadDone*>(data));
          GError* error = nullptr;
          gchar* secret = secret_password_lookup_finish(result, &error);
          std::optional<std::string> value;
          if (secret) {
            value = secret;
            secret_password_free(secret);
          }
          auto message = takeError(error);
          if (*done) (*done)(message ? std::nullopt : std::move(value), message);
        },
        new ReadDone(std::move(done)), "key", key.c_str(), nullptr);
  }

  void write(const std::string& key, const std::string& value, Done done) override {
    std::string label = "Talvero " + key;
    secret_password_store(
        storageSchema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          secret_password_store_finish(result, &error);
          auto message = takeError(error);
          if (*done) (*done)(message);
        },
        new Done(std::move(done)), "key", key.c_str(), nullptr);
  }

  void remove(const std::string& key, Done done) override {
    secret_password_clear(
        storageSchema(), nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<Done> done(static_cast<Done*>(data));
          GError* error = nullptr;
          secret_password_clear_finish(result, &error);
          auto message = takeError(error);
          if (*done) (*done)(message);
        },
        new Done(std::move(done)), "key", key.c_str(), nullptr);
  }
};

}  // namespace

void registerSecureStoragePlugin(PluginRegistry& registry) {
  registry.setSecureStorage(std::make_shared<KeyringStorage>());
}

}  // namespace talvero::engine
