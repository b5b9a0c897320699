// The stand-in proxy core: command line, ready line, routing, record and test modes.
#include <gtest/gtest.h>

#include "tests/support/main_loop.h"
#include "tests/support/standin_core/echo_server.h"
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Json = nlohmann::ordered_json;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

const std::vector<std::string> kCoreArgs = {"run", "-format", "json", "-config", "stdin:"};

// An existing directory is kept together with its contents, so each test uses a name of its own.
fs::path scratch(const std::string& name) {
  const char* root = std::getenv("TALVERO_TEST_TMP");
  fs::path dir = fs::path(root ? root : "/tmp") / name;
  fs::create_directories(dir);
  return dir;
}

using talvero::testsupport::freeLoopbackPort;

// Returns a connected socket that the caller must close, or -1 when the connection fails, which
// the tests take as a sign that nothing is bound to the port.
int connectLocal(int port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads until `until` appears or the time is over; returns what arrived.
std::string readUntil(int fd, const std::string& until, int timeoutMs) {
  std::string got;
  // One deadline covers the whole read, so data that trickles in does not extend the wait.
  auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[4096];
  // All that has arrived is searched each time, because the marker may be split between two reads.
  // The result can also run past the marker when more bytes came with it.
  while (got.find(until) == std::string::npos) {
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, left) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    // End of stream or an error ends the wait early, and the caller gets what came before it.
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// A local listener that echoes everything it receives on a connection, with
// "<name>|" before the first bytes.
using talvero::testsupport::EchoServer;


// One stand-in core process with pipes on its standard streams and an empty
// environment. Killed on destruction.
class Core {
 public:
  Core(const std::vector<std::string>& args, const std::string& config, const fs::path& cwd = {}) {
    // Without this, writing the configuration to a core that has already exited would kill the
    // test process instead of returning an error. An ignored signal stays ignored across execve,
    // so the child starts that way too.
    signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    // Close-on-exec keeps these pipe ends out of other programs the test process starts. The
    // copies that dup2 makes on 0, 1 and 2 do not carry the flag and so survive execve.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
    // The program's path goes first as argv[0], and the record tests expect it at the head of the
    // recorded arguments.
    std::vector<std::string> all = {TALVERO_STANDIN_CORE_PATH};
    all.insert(all.end(), args.begin(), args.end());
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      // Everything above the standard streams is closed, whatever the test process had open; the
      // record test checks that only 0, 1 and 2 are left.
      close_range(3, ~0U, 0);
      // A failed chdir ends the child with 127, as a failed execve does below, so waitExit reports
      // a core that never started as 127.
      if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      // The empty list is what makes the recorded "env" an empty array.
      char* envp[] = {nullptr};
      execve(argv[0], argv.data(), envp);
      _exit(127);
    }
    // The parent drops the child's ends. If it kept the write ends of the output pipes, a read
    // would never see end of stream after the core exits.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    // A core that exits without reading may close the pipe first; that is fine.
    if (!config.empty() && write(in[1], config.data(), config.size()) < 0) {
    }
    // Closing the pipe is what marks the end of the configuration, since no length is sent.
    close(in[1]);
  }
  ~Core() {
    // Once waitExit has collected the process its id may belong to another one, so it must not be
    // signalled again.
    if (!reaped_) {
      kill(pid_, SIGKILL);
      // Collecting the killed child keeps it from staying behind as a zombie.
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
    close(err_);
  }

  pid_t pid() const { return pid_; }
  // The first line on standard output within the time, or "" when none came.
  std::string firstLine(int timeoutMs) {
    // Bytes that arrive after the newline in the same read are dropped, so output read later may
    // start in the middle of the stream.
    std::string got = readUntil(out_, "\n", timeoutMs);
    size_t nl = got.find('\n');
    return nl == std::string::npos ? std::string() : got.substr(0, nl);
  }

  // Exit status, or -1 while still running after the time.
  int waitExit(int timeoutMs) {
    int status = 0;
    // WNOHANG makes each attempt return at once, and waitFor repeats it until the child has ended
    // or the time is over. The successful attempt also reaps the child, so the flag below has to
    // follow it.
    if (!talvero::testsupport::waitFor([&] { return waitpid(pid_, &status, WNOHANG) == pid_; },
                                       std::chrono::milliseconds(timeoutMs))) {
      return -1;
    }
    reaped_ = true;
    // Death by a signal is reported as a shell does it: SIGKILL, number 9, gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int out() const { return out_; }
  int err() const { return err_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  // Set once waitpid has collected the child; from then on pid_ must not be used for signals.
  bool reaped_ = false;
};

// The configuration the application writes, with the stand-in's controls added.
Json coreConfig(int port, int serverPort, const Json& standin) {
  // The ordered JSON type keeps the keys as inserted, so the dumped text can be compared byte for
  // byte with what the core recorded.
  Json c;
  c["log"] = {{"loglevel", "warning"}};
  c["inbounds"] = Json::array({{{"listen", "127.0.0.1"}, {"port", port}, {"protocol", "http"}, {"settings", Json::object()}}});
  Json vnext = {{"address", "127.0.0.1"}, {"port", serverPort}, {"users", Json::array({{{"id", "u"}, {"encryption", "none"}}})}};
  c["outbounds"] = Json::array({
      {{"protocol", "vless"}, {"settings", {{"vnext", Json::array({vnext})}}}, {"streamSettings", {{"network", "tcp"}, {"security", "none"}}}, {"tag", "proxy"}},
      {{"protocol", "freedom"}, {"tag", "direct"}},
  });
  // The domain rule stands before the rule for all tcp and udp traffic. The routing test expects
  // talvero.localhost and its subdomains to go to "proxy" and other hosts to "direct".
  c["routing"] = {{"domainStrategy", "AsIs"},
                  {"rules", Json::array({
                                {{"type", "field"}, {"domain", Json::array({"domain:talvero.localhost"})}, {"outboundTag", "proxy"}},
                                {{"type", "field"}, {"network", "tcp,udp"}, {"outboundTag", "direct"}},
                            })}};
  // A null value leaves the key out altogether, which is how a test makes the core look for its
  // control file instead.
  if (!standin.is_null()) c["standin"] = standin;
  return c;
}

// Gives null when the file cannot be opened and a discarded value when it does not parse. Neither
// is an object, so callers check is_object() and may poll while the file is still being written.
Json readRecord(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return Json();
  return Json::parse(in, nullptr, false);
}

// Sends a CONNECT through the proxy at `port`; returns the socket after a 200
// answer, or -1 (with the answer in `reply`).
int connectThrough(int port, const std::string& authority, std::string& reply, int timeoutMs = 3000) {
  // When even the connection fails, `reply` is left as the caller passed it.
  int fd = connectLocal(port);
  if (fd < 0) return -1;
  std::string req = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  EXPECT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
  reply = readUntil(fd, "\r\n\r\n", timeoutMs);
  // rfind with position 0 only looks at the start, so this is a prefix test.
  if (reply.rfind("HTTP/1.1 200", 0) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool isReadyLine(const std::string& line) {
  // The size check comes before the compare, because size() - 8 would wrap around for a line
  // shorter than the 8 characters of " started".
  return line.find("core: Xray") != std::string::npos && line.size() >= 8 &&
         line.compare(line.size() - 8, 8, " started") == 0;
}

TEST(StandinCore, PrintsReadyLineAndRecordsWhatItWasGiven) {
  fs::path dir = scratch("record");
  int port = freeLoopbackPort();
  // The core puts its own process id in place of {pid}, and the test builds the same name from
  // core.pid(). The server port of 1 is never contacted, as no request is sent.
  Json config = coreConfig(port, 1, {{"record", (dir / "core-{pid}.json").string()}});
  std::string text = config.dump();
  Core core(kCoreArgs, text);
  std::string line = core.firstLine(5000);
  EXPECT_TRUE(isReadyLine(line)) << line;

  // The record is read once, without polling, so it has to be complete by the time the ready line
  // is out.
  Json rec = readRecord(dir / ("core-" + std::to_string(core.pid()) + ".json"));
  ASSERT_TRUE(rec.is_object());
  EXPECT_EQ(rec["pid"], core.pid());
  EXPECT_EQ(rec["args"], Json({TALVERO_STANDIN_CORE_PATH, "run", "-format", "json", "-config", "stdin:"}));
  EXPECT_EQ(rec["env"], Json::array());
  std::vector<int> fds;
  for (const auto& f : rec["fds"]) fds.push_back(f["fd"]);
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rec["argsOk"], true);
  EXPECT_EQ(rec["configText"], text);
  EXPECT_EQ(rec["config"].dump(), text);  // key order kept
  EXPECT_EQ(rec["state"], "ready");
  EXPECT_EQ(rec["port"], port);
}

TEST(StandinCore, RoutesThePanelDomainToTheServerAndTheRestDirectly) {
  // Each server puts its name before the echoed bytes, so the answer itself tells which way a
  // request went.
  EchoServer server("server"), other("direct");
  fs::path dir = scratch("routing");
  int port = freeLoopbackPort();
  Core core(kCoreArgs, coreConfig(port, server.port(), {{"record", (dir / "core.json").string()}}).dump());
  ASSERT_TRUE(isReadyLine(core.firstLine(5000)));

  // The proxied talvero.localhost case uses this port as well. It must still be answered by
  // "server", which shows that the rule decides and not the port in the request. The mixed-case
  // host checks that matching ignores case while the record keeps the spelling, and
  // nottalvero.localhost that a domain matches only at a dot.
  const std::string directPort = std::to_string(other.port());
  struct Case {
    std::string request;  // request line target for CONNECT, or an absolute URI for GET
    bool connect;
    std::string answeredBy;
    std::string host;
    std::string outbound;
  } cases[] = {
      {"panel.talvero.localhost:443", true, "server", "panel.talvero.localhost", "proxy"},
      {"API.Panel.Talvero.Localhost:8443", true, "server", "API.Panel.Talvero.Localhost", "proxy"},
      {"talvero.localhost:" + directPort, true, "server", "talvero.localhost", "proxy"},
      {"nottalvero.localhost:" + directPort, true, "direct", "nottalvero.localhost", "direct"},
      {"127.0.0.1:" + directPort, true, "direct", "127.0.0.1", "direct"},
      {"http://panel.talvero.localhost/api/app/ping?x=1", false, "server", "panel.talvero.localhost", "proxy"},
      {"http://127.0.0.1:" + directPort + "/file", false, "direct", "127.0.0.1", "direct"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    if (c.connect) {
      std::string reply;
      int fd = connectThrough(port, c.request, reply);
      ASSERT_GE(fd, 0) << reply;
      ASSERT_EQ(write(fd, "ping", 4), 4);
      EXPECT_EQ(readUntil(fd, "ping", 3000), c.answeredBy + "|ping");
      close(fd);
    } else {
      int fd = connectLocal(port);
      std::string req = "GET " + c.request + " HTTP/1.1\r\nHost: h\r\n\r\n";
      ASSERT_EQ(write(fd, req.data(), req.size()), static_cast<ssize_t>(req.size()));
      std::string path = c.request.substr(c.request.find('/', 7));
      std::string expected = c.answeredBy + "|GET " + path + " HTTP/1.1\r\nHost: h\r\n\r\n";
      EXPECT_EQ(readUntil(fd, "\r\n\r\n", 3000), expected);
      close(fd);
    }
  }

  Json routes = readRecord(dir / "core.json")["routes"];
  // The sizes must agree before the loop below uses one index for both lists; the core records one
  // route per request, in order.
  ASSERT_EQ(routes.size(), std::size(cases));
  for (size_t i = 0; i < routes.size(); ++i) {
    EXPECT_EQ(routes[i]["host"], cases[i].host);
    EXPECT_EQ(routes[i]["outbound"], cases[i].outbound);
    EXPECT_EQ(routes[i]["kind"], cases[i].connect ? "CONNECT" : "absolute");
    EXPECT_EQ(routes[i]["ok"], true);
  }
  EXPECT_EQ(routes[0]["upstream"], "127.0.0.1:" + std::to_string(server.port()));

  // A host nobody listens on: 502 and a failed route in the record.
  std::string reply;
  // An IP address falls under the direct rule, so the failure comes from the destination and not
  // from the server.
  EXPECT_LT(connectThrough(port, "127.0.0.1:" + std::to_string(freeLoopbackPort()), reply), 0);
  EXPECT_EQ(reply.rfind("HTTP/1.1 502", 0), 0u) << reply;
  EXPECT_EQ(readRecord(dir / "core.json")["routes"].back()["ok"], false);
}

TEST(StandinCore, TestModes) {
  EchoServer server("server");
  const std::string target = "panel.talvero.localhost:443";
  struct Case {
    Json standin;
    bool ready;          // prints the ready line
    bool binds;          // its port answers
    bool forwards;       // a CONNECT gets through
    int exitStatus;      // -1: still running a moment later
  } cases[] = {
      {{{"mode", "normal"}}, true, true, true, -1},
      {{{"mode", "exitBeforeReady"}}, false, false, false, 1},
      {{{"mode", "neverReady"}}, false, true, true, -1},
      {{{"mode", "neverBind"}}, true, false, false, -1},
      {{{"mode", "acceptNoForward"}}, true, true, false, -1},
      {{{"mode", "dieAfter"}, {"seconds", 1.5}}, true, true, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.standin.dump());
    int port = freeLoopbackPort();
    Core core(kCoreArgs, coreConfig(port, server.port(), c.standin).dump());
    // Where no ready line is expected the whole time may be spent waiting, so it is kept short.
    std::string line = core.firstLine(c.ready ? 5000 : 1000);
    EXPECT_EQ(isReadyLine(line), c.ready) << line;
    // A core that exits without binding has no port to probe, so only its exit status is checked.
    // A core that binds first and dies later goes through the checks below.
    if (c.exitStatus >= 0 && !c.binds) {
      EXPECT_EQ(core.waitExit(3000), c.exitStatus);
      continue;
    }
    // Without a ready line to wait for, the port answers once it is bound.
    int probe = connectLocal(port);
    if (c.binds && !c.ready) {
      // The lambda keeps the first socket that connects in `probe`, so a connection made here is
      // closed below like one made at the first attempt.
      talvero::testsupport::waitFor([&] { return probe >= 0 || (probe = connectLocal(port)) >= 0; }, std::chrono::seconds(5));
    }
    EXPECT_EQ(probe >= 0, c.binds);
    if (probe >= 0) close(probe);
    if (c.binds) {
      std::string reply;
      // A mode that accepts without forwarding may leave the request unanswered, so the shorter
      // time bounds that wait.
      int fd = connectThrough(port, target, reply, c.forwards ? 3000 : 500);
      EXPECT_EQ(fd >= 0, c.forwards) << reply;
      if (fd >= 0) close(fd);
    }
    // For a core that should keep running, -1 after 300 ms is the expected result; a dying one
    // gets 5 seconds, well over its 1.5.
    EXPECT_EQ(core.waitExit(c.exitStatus >= 0 ? 5000 : 300), c.exitStatus);
  }
}

TEST(StandinCore, FloodStallsTheProxyUnlessItsOutputIsRead) {
  EchoServer server("server");
  const Json flood = {{"mode", "flood"}, {"floodBytes", 1 << 20}};
  {
    // Output read all along: megabytes arrive and the proxy keeps working.
    int port = freeLoopbackPort();
    Core core(kCoreArgs, coreConfig(port, server.port(), flood).dump());
    ASSERT_TRUE(isReadyLine(core.firstLine(5000)));
    std::atomic<size_t> outBytes{0}, errBytes{0};
    std::atomic<bool> done{false};
    auto drain = [&done](int fd, std::atomic<size_t>& count) {
      char buf[65536];
      while (!done) {
        pollfd p{fd, POLLIN, 0};
        // The 50 ms limit lets the thread notice `done` even when no output arrives.
        if (poll(&p, 1, 50) <= 0) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return;
        count += static_cast<size_t>(n);
      }
    };
    // std::thread copies its arguments, so the counters need std::ref to be shared.
    std::thread a(drain, core.out(), std::ref(outBytes)), b(drain, core.err(), std::ref(errBytes));
    for (int i = 0; i < 5; ++i) {
      std::string reply;
      int fd = connectThrough(port, "panel.talvero.localhost:443", reply);
      EXPECT_GE(fd, 0) << reply;
      if (fd >= 0) close(fd);
    }
    done = true;
    // Both threads are joined before the totals are read and before the core's destructor closes
    // the descriptors they poll.
    a.join();
    b.join();
    EXPECT_GT(outBytes.load(), size_t{1} << 20);
    EXPECT_GE(errBytes.load(), size_t{1} << 20);
  }
  {
    // Output never read: the pipe fills and requests are not served.
    int port = freeLoopbackPort();
    Core core(kCoreArgs, coreConfig(port, server.port(), flood).dump());
    // The pipe is full: the stand-in sleeps in a write to its standard output.
    auto stuckWritingOutput = [&] {
      // The kernel shows the blocked system call here as its number followed by its arguments in
      // hexadecimal. On x86-64, "1 0x1" is write to descriptor 1.
      std::ifstream syscall("/proc/" + std::to_string(core.pid()) + "/syscall");
      std::string call, fd;
      syscall >> call >> fd;
      std::ifstream stat("/proc/" + std::to_string(core.pid()) + "/stat");
      std::string pid, name, state;
      // The third field is the process state, where S means an interruptible sleep.
      stat >> pid >> name >> state;
      return call == "1" && fd == "0x1" && state == "S";
    };
    // Connecting before the core is stuck could still get an answer, so the test waits for the
    // blocked write first.
    ASSERT_TRUE(talvero::testsupport::waitFor(stuckWritingOutput, std::chrono::seconds(10)));
    std::string reply;
    // The kernel can complete the connection from the listen backlog without the core's help; the
    // missing answer is what shows the stall.
    EXPECT_LT(connectThrough(port, "panel.talvero.localhost:443", reply, 700), 0);
    EXPECT_EQ(reply, "");
  }
}

TEST(StandinCore, RejectsAnyOtherCommandLine) {
  fs::path dir = scratch("args");
  Json config = coreConfig(freeLoopbackPort(), 1, {{"record", (dir / "core.json").string()}});
  Core core({"run", "-c", "config.json"}, config.dump());
  EXPECT_EQ(core.waitExit(3000), 2);
  // The configuration is not read with a wrong command line, so the record
  // path cannot come from it; the control file of the working directory is
  // the only way, checked below.
  EXPECT_FALSE(fs::exists(dir / "core.json"));
}

TEST(StandinCore, ReadsControlsFromTheWorkingDirectoryWhenTheConfigurationHasNone) {
  fs::path dir = scratch("control-file");
  {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before a core starts.
    std::ofstream(dir / "talvero-standin.json") << Json({{"record", (dir / "rec-{pid}.json").string()}, {"mode", "neverReady"}}).dump();
  }
  Core core({"run"}, "", dir);
  // The wrong command line still ends in status 2, but with a control file at hand the core leaves
  // a record of what it was given.
  EXPECT_EQ(core.waitExit(3000), 2);
  Json rec = readRecord(dir / ("rec-" + std::to_string(core.pid()) + ".json"));
  ASSERT_TRUE(rec.is_object());
  EXPECT_EQ(rec["argsOk"], false);
  EXPECT_EQ(rec["args"], Json({TALVERO_STANDIN_CORE_PATH, "run"}));

  int port = freeLoopbackPort();
  // The null value leaves the controls out of the configuration, so the mode can only come from
  // the file in `dir`.
  Core good(kCoreArgs, coreConfig(port, 1, nullptr).dump(), dir);
  EXPECT_EQ(good.firstLine(800), "");  // neverReady from the file
  Json rec2;
  // With no ready line to wait for, the record is polled until it parses as an object.
  talvero::testsupport::waitFor(
      [&] { return (rec2 = readRecord(dir / ("rec-" + std::to_string(good.pid()) + ".json"))).is_object(); },
      std::chrono::milliseconds(2500));
  ASSERT_TRUE(rec2.is_object());
  EXPECT_EQ(rec2["mode"], "neverReady");
  EXPECT_EQ(rec2["state"], "listening");
}

}  // namespace
