// The proxy core as a child process, against the stand-in core.
#include "app/services/proxy/launcher/core_launcher.h"

#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/main_loop.h"
#include "tests/support/standin_core/echo_server.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <thread>

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::CoreCheckChannel;
using testsupport::OrderedJson;
using testsupport::StandinDir;

// Short waits for the tests in which a core stays silent or does not open its port, since those
// run into the limits.
CoreLauncher::Timings quick() {
  CoreLauncher::Timings t;
  t.readyWait = 600ms;
  t.portWait = 800ms;
  t.killWait = 2000ms;
  return t;
}

// A loopback listener that answers "echo|" and echoes; runs on its own thread.
using testsupport::EchoServer;


// Blocking: CONNECT through the proxy to 127.0.0.1:target, send a word,
// return what came back (empty on failure). Run it off the main loop.
std::string throughProxy(int proxyPort, int target, const std::string& word) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Each read gives up after 5 s, so a stalled core ends the loop below and does not hang the
  // whole test run.
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(proxyPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return {};
  }
  std::string req = "CONNECT 127.0.0.1:" + std::to_string(target) + " HTTP/1.1\r\nHost: x\r\n\r\n";
  std::string got;
  if (write(fd, req.data(), req.size()) == static_cast<ssize_t>(req.size())) {
    char buf[4096];
    std::string expect = "echo|" + word;
    bool sent = false;
    // TCP may split or join the parts, so all input is collected. The word is sent once, after the
    // blank line that ends the proxy's answer. With the word w0 the loop stops when got holds the
    // answer's header followed by echo|w0.
    while (got.find(expect) == std::string::npos) {
      ssize_t n = read(fd, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
      if (!sent && got.find("\r\n\r\n") != std::string::npos) {
        sent = write(fd, word.data(), word.size()) == static_cast<ssize_t>(word.size());
      }
    }
  }
  close(fd);
  size_t body = got.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : got.substr(body + 4);
}

class CoreLauncherTest : public ::testing::Test {
 protected:
  CoreLauncher::Options options(CoreLauncher::Timings timings = quick()) {
    CoreLauncher::Options o;
    o.corePath = testsupport::standinCorePath();
    o.messenger = &check.messenger();
    o.timings = timings;
    return o;
  }
  // Runs after each test. A core left over is a failure, and is killed so that it cannot show up
  // among the children of the next test. The reserved ports are shared by the whole process, so
  // they must be empty as well.
  void TearDown() override {
    for (pid_t pid : testsupport::liveStandinChildren()) {
      ADD_FAILURE() << "core " << pid << " outlived the test";
      kill(pid, SIGKILL);
    }
    EXPECT_TRUE(CoreLauncher::reservedPorts().empty());
  }
  CoreCheckChannel check;
  const std::string link = testsupport::vlessLinkTo(9);
};

