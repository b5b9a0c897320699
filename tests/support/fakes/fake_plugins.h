// In-memory stand-ins for the engine's platform plugins.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugins.h"

namespace talvero::testsupport {

// Secure storage in memory; `failing` makes every call fail. Answers come
// from the main loop, like the real one, or at once with `inlineAnswers`.
class MemorySecureStorage : public engine::SecureStorage {
 public:
  bool failing = false;
  bool inlineAnswers = false;
  std::map<std::string, std::string> items;
  int reads = 0, writes = 0, removes = 0;
  int calls() const { return reads + writes + removes; }

  void read(const std::string& key,
            std::function<void(std::optional<std::string>, std::optional<std::string>)> done) override;
  void write(const std::string& key, const std::string& value,
             std::function<void(std::optional<std::string>)> done) override;
  void remove(const std::string& key, std::function<void(std::optional<std::string>)> done) override;

 private:
  void answer(std::function<void()> fn) const;
};

// Records cookie clearing and proxy settings; `failing` makes them fail.
class RecordingWebViewEnvironment : public engine::WebViewEnvironment {
 public:
  bool failing = false;
  int cookieClears = 0;
  std::vector<std::optional<int>> proxyPorts;

  bool hasContext() const override { return false; }
  WebKitWebContext* context() override { return nullptr; }
  void clearCookies(std::function<void(bool)> done) override;
  void setProxyPort(std::optional<int> port, std::function<void(bool)> done) override;
};

// Records the addresses handed to the system's default application and
// answers at once that they were opened.
class RecordingUrlLauncher : public engine::UrlLauncher {
 public:
  std::vector<std::string> launched;
  void launch(const std::string& uri, std::function<void(bool)> done) override {
    launched.push_back(uri);
    if (done) done(true);
  }
};

}  // namespace talvero::testsupport
