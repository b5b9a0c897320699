// Which lines of the program's standard error fail a test of the real
// program.
#include "tests/e2e/program_output.h"

#include <gtest/gtest.h>

namespace talvero::e2e {
namespace {

// Adjacent literals join into one log line with no newline, so the table adds each "\n" itself.
constexpr const char* kAtkState =
    "(com.velmarosh.quorvane:26908): Atk-CRITICAL **: 01:01:19.890: atk_state_set_contains_state: assertion "
    "'ATK_IS_STATE_SET (set)' failed";
// The domain itself holds a hyphen: the pattern backtracks to the last one before the level,
// giving "GLib-GObject" and "CRITICAL".
constexpr const char* kUnref =
    "(com.velmarosh.quorvane:26908): GLib-GObject-CRITICAL **: 01:01:19.890: g_object_unref: assertion "
    "'G_IS_OBJECT (object)' failed";

TEST(ProgramOutputTest, FaultTable) {
  const std::string tick =
      "(com.velmarosh.quorvane:26908): Gtk-CRITICAL **: 01:01:19.701: gtk_widget_remove_tick_callback: assertion "
      "'GTK_IS_WIDGET (widget)' failed";
  // No domain stands before the level, so this covers the pattern's optional domain group.
  const std::string ours = "(com.velmarosh.quorvane:7): WARNING **: 01:02:03.004: channel callback failed";
  const std::string gtkWarning = "(com.velmarosh.quorvane:7): Gtk-WARNING **: 01:02:03.004: Negative content width -2";
  // Not a log record: the word "Sanitizer" alone selects it, so the stack frame below it in the
  // table is dropped.
  const std::string asan = "==1234==ERROR: AddressSanitizer: heap-use-after-free on address 0x6020";
  // Lacks the word "Sanitizer"; only ": runtime error: " catches it.
  const std::string ubsan = "../app/core/x.cpp:12:5: runtime error: signed integer overflow";
  struct Case {
    const char* name;
    std::string err;
    // Compared exactly: faults keep their input order, each ends in "\n", and blank lines vanish.
    std::string faults;
  } cases[] = {
      {"nothing", "", ""},
      {"a GTK critical", tick + "\n", tick + "\n"},
      {"an Atk critical and an unref critical",
       std::string("\n") + kAtkState + "\n\n" + kUnref + "\n", std::string(kAtkState) + "\n" + kUnref + "\n"},
      {"our own warning", ours + "\n", ours + "\n"},
      {"a GTK warning", gtkWarning + "\n", gtkWarning + "\n"},
      {"a sanitizer's report", asan + "\n    #0 0x7f in f()\n", asan + "\n"},
      {"undefined behaviour", ubsan + "\n", ubsan + "\n"},
      {"the program's own failure", "talvero: cannot start the application: no entry point\n",
       "talvero: cannot start the application: no entry point\n"},
      {"system chatter", "libEGL warning: DRI3: failed to authenticate\n(x:1): Gtk-Message: 01:02:03.004: hi\n", ""},
  };
  // EXPECT_EQ lets later rows run after a mismatch, and the name tells which row failed.
  for (const auto& c : cases) EXPECT_EQ(programFaults(c.err), c.faults) << c.name;
}

}  // namespace
}  // namespace talvero::e2e
