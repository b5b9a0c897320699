// What a run of the real program may not print on its standard error: a
// critical or an error of GLib's log, a warning of its log (ours, or of a
// library we call), a sanitizer's report, the program's own failure
// ("talvero: ..."). Lines of other kinds (a system library's own chatter)
// pass.
#pragma once

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace talvero::e2e {

namespace detail {

// A record of GLib's log: "(program:pid): Domain-LEVEL **: time: message".
struct LogRecord {
  std::string domain;  // empty: no domain (our own g_warning)
  std::string level;   // CRITICAL, WARNING or ERROR
  std::string message;
  std::string line;
};

inline bool parseLogRecord(const std::string& line, LogRecord& record) {
  static const std::regex kRecord(
      R"(^(?:\*\* )?(?:\([^)]*\): )?(?:([A-Za-z][A-Za-z0-9_.+-]*)-)?(CRITICAL|WARNING|ERROR) \*\*: (?:[0-9:.]+: )?(.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, kRecord)) return false;
  record = {m[1], m[2], m[3], line};
  return true;
}

inline bool isSanitizerReport(const std::string& line) {
  return line.find("Sanitizer") != std::string::npos || line.find(": runtime error: ") != std::string::npos;
}

}  // namespace detail

// The lines of a run's standard error that fail the test, one per line
// (empty when none).
inline std::string programFaults(const std::string& err) {
  std::istringstream in(err);
  std::string line, faults;
  while (std::getline(in, line)) {
    // A sanitizer's report, or the program's own failure line.
    if (detail::isSanitizerReport(line) || line.rfind("talvero: ", 0) == 0) {
      faults += line + "\n";
      continue;
    }
    detail::LogRecord record;
    if (!detail::parseLogRecord(line, record)) continue;
    faults += line + "\n";
  }
  return faults;
}

}  // namespace talvero::e2e
