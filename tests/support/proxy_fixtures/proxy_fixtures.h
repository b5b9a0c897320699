// Helpers for the proxy tests: the stand-in core's working folder and record,
// a stand-in for the runner's core-file check, process checks, and the panel
// side of sealed configurations (sealing like the panel does, and the proxy
// routes on a FakePanel).
#pragma once

#include "engine/messenger.h"
#include "engine/method_channel.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/panel/sealing.h"

#include <nlohmann/json.hpp>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace talvero::testsupport {

using OrderedJson = nlohmann::ordered_json;

// The built stand-in core.
std::string standinCorePath();

// A fresh folder TALVERO_TEST_TMP/<name> (emptied first).
std::filesystem::path freshTestDir(const std::string& name);

// The stand-in core reads its test controls from talvero-standin.json in its
// working folder, which is the application's. For its lifetime this object
// makes a fresh folder the current directory and writes the controls there
// ("record" is set to <dir>/record-{pid}.json).
class StandinDir {
 public:
  explicit StandinDir(const std::string& name, OrderedJson controls = OrderedJson::object());
  ~StandinDir();
  StandinDir(const StandinDir&) = delete;
  StandinDir& operator=(const StandinDir&) = delete;

  const std::filesystem::path& dir() const { return dir_; }
  void setControls(OrderedJson controls);
  // The record of the core with that pid, or nullopt when it wrote none.
  std::optional<OrderedJson> record(int pid) const;
  // Every record in the folder.
  std::vector<OrderedJson> records() const;

 private:
  std::filesystem::path dir_;
  std::filesystem::path previous_;
};

// True when the process does not exist or is a zombie.
bool processGone(pid_t pid);
// Polls processGone until the time is over.
bool waitProcessGone(pid_t pid, std::chrono::milliseconds limit);
// Pids of live (non-zombie) processes whose executable is the stand-in core
// and whose parent is this process.
std::vector<pid_t> liveStandinChildren();

// Answers the seal channel's "coreIntact" on a private messenger, as the
// runner would for a sound core file.
class CoreCheckChannel {
 public:
  explicit CoreCheckChannel(bool intact = true);
  engine::BinaryMessenger& messenger() { return messenger_; }
  void setIntact(bool intact) { *intact_ = intact; }
  int calls() const { return *calls_; }

 private:
  engine::BinaryMessenger messenger_;
  engine::MethodChannel channel_;
  std::shared_ptr<bool> intact_;
  std::shared_ptr<int> calls_;
};

// A vless share link whose server is 127.0.0.1:port (the stand-in connects
// straight to it).
std::string vlessLinkTo(int port);

// The proxy routes of the panel on a FakePanel: GET /proxies,
// POST /me/device-key (remembers the key), POST /proxies/config (seals the
// proxy's link for the last registered key with aad = label + proxy id; 400
// when no key was registered, 404 for an unknown id).
class ProxyPanelRoutes {
 public:
  explicit ProxyPanelRoutes(FakePanel& panel);
  // A server of the list with the link its configuration opens to.
  void addServer(const std::string& id, const std::string& label, const std::string& link);
  std::optional<std::string> registeredKey() const;
  void forgetKey();

 private:
  struct State {
    std::mutex lock;
    OrderedJson servers = OrderedJson::array();
    std::map<std::string, std::string> links;
    std::optional<std::string> key;
  };
  std::shared_ptr<State> state_;
};

}  // namespace talvero::testsupport
