// talvero-standin-core: a small stand-in for the proxy core, for tests and the
// demo bundle (copied there as lib/TalveroCore).
//
// Command line (anything else: a message on stderr and exit status 2):
//   <exe> run -format json -config stdin:
//
// Standard input is read to its end and parsed as the JSON configuration. The
// core then opens an HTTP proxy inbound on inbounds[0].listen:inbounds[0].port
// and prints the ready line
//   talvero-standin core: Xray-compatible stand-in started
// on standard output. The inbound understands CONNECT and absolute-URI
// requests (the first request of a connection decides its route; the rest of
// the connection is piped as is). Each request's host goes through the
// configuration's routing rules in order ("domain:<d>" matches d and its
// subdomains, "full:<d>" only d, a "network" containing "tcp" matches all);
// no match picks the first outbound.
//   - an outbound with protocol "freedom": connect to the requested host:port;
//   - an outbound with protocol "vless" or "vmess": connect straight to its
//     settings.vnext[0].address:port, whatever host and port were asked for
//     (the "remote server" of a test is a plain local listener, e.g. the fake
//     panel or an echo server; no proxy protocol is spoken to it);
// Any other outbound, an unknown tag or a failed upstream connect is answered
// "502 Bad Gateway"; a request that is neither form gets "400 Bad Request".
//
// Test controls live in the configuration under the key "standin" (the real
// core ignores unknown keys). When the configuration has none, the file
// "talvero-standin.json" in the working directory is read instead, if present.
//   "standin": {
//     "record": "/path/record-{pid}.json",  // "{pid}" is replaced by the pid
//     "mode": "normal" | "exitBeforeReady" | "neverReady" | "neverBind"
//           | "dieAfter" | "acceptNoForward" | "flood",
//     "seconds": 2.5,        // dieAfter: exit (status 1) this long after ready
//     "floodBytes": 4194304  // flood: bytes written to stdout and to stderr
//   }                        // after the ready line (default 4 MiB)
// Modes:
//   exitBeforeReady  exit with status 1 before binding or printing anything
//   neverReady       bind and proxy, but never print the ready line
//   neverBind        print the ready line, never open the port, wait forever
//   dieAfter         as normal, then exit with status 1 after "seconds"
//   acceptNoForward  accept connections and hold them, never read or answer
//   flood            after the ready line write floodBytes to stdout and to
//                    stderr, and 64 KiB more to stdout inline before each
//                    request is forwarded (a parent that stops reading stalls
//                    the proxy)
//
// Exit statuses: 2 wrong command line (the configuration is not read);
// 23 configuration not a JSON object, no usable inbound, or malformed
// controls; 1 bind failure and the exitBeforeReady and dieAfter modes.
//
// The record is one JSON object, rewritten atomically (temporary file and
// rename) at start and after every routing decision:
//   {"pid": int, "args": [argv...], "env": ["K=V"...], "cwd": text,
//    "fds": [{"fd": int, "target": text}...]   (open at start, before anything
//                                               else; the listing's own fd left out),
//    "argsOk": bool, "configText": text (stdin as read), "config": object or
//    null (key order kept), "mode": text, "state": "started" | "listening" |
//    "ready" | "exiting", "port": int,
//    "routes": [{"kind": "CONNECT" | "absolute", "host": text, "port": int,
//                "outbound": tag, "upstream": "addr:port", "ok": bool}...]}
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kReadyLine = "talvero-standin core: Xray-compatible stand-in started\n";
constexpr const char* kControlFile = "talvero-standin.json";
constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kInlineFlood = 64 * 1024;

std::mutex g_recordLock;
Json g_record;
std::string g_recordPath;
std::string g_mode = "normal";

void saveRecordLocked() {
  if (g_recordPath.empty()) return;
  std::string tmp = g_recordPath + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return;
    out << g_record.dump(2) << '\n';
    if (!out) return;
  }
  std::rename(tmp.c_str(), g_recordPath.c_str());
}

void setRecord(const char* key, Json value) {
  std::lock_guard<std::mutex> lock(g_recordLock);
  g_record[key] = std::move(value);
  saveRecordLocked();
}

