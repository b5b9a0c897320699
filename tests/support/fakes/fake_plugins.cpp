/*
 * Answers storage and web view calls from memory, so tests can count them and make them fail. Each
 * operation first updates its counter or log, then settles its outcome, then hands the callback on
 * to run inline or from the GLib main loop.
 */
#include "tests/support/fakes/fake_plugins.h"

#include <glib.h>

#include <utility>

namespace talvero::testsupport {

namespace {
// Runs fn from the main loop.
void later(std::function<void()> fn) {
  // The heap box outlives this call; GLib passes it to the destroy notify once the source is gone,
  // which frees it.
  auto* box = new std::function<void()>(std::move(fn));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      box, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}
}  // namespace

void MemorySecureStorage::answer(std::function<void()> fn) const {
  if (inlineAnswers) {
    fn();
  } else {
    later(std::move(fn));
  }
}

void MemorySecureStorage::read(const std::string& key,
                               std::function<void(std::optional<std::string>, std::optional<std::string>)> done) {
  ++reads;
  // A failing call is still counted, but it leaves items untouched.
  if (failing) return answer([done] { done(std::nullopt, std::string("keyring unavailable")); });
  std::optional<std::string> value;
  if (auto it = items.find(key); it != items.end()) value = it->second;
  // The value was copied at the call, so a later write does not change a deferred answer. A
  // missing key gives nullopt twice: no value, no error.
  answer([done, value] { done(value, std::nullopt); });
}

void MemorySecureStorage::write(const std::string& key, const std::string& value,
                                std::function<void(std::optional<std::string>)> done) {
  ++writes;
  if (failing) return answer([done] { done(std::string("keyring unavailable")); });
  items[key] = value;
  answer([done] { done(std::nullopt); });
}

void MemorySecureStorage::remove(const std::string& key, std::function<void(std::optional<std::string>)> done) {
  ++removes;
  if (failing) return answer([done] { done(std::string("keyring unavailable")); });
  items.erase(key);
  answer([done] { done(std::nullopt); });
}

void RecordingWebViewEnvironment::clearCookies(std::function<void(bool)> done) {
  ++cookieClears;
  // The outcome is fixed here; flipping failing before the loop runs does not alter it.
  bool ok = !failing;
  later([done, ok] { done(ok); });
}

void RecordingWebViewEnvironment::setProxyPort(std::optional<int> port, std::function<void(bool)> done) {
  proxyPorts.push_back(port);
  bool ok = !failing;
  later([done, ok] { done(ok); });
}

}  // namespace talvero::testsupport
