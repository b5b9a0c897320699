// A writer killed with SIGKILL at random moments never leaves a settings file
// that fails to parse.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>

#include "tests/app/core/settings/settings_test_support.h"

extern char** environ;

using namespace settings_test;

namespace {

// Reads the writer's report until it has told of `writes` finished writes in
// all; false when it ends or stays silent until the deadline.
bool readFinishedWrites(int fd, int writes, int& seen, std::chrono::steady_clock::time_point deadline) {
  char buffer[256];
  while (seen < writes) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) continue;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) seen += buffer[i] == '\n';
  }
  return true;
}

}  // namespace

TEST(SettingsKill, KilledWriterLeavesAParsableFile) {
  std::mt19937 random(std::random_device{}());
  // The kill comes once the writer has reported this many finished writes:
  // by then it is in the midst of a later one (it writes back to back).
  std::uniform_int_distribution<int> writesBeforeKill(1, 120);
  int killedWhileWriting = 0;
  int filesChecked = 0;

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto dir = scratchDir("kill") / "com.velmarosh.quorvane";
    std::string program = SETTINGS_WRITER_PATH;
    std::string folder = dir.string();
    std::string count = "100000";  // far more than a round lets it write
    char* args[] = {program.data(), folder.data(), count.data(), nullptr};
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, report[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, report[0]);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(report[1]);
    ASSERT_EQ(spawned, 0);

    // A loaded machine may take long to start the writer.
    int seen = 0;
    const bool reported = readFinishedWrites(report[0], writesBeforeKill(random), seen,
                                             std::chrono::steady_clock::now() + std::chrono::seconds(60));
    ::kill(pid, SIGKILL);
    ::close(report[0]);
    if (!reported) {
      ::waitpid(pid, nullptr, 0);
      FAIL() << "the writer reported " << seen << " finished writes, then nothing within 60 s";
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ++killedWhileWriting;
    else EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(fs::exists(dir / "settings.json.bad"));
    auto text = readFile(dir / "settings.json");
    if (!text) continue;  // killed before the first write landed
    ++filesChecked;
    nlohmann::json json;
    ASSERT_NO_THROW(json = nlohmann::json::parse(*text)) << *text;
    ASSERT_TRUE(json.is_object());
    for (const auto& [key, value] : json.items()) {
      EXPECT_TRUE(key == "theme_mode" || key == "proxy_id") << key;
      EXPECT_TRUE(value.is_string());
    }
  }
  // The rounds must have hit the writer in the middle of its work.
  EXPECT_GE(killedWhileWriting, 5);
  EXPECT_GE(filesChecked, 3);
}