void addRoute(Json route) {
  std::lock_guard<std::mutex> lock(g_recordLock);
  g_record["routes"].push_back(std::move(route));
  saveRecordLocked();
}

bool writeAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const std::string& s) { return writeAll(fd, s.data(), s.size()); }

void writeFlood(int fd, size_t bytes) {
  std::string line(1023, 'x');
  line.push_back('\n');
  while (bytes > 0) {
    size_t n = std::min(bytes, line.size());
    if (!writeAll(fd, line.data(), n)) return;
    bytes -= n;
  }
}

Json listOpenFds() {
  Json fds = Json::array();
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return fds;
  int own = dirfd(dir);
  std::vector<int> numbers;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    int fd = std::atoi(e->d_name);
    if (fd != own) numbers.push_back(fd);
  }
  std::sort(numbers.begin(), numbers.end());
  for (int fd : numbers) {
    char target[PATH_MAX];
    std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    Json item;
    item["fd"] = fd;
    item["target"] = n >= 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
    fds.push_back(std::move(item));
  }
  closedir(dir);
  return fds;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

bool endsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ---- Routing --------------------------------------------------------------

Json g_config;

bool ruleMatches(const Json& rule, const std::string& host) {
  bool any = false;
  if (rule.contains("domain") && rule.at("domain").is_array()) {
    any = true;
    bool hit = false;
    std::string h = lower(host);
    for (const auto& d : rule.at("domain")) {
      if (!d.is_string()) continue;
      std::string entry = lower(d.get<std::string>());
      if (entry.rfind("domain:", 0) == 0) {
        std::string name = entry.substr(7);
        hit = hit || h == name || endsWith(h, "." + name);
      } else if (entry.rfind("full:", 0) == 0) {
        hit = hit || h == entry.substr(5);
      }
    }
    if (!hit) return false;
  }
  if (rule.contains("network") && rule.at("network").is_string()) {
    any = true;
    if (rule.at("network").get<std::string>().find("tcp") == std::string::npos) return false;
  }
  return any;
}

// Serving threads only read the configuration, through const access.
std::string routeTag(const std::string& host) {
  const Json& config = g_config;
  auto routing = config.find("routing");
  if (routing != config.end() && routing->is_object()) {
    auto rules = routing->find("rules");
    if (rules != routing->end() && rules->is_array()) {
      for (const auto& rule : *rules) {
        if (!rule.is_object() || !ruleMatches(rule, host)) continue;
        auto tag = rule.find("outboundTag");
        if (tag != rule.end() && tag->is_string()) return tag->get<std::string>();
      }
    }
  }
  auto outbounds = config.find("outbounds");
  if (outbounds != config.end() && outbounds->is_array() && !outbounds->empty() && (*outbounds)[0].is_object()) {
    return (*outbounds)[0].value("tag", std::string());
  }
  return std::string();
}

const Json* findOutbound(const std::string& tag) {
  const Json& config = g_config;
  auto outbounds = config.find("outbounds");
  if (outbounds == config.end() || !outbounds->is_array()) return nullptr;
  for (const auto& o : *outbounds) {
    if (o.is_object() && o.value("tag", std::string()) == tag) return &o;
  }
  return nullptr;
}

int connectTo(const std::string& host, int port) {
  std::string h = lower(host);
  if (h == "localhost" || endsWith(h, ".localhost")) h = "127.0.0.1";
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(h.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return -1;
  int fd = -1;
  for (addrinfo* a = res; a; a = a->ai_next) {
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0) break;
    close(fd);
    fd = -1;
  }
  freeaddrinfo(res);
  return fd;
}

// Copies both ways until both sides have finished.
void pump(int a, int b) {
  bool aOpen = true, bOpen = true;
  char buf[16384];
  while (aOpen || bOpen) {
    pollfd fds[2] = {{a, static_cast<short>(aOpen ? POLLIN : 0), 0}, {b, static_cast<short>(bOpen ? POLLIN : 0), 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      int from = i == 0 ? a : b;
      int to = i == 0 ? b : a;
      ssize_t n = read(from, buf, sizeof buf);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        shutdown(to, SHUT_WR);
        (i == 0 ? aOpen : bOpen) = false;
        if (n < 0) return;
        continue;
      }
      if (!writeAll(to, buf, static_cast<size_t>(n))) return;
    }
  }
}

