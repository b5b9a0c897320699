// A writer killed with SIGKILL at random moments never leaves a settings file
// that fails to parse.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "tests/app/core/settings/settings_test_support.h"

extern char** environ;

using namespace settings_test;

TEST(SettingsKill, KilledWriterLeavesAParsableFile) {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> pauseMs(2, 250);
  int killedWhileWriting = 0;
  int filesChecked = 0;

  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const auto dir = scratchDir("kill") / "com.velmarosh.quorvane";
    std::string program = SETTINGS_WRITER_PATH;
    std::string folder = dir.string();
    std::string count = "100000";  // far more than a round lets it write
    char* args[] = {program.data(), folder.data(), count.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(::posix_spawn(&pid, program.c_str(), nullptr, nullptr, args, environ), 0);

    // A loaded machine may take long to start the writer: the random pause
    // counts from its first write.
    const auto startLimit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(dir / "settings.json") && std::chrono::steady_clock::now() < startLimit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!fs::exists(dir / "settings.json")) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      FAIL() << "the writer wrote nothing within 60 s";
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs(random)));
    ::kill(pid, SIGKILL);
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
