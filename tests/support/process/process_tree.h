// The process table as /proc shows it: a process's state and parent, its
// command name, and the processes below one.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <set>
#include <string>
#include <vector>

namespace talvero::testsupport {

struct ProcessStat {
  char state = 0;  // R, S, D, ..., Z (zombie), X (dead)
  pid_t parent = 0;
};

// The state and parent of /proc/<pid>/stat; nullopt when the process is gone,
// also when it ends while being read.
inline std::optional<ProcessStat> processStat(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The command name stands in brackets and may hold spaces and brackets.
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  ProcessStat out;
  if (!(rest >> out.state >> out.parent)) return std::nullopt;
  return out;
}

// /proc/<pid>/comm: the first 15 bytes of the program's name; empty when the
// process is gone.
inline std::string commandName(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

// Every process in /proc at the moment.
inline std::vector<pid_t> allProcesses() {
  std::vector<pid_t> out;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    out.push_back(static_cast<pid_t>(std::atoi(name.c_str())));
  }
  return out;
}

// root and every process below it, root first and then level by level; the
// subtree of except is left out.
inline std::vector<pid_t> processTree(pid_t root, pid_t except = -1) {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : allProcesses()) {
    if (auto stat = processStat(pid)) children.emplace(stat->parent, pid);
  }
  std::vector<pid_t> out{root};
  for (size_t i = 0; i < out.size(); ++i) {
    auto [from, to] = children.equal_range(out[i]);
    for (auto it = from; it != to; ++it) {
      if (it->second != except) out.push_back(it->second);
    }
  }
  return out;
}

// The processes below this one whose program name starts with `prefix`.
inline std::set<pid_t> descendantsNamed(const std::string& prefix) {
  std::set<pid_t> found;
  for (pid_t pid : processTree(getpid())) {
    if (pid != getpid() && commandName(pid).rfind(prefix, 0) == 0) found.insert(pid);
  }
  return found;
}

}  // namespace talvero::testsupport
