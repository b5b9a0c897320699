/*
 * Supplies the surroundings for proxy tests: a private working directory with a control file for
 * the standin core, checks on the processes started, a method channel that answers the core check,
 * and panel routes that list servers and hand out sealed links. StandinDir writes the controls and
 * reads back the record files named by process id. The panel handlers run on the panel's thread
 * while the test changes the same data, so both sides go through one shared, locked state. A
 * device key must be registered before a server's config is given out.
 */
#include "tests/support/proxy_fixtures/proxy_fixtures.h"

#include "talvero/build_config.h"
#include "tests/support/main_loop.h"
#include "tests/support/process/process_tree.h"

#include <glib.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace talvero::testsupport {

namespace fs = std::filesystem;

std::string standinCorePath() { return TALVERO_STANDIN_CORE_PATH; }

// Failing to delete is ignored, but failing to create throws. canonical() needs an existing path,
// so it comes last; it yields an absolute path that stays valid after the working directory
// changes.
fs::path freshTestDir(const std::string& name) {
  const char* root = std::getenv("TALVERO_TEST_TMP");
  fs::path dir = fs::path(root ? root : "/tmp/talvero-proxy-tests") / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir);
  return fs::canonical(dir);
}

// The working directory belongs to the whole process, so objects of this type must be destroyed in
// reverse order of creation for each to restore the right one.
StandinDir::StandinDir(const std::string& name, OrderedJson controls)
    : dir_(freshTestDir(name)), previous_(fs::current_path()) {
  setControls(std::move(controls));
  fs::current_path(dir_);
}

StandinDir::~StandinDir() {
  std::error_code ec;
  // The error code overload keeps the destructor from throwing. The directory itself is left in
  // place.
  fs::current_path(previous_, ec);
}

void StandinDir::setControls(OrderedJson controls) {
  // Overwrites any "record" the caller passed, because record() and records() look for these
  // names: process 4711 is read from record-4711.json.
  controls["record"] = (dir_ / "record-{pid}.json").string();
  std::ofstream out(dir_ / "talvero-standin.json", std::ios::trunc);
  out << controls.dump();
}

// A file that is missing and one that does not parse, perhaps because it is still being written,
// both give nullopt, so a caller can simply try again.
std::optional<OrderedJson> StandinDir::record(int pid) const {
  std::ifstream in(dir_ / ("record-" + std::to_string(pid) + ".json"));
  if (!in) return std::nullopt;
  try {
    return OrderedJson::parse(in);
  } catch (...) {
    return std::nullopt;
  }
}

// The order is that of the directory listing, which is unspecified. Files that do not parse are
// left out.
std::vector<OrderedJson> StandinDir::records() const {
  std::vector<OrderedJson> out;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("record-", 0) != 0 || entry.path().extension() != ".json") continue;
    std::ifstream in(entry.path());
    try {
      out.push_back(OrderedJson::parse(in));
    } catch (...) {
    }
  }
  return out;
}

bool processGone(pid_t pid) {
  // kill() treats 0 and negative numbers as process groups, so they must not reach it.
  if (pid <= 0) return true;
  if (kill(pid, 0) != 0 && errno == ESRCH) return true;
  const auto stat = processStat(pid);
  // A zombie has ended and only waits for its parent to collect it, so it counts as gone.
  return !stat || stat->state == 'Z' || stat->state == 'X';
}

bool waitProcessGone(pid_t pid, std::chrono::milliseconds limit) {
  // The main loop runs meanwhile: GLib's child watch reaps our own children.
  return testsupport::waitFor([pid] { return processGone(pid); }, limit);
}

std::vector<pid_t> liveStandinChildren() {
  std::vector<pid_t> out;
  // The exe link in /proc holds a resolved path, so the core's path has to be resolved too before
  // the two can be compared.
  const fs::path core = fs::canonical(standinCorePath());
  for (pid_t pid : allProcesses()) {
    const auto stat = processStat(pid);
    if (!stat || stat->parent != getpid() || stat->state == 'Z') continue;
    std::error_code linkError;
    fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", linkError);
    if (!linkError && exe == core) out.push_back(pid);
  }
  return out;
}

CoreCheckChannel::CoreCheckChannel(bool intact)
    : channel_(messenger_, "talvero/seal"),
      intact_(std::make_shared<bool>(intact)),
      calls_(std::make_shared<int>(0)) {
  // The handler holds shared pointers and not this object, so the flag and the counter live as
  // long as the handler does.
  channel_.setMethodCallHandler([intact = intact_, calls = calls_](const engine::MethodCall& call,
                                                                   engine::MethodResult result) {
    if (call.method != "coreIntact") return;  // not implemented
    ++*calls;
    result.success(engine::Value(*intact));
  });
}

std::string vlessLinkTo(int port) {
  return "vless://0b4ad1d6-5c1e-4c1d-9d3b-3f1e5a7b9c20@127.0.0.1:" + std::to_string(port) +
         "?type=tcp&security=none#test";
}

// Each handler keeps its own reference to the state, so the routes still work if this object goes
// before the panel.
ProxyPanelRoutes::ProxyPanelRoutes(FakePanel& panel) : state_(std::make_shared<State>()) {
  auto state = state_;
  panel.onApi("GET", "/proxies", [state](const RecordedRequest&) {
    std::lock_guard guard(state->lock);
    return Answer::json(200, state->servers);
  });
  panel.onApi("POST", "/me/device-key", [state](const RecordedRequest& request) {
    auto body = request.json();
    if (!body.contains("devicePublicKey") || !body["devicePublicKey"].is_string()) {
      return Answer::json(400, {{"error", "bad key"}});
    }
    std::lock_guard guard(state->lock);
    state->key = body["devicePublicKey"].get<std::string>();
    return Answer::json(200, {{"ok", true}});
  });
  panel.onApi("POST", "/proxies/config", [state](const RecordedRequest& request) {
    auto body = request.json();
    std::string id = body.value("proxyId", std::string());
    std::lock_guard guard(state->lock);
    // The key is checked before the id, so without a key even an unknown server gives 400 and not
    // 404.
    if (!state->key) return Answer::json(400, {{"error", "کلید دستگاه ثبت نشده"}});
    auto link = state->links.find(id);
    if (link == state->links.end()) return Answer::json(404, {{"error", "سرور یافت نشد"}});
    OrderedJson answer;
    // The server's id is part of the label passed to the sealing, so the same link under two ids
    // is sealed with two different labels.
    answer["sealed"] = sealFor(*state->key, link->second, std::string(build::kSealAadLabel) + id);
    return Answer::json(200, answer);
  });
}

// The host, port and country listed are fixed and not taken from the link. Adding an id twice
// lists it twice, while the later link replaces the earlier one.
void ProxyPanelRoutes::addServer(const std::string& id, const std::string& label, const std::string& link) {
  std::lock_guard guard(state_->lock);
  OrderedJson server;
  server["id"] = id;
  server["label"] = label;
  server["host"] = "127.0.0.1";
  server["port"] = 443;
  server["country"] = "DE";
  state_->servers.push_back(server);
  state_->links[id] = link;
}

std::optional<std::string> ProxyPanelRoutes::registeredKey() const {
  std::lock_guard guard(state_->lock);
  return state_->key;
}

// After this, config requests get 400 again until a key is posted.
void ProxyPanelRoutes::forgetKey() {
  std::lock_guard guard(state_->lock);
  state_->key.reset();
}

}  // namespace talvero::testsupport