bool splitHostPort(const std::string& authority, int defaultPort, std::string& host, int& port) {
  port = defaultPort;
  std::string rest;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) return false;
    host = authority.substr(1, close - 1);
    rest = authority.substr(close + 1);
  } else {
    size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    rest = colon == std::string::npos ? std::string() : authority.substr(colon);
  }
  if (!rest.empty()) {
    if (rest[0] != ':' || rest.size() < 2) return false;
    try {
      port = std::stoi(rest.substr(1));
    } catch (...) {
      return false;
    }
  }
  return !host.empty() && port > 0 && port < 65536;
}

void answer(int fd, const char* status) {
  writeAll(fd, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

void serve(int client) {
  std::string head;
  char buf[4096];
  size_t end = std::string::npos;
  while ((end = head.find("\r\n\r\n")) == std::string::npos) {
    if (head.size() > kMaxHead) {
      close(client);
      return;
    }
    ssize_t n = read(client, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      close(client);
      return;
    }
    head.append(buf, static_cast<size_t>(n));
  }
  std::string extra = head.substr(end + 4);
  head.resize(end + 4);

  size_t lineEnd = head.find("\r\n");
  std::istringstream line(head.substr(0, lineEnd));
  std::string method, target, version;
  line >> method >> target >> version;

  bool isConnect = method == "CONNECT";
  std::string host, originForm;
  int port = 0;
  bool ok = false;
  if (isConnect) {
    ok = splitHostPort(target, 443, host, port);
  } else if (lower(target.substr(0, 7)) == "http://") {
    std::string rest = target.substr(7);
    size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    originForm = slash == std::string::npos ? "/" : rest.substr(slash);
    ok = splitHostPort(authority, 80, host, port);
  }
  if (!ok) {
    answer(client, "400 Bad Request");
    close(client);
    return;
  }

  std::string tag = routeTag(host);
  const Json* outbound = findOutbound(tag);
  std::string protocol = outbound ? outbound->value("protocol", std::string()) : std::string();
  std::string upHost = host;
  int upPort = port;
  bool route = true;
  if (protocol == "vless" || protocol == "vmess") {
    try {
      const Json& server = outbound->at("settings").at("vnext").at(0);
      upHost = server.at("address").get<std::string>();
      upPort = server.at("port").get<int>();
    } catch (...) {
      route = false;
    }
  } else if (protocol != "freedom") {
    route = false;
  }

  if (g_mode == "flood") writeFlood(STDOUT_FILENO, kInlineFlood);

  int upstream = route ? connectTo(upHost, upPort) : -1;
  Json entry;
  entry["kind"] = isConnect ? "CONNECT" : "absolute";
  entry["host"] = host;
  entry["port"] = port;
  entry["outbound"] = tag;
  entry["upstream"] = upHost + ":" + std::to_string(upPort);
  entry["ok"] = upstream >= 0;
  addRoute(std::move(entry));

  if (upstream < 0) {
    answer(client, "502 Bad Gateway");
    close(client);
    return;
  }
  bool sent;
  if (isConnect) {
    sent = writeAll(client, std::string("HTTP/1.1 200 Connection established\r\n\r\n")) &&
           (extra.empty() || writeAll(upstream, extra));
  } else {
    std::string rewritten = method + " " + originForm + " " + version + head.substr(lineEnd) + extra;
    sent = writeAll(upstream, rewritten);
  }
  if (sent) pump(client, upstream);
  close(upstream);
  close(client);
}

[[noreturn]] void fail(int status, const std::string& message) {
  setRecord("state", "exiting");
  std::fprintf(stderr, "talvero-standin core: %s\n", message.c_str());
  std::fflush(stderr);
  _exit(status);
}

}  // namespace

int main(int argc, char** argv) {
  Json fds = listOpenFds();
  signal(SIGPIPE, SIG_IGN);

  g_record["pid"] = static_cast<int>(getpid());
  g_record["args"] = Json::array();
  for (int i = 0; i < argc; ++i) g_record["args"].push_back(argv[i]);
  g_record["env"] = Json::array();
  for (char** e = environ; e && *e; ++e) g_record["env"].push_back(*e);
  char cwd[PATH_MAX];
  g_record["cwd"] = getcwd(cwd, sizeof cwd) ? cwd : "";
  g_record["fds"] = std::move(fds);
  bool argsOk = argc == 6 && std::strcmp(argv[1], "run") == 0 && std::strcmp(argv[2], "-format") == 0 &&
                std::strcmp(argv[3], "json") == 0 && std::strcmp(argv[4], "-config") == 0 &&
                std::strcmp(argv[5], "stdin:") == 0;
  g_record["argsOk"] = argsOk;
  g_record["routes"] = Json::array();

  std::string text;
  if (argsOk) {
    char buf[65536];
    for (;;) {
      ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buf, static_cast<size_t>(n));
    }
  }
  g_record["configText"] = text;
  g_config = Json::parse(text, nullptr, false);
  bool configOk = g_config.is_object();
  g_record["config"] = configOk ? g_config : Json();

  Json control;
  if (configOk && g_config.contains("standin") && g_config["standin"].is_object()) {
    control = g_config["standin"];
  } else {
    std::ifstream in(kControlFile);
    if (in) control = Json::parse(in, nullptr, false);
    if (!control.is_object()) control = Json::object();
  }
  size_t floodBytes = 4 * 1024 * 1024;
  double seconds = 1.0;
  bool controlsOk = true;
  try {
    g_mode = control.value("mode", std::string("normal"));
    g_recordPath = control.value("record", std::string());
    floodBytes = control.value("floodBytes", floodBytes);
    seconds = control.value("seconds", seconds);
  } catch (const std::exception&) {
    controlsOk = false;
  }
  g_record["mode"] = g_mode;
  for (size_t at; (at = g_recordPath.find("{pid}")) != std::string::npos;) {
    g_recordPath.replace(at, 5, std::to_string(getpid()));
  }
  setRecord("state", "started");

  if (!argsOk) fail(2, "usage: run -format json -config stdin:");
  if (!configOk) fail(23, "configuration on standard input is not a JSON object");
  if (!controlsOk) fail(23, "malformed stand-in controls");
  if (g_mode == "exitBeforeReady") fail(1, "exiting before ready (test mode)");

  std::string listen = "127.0.0.1";
  int port = 0;
  try {
    const Json& inbound = g_config.at("inbounds").at(0);
    listen = inbound.value("listen", listen);
    port = inbound.at("port").get<int>();
  } catch (...) {
    fail(23, "configuration has no usable inbound");
  }
  setRecord("port", port);

  if (g_mode == "neverBind") {
    setRecord("state", "ready");
    writeAll(STDOUT_FILENO, std::string(kReadyLine));
    for (;;) pause();
  }

  int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  setsockopt(server, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  if (server < 0 || inet_pton(AF_INET, listen.c_str(), &addr.sin_addr) != 1 ||
      bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(server, 128) != 0) {
    fail(1, "failed to listen on " + listen + ":" + std::to_string(port) + ": " + std::strerror(errno));
  }
  setRecord("state", "listening");

  if (g_mode != "neverReady") {
    setRecord("state", "ready");  // recorded first, so a reader of the line finds it
    writeAll(STDOUT_FILENO, std::string(kReadyLine));
  }
  if (g_mode == "flood") {
    writeFlood(STDOUT_FILENO, floodBytes);
    writeFlood(STDERR_FILENO, floodBytes);
  }
  if (g_mode == "dieAfter") {
    std::thread([seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      fail(1, "exiting after the set time (test mode)");
    }).detach();
  }

  std::vector<int> held;
  for (;;) {
    int client = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      fail(1, std::string("accept failed: ") + std::strerror(errno));
    }
    if (g_mode == "acceptNoForward") {
      held.push_back(client);
      continue;
    }
    std::thread(serve, client).detach();
  }
}