// Each failing start ends with the user's text and no process left behind.
TEST_F(CoreLauncherTest, FailedStartsGiveTheirTextAndLeaveNoProcess) {
  // expectProcess separates two kinds of failure: the first two rows run a core that fails, while
  // a missing or changed file must be refused before a process starts.
  struct Case {
    const char* name;
    const char* mode;
    bool missingFile;
    bool intact;
    std::string_view text;
    bool expectProcess;
  } cases[] = {
      {"exit", "exitBeforeReady", false, true, CoreLauncher::kCoreFailedText, true},
      {"nobind", "neverBind", false, true, CoreLauncher::kLocalPortText, true},
      {"missing", "normal", true, true, CoreLauncher::kCoreMissingText, false},
      {"tampered", "normal", false, false, CoreLauncher::kCoreFailedText, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row, so its records hold just the cores of this start.
    StandinDir dir(std::string("fail-") + c.name, {{"mode", c.mode}});
    check.setIntact(c.intact);
    auto o = options();
    if (c.missingFile) o.corePath = (dir.dir() / "no-core").string();
    try {
      runUntilComplete(CoreLauncher::startCore(link, true, o));
      ADD_FAILURE() << "started";
    } catch (const ProxyTextError& e) {
      EXPECT_EQ(e.what(), std::string(c.text));
    }
    auto records = dir.records();
    EXPECT_EQ(records.size(), c.expectProcess ? 1u : 0u);
    for (auto& r : records) {
      EXPECT_TRUE(testsupport::waitProcessGone(r["pid"].get<int>(), 3s)) << r.dump();
    }
    // Each start asked for its port to be reserved, and a failed one has to give it back.
    EXPECT_TRUE(CoreLauncher::reservedPorts().empty());
  }
}

TEST_F(CoreLauncherTest, CoreWithoutReadyLineIsAcceptedOnceItsPortAnswers) {
  StandinDir dir("never-ready", {{"mode", "neverReady"}});
  auto session = runUntilComplete(CoreLauncher::startCore(link, false, options()));
  ASSERT_TRUE(session);
  EXPECT_FALSE(session->exited());
  runUntilComplete(CoreLauncher::killProcess(session, quick()));
  EXPECT_TRUE(session->exited());
}

TEST_F(CoreLauncherTest, CoreSeesEmptyEnvironmentExactArgumentsAndOnlyStandardDescriptors) {
  StandinDir dir("record");
  ASSERT_EQ(setenv("TALVERO_SECRET_MARKER", "leak", 1), 0);
  // A descriptor without close-on-exec in the parent must not reach the core.
  int leaky = open("/dev/null", O_RDONLY);
  auto session = runUntilComplete(CoreLauncher::startCore(link, true, options()));
  // Closed after the start, so it was open while the core was being started.
  close(leaky);
  unsetenv("TALVERO_SECRET_MARKER");
  EXPECT_EQ(CoreLauncher::reservedPorts().count(session->port()), 1u);

  auto record = dir.record(session->pid());
  ASSERT_TRUE(record);
  // The configuration goes in through standard input, so the command line holds nothing of the
  // link.
  EXPECT_EQ((*record)["args"],
            OrderedJson::array({testsupport::standinCorePath(), "run", "-format", "json", "-config", "stdin:"}));
  EXPECT_EQ((*record)["env"], OrderedJson::array());
  std::vector<int> fds;
  for (auto& fd : (*record)["fds"]) fds.push_back(fd["fd"].get<int>());
  EXPECT_EQ(fds, (std::vector<int>{0, 1, 2}));
  // Ready means it read its standard input to the end: the pipe was closed.
  EXPECT_EQ((*record)["state"], "ready");
  EXPECT_EQ((*record)["configText"].get<std::string>(),
            CoreLauncher::coreConfig(session->port(), CoreLauncher::linkToOutbound(link)).dump());
  EXPECT_EQ((*record)["port"], session->port());

  runUntilComplete(CoreLauncher::killProcess(session, quick()));
  EXPECT_TRUE(session->exited());
  EXPECT_EQ(CoreLauncher::reservedPorts().count(session->port()), 0u);
  // Killing again is harmless.
  runUntilComplete(CoreLauncher::killProcess(session, quick()));
}

TEST_F(CoreLauncherTest, ChattyCoreKeepsProxying) {
  EchoServer echo("echo");
  // 8 MiB is far more than a pipe holds. If the launcher stopped reading the output, the core
  // would block in its write and forward nothing, which shows here as a reply that does not come.
  StandinDir dir("flood", {{"mode", "flood"}, {"floodBytes", 8 * 1024 * 1024}});
  auto session = runUntilComplete(CoreLauncher::startCore(link, false, options()));
  const int port = session->port();
  const int target = echo.port();
  // Every request makes the core write 64 KiB more before it forwards.
  auto replies = runUntilComplete([](int port, int target) -> Task<std::vector<std::string>> {
    std::vector<std::string> out;
    for (int i = 0; i < 40; ++i) {
      std::string word = "w" + std::to_string(i);
      // Named first: GCC 12 destroys a capturing closure inside co_await twice.
      std::function<std::string()> job = [=] { return throughProxy(port, target, word); };
      // The socket calls block, so they run on a worker while the main loop goes on.
      out.push_back(co_await onWorker<std::string>(std::move(job)));
      if (out.back().empty()) break;  // stalled
    }
    co_return out;
  }(port, target));
  // A stall ends the loop early and gives fewer than 40 replies; one at the very last request is
  // caught by the comparison below.
  ASSERT_EQ(replies.size(), 40u);
  for (size_t i = 0; i < replies.size(); ++i) EXPECT_EQ(replies[i], "echo|w" + std::to_string(i));
  EXPECT_FALSE(session->exited());
  runUntilComplete(CoreLauncher::killProcess(session, quick()));
}

TEST_F(CoreLauncherTest, CoreDiesWithTheApplication) {
  auto dir = testsupport::freshTestDir("app-kill");
  const std::string out = (dir / "core.pid").string();
  // Orphans come to us, so we can see how the core ends.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  pid_t app = fork();
  if (app == 0) {
    // The helper application (launcher_child.cpp) starts a core and waits.
    execl(TALVERO_LAUNCHER_CHILD_PATH, TALVERO_LAUNCHER_CHILD_PATH, out.c_str(), static_cast<char*>(nullptr));
    // Reached when exec fails. _exit skips the exit handlers copied from the test process; no pid
    // file appears then, and the check after the wait fails.
    _exit(127);
  }
  pid_t core = 0;
  // The helper renames its finished file into place, so a pid that can be read is a whole one.
  testsupport::waitFor([&] {
    std::ifstream f(out);
    return static_cast<bool>(f >> core);
  }, 15s);
  ASSERT_GT(core, 0) << "the helper did not start a core";
  EXPECT_FALSE(testsupport::processGone(core));

  // SIGKILL cannot be caught, so the helper has no chance to clean up: the core's end must not
  // depend on code the application still runs.
  kill(app, SIGKILL);
  waitpid(app, nullptr, 0);
  int status = 0;
  pid_t reaped = 0;
  // waitpid gives 0 while the core runs and its pid once it has ended. This works because the
  // orphan has become our child; for a process that is not, -1 would end the wait and fail the
  // check.
  testsupport::waitFor([&] {
    reaped = waitpid(core, &status, WNOHANG);
    return reaped != 0;
  }, 5s);
  // Set back before the checks, so a failing one does not leave the test process adopting orphans.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_EQ(reaped, core) << "the core outlived the application";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

}  // namespace
}  // namespace talvero
