// The bundle's talvero program, started from a copy of the bundle that loads
// the test application library: its window, and a second start.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runner/my_application.h"
#include "tests/e2e/program_output.h"
#include "tests/support/main_loop.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

bool spinUntil(const std::function<bool()>& done, int ms = 20000) {
  return talvero::testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

// A file that is missing or unreadable gives an empty string, so a log can be polled before it
// exists. The text is read up to its first zero byte.
std::string readFile(const std::string& path) {
  gchar* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return {};
  std::string s = text;
  g_free(text);
  return s;
}

// A window's place on the screen in root coordinates, and its size. frame holds the
// _NET_FRAME_EXTENTS values (left, right, top, bottom) and stays empty when the window has no such
// property.
struct XWin {
  Window id;
  int x, y, width, height;
  std::vector<long> frame;
};

// Top-level windows the window manager lists with our title.
std::vector<XWin> programWindows() {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Window root = DefaultRootWindow(dpy);
  Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom wmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
  std::vector<XWin> out;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // The window manager keeps this list as a property of the root window; without it data stays
  // null and the result is empty. Lengths here count 32-bit units, so up to 1024 ids are read.
  if (XGetWindowProperty(dpy, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) != Success || !data) {
    return out;
  }
  // Xlib returns 32-bit property items as an array of long, whatever the size of long, so the ids
  // can be read as Window and the extents below as long.
  auto* ids = reinterpret_cast<Window*>(data);
  for (unsigned long i = 0; i < count; ++i) {
    unsigned char* name = nullptr;
    unsigned long n;
    if (XGetWindowProperty(dpy, ids[i], wmName, 0, 1024, False, utf8, &type, &format, &n, &after,
                           &name) == Success && name) {
      if (std::string(reinterpret_cast<char*>(name), n) == kWindowTitle) {
        XWindowAttributes attrs;
        XGetWindowAttributes(dpy, ids[i], &attrs);
        int rx = 0, ry = 0;
        Window child;
        // attrs.x and attrs.y are relative to the parent, which can be a window manager's frame,
        // so the position comes from translating the window's own corner 0,0 to the root.
        XTranslateCoordinates(dpy, ids[i], root, 0, 0, &rx, &ry, &child);
        XWin w{ids[i], rx, ry, attrs.width, attrs.height, {}};
        unsigned char* ext = nullptr;
        unsigned long en;
        if (XGetWindowProperty(dpy, ids[i], extents, 0, 4, False, XA_CARDINAL, &type, &format, &en,
                               &after, &ext) == Success && ext) {
          auto* e = reinterpret_cast<long*>(ext);
          w.frame.assign(e, e + en);
          XFree(ext);
        }
        out.push_back(w);
      }
      XFree(name);
    }
  }
  XFree(data);
  return out;
}

void copyFile(const std::string& from, const std::string& to, int mode) {
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(from.c_str(), &bytes, &size, nullptr)) << from;
  ASSERT_TRUE(g_file_set_contents(to.c_str(), bytes, static_cast<gssize>(size), nullptr)) << to;
  g_free(bytes);
  // g_file_set_contents() does not carry over the source's mode, so without this the copied
  // program would not be executable.
  chmod(to.c_str(), mode);
}

// SetUp() builds the bundle copy, start() launches the program from it and records the process,
// and TearDown() ends and judges each recorded one. A test needs no cleanup of its own, even when
// an assertion leaves it early.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* bundle = g_getenv("TALVERO_BUNDLE_DIR");
    const char* tmp = g_getenv("TALVERO_TEST_TMP");
    ASSERT_TRUE(bundle && tmp);
    root_ = std::string(tmp) + "/program-" + std::to_string(g_random_int());
    dir_ = root_ + "/bundle";
    g_mkdir_with_parents((dir_ + "/lib").c_str(), 0755);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0755);
    // A copy of the program: it finds lib/ and data/ beside its real path.
    copyFile(std::string(bundle) + "/talvero", dir_ + "/talvero", 0755);
    copyFile(std::string(bundle) + "/data/app_icon.png", dir_ + "/data/app_icon.png", 0644);
    // The two libraries can be links because the program looks for lib/ beside its own real path,
    // which is the copy's; linking the program itself would lead it back to the original bundle.
    symlink((std::string(bundle) + "/lib/libtalvero_engine.so").c_str(),
            (dir_ + "/lib/libtalvero_engine.so").c_str());
    symlink(TALVERO_TESTAPP_PATH, (dir_ + "/lib/libappcode.so").c_str());
  }

  // Each start ends by itself with status 0 or by the SIGTERM sent here,
  // with nothing on its standard error that programFaults() counts.
  void TearDown() override {
    for (auto& [p, ended] : processes_) {
      bool signalled = false;
      if (!*ended) {
        g_subprocess_send_signal(p, SIGTERM);
        signalled = true;
        // Spinning runs the main loop, which delivers the exit callback; the exit status may only
        // be asked for after that.
        ASSERT_TRUE(spinUntil([&] { return *ended; }, 10000)) << "the program outlived SIGTERM";
      }
      const std::string err = readFile(errors_[p]);
      if (g_subprocess_get_if_exited(p)) {
        EXPECT_EQ(g_subprocess_get_exit_status(p), 0) << err;
      } else {
        // Death by signal passes only if it is SIGTERM and was sent above, so a crash, or an abort
        // on a fatal critical, fails here.
        EXPECT_TRUE(signalled && g_subprocess_get_if_signaled(p) && g_subprocess_get_term_sig(p) == SIGTERM)
            << "ended by signal " << g_subprocess_get_term_sig(p) << ":\n" << err;
      }
      EXPECT_EQ(talvero::e2e::programFaults(err), "") << errors_[p];
      g_object_unref(p);
    }
  }

  // Starts the program, its criticals fatal, its standard output in log
  // and its standard error beside it.
  GSubprocess* start(const std::string& log) {
    // Returns null when the spawn fails. Otherwise processes_ holds the reference and TearDown()
    // releases it, so callers must not unref the result.
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "G_DEBUG", "fatal-criticals", TRUE);
    g_subprocess_launcher_set_stdout_file_path(launcher, log.c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, (log + ".err").c_str());
    std::string program = dir_ + "/talvero";
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), "--x", nullptr);
    g_object_unref(launcher);
    EXPECT_NE(p, nullptr) << (error ? error->message : "");
    if (!p) return nullptr;
    // Watched from the start: the exit state is only known once waited for.
    auto ended = std::make_shared<bool>(false);
    g_subprocess_wait_async(
        p, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) {
          // The callback owns this heap copy of the shared pointer and deletes it on return, so
          // the flag stays valid even if the callback runs after the fixture is gone.
          std::unique_ptr<std::shared_ptr<bool>> flag(static_cast<std::shared_ptr<bool>*>(data));
          **flag = true;
        },
        new std::shared_ptr<bool>(ended));
    processes_.emplace_back(p, ended);
    errors_[p] = log + ".err";
    return p;
  }

  bool ended(GSubprocess* p) const {
    for (auto& [q, done] : processes_) {
      if (q == p) return *done;
    }
    return false;
  }

  bool waitExit(GSubprocess* p, int ms) {
    return spinUntil([&] { return ended(p); }, ms);
  }

  std::string root_, dir_;
  std::vector<std::pair<GSubprocess*, std::shared_ptr<bool>>> processes_;
  std::map<GSubprocess*, std::string> errors_;  // each start's standard error
};

TEST_F(ProgramTest, OneUndecoratedWindowAndASecondStartExitsQuietly) {
  ASSERT_TRUE(programWindows().empty()) << "another instance of the program runs in this session";
  const std::string firstLog = root_ + "/first.log", secondLog = root_ + "/second.log";
  GSubprocess* first = start(firstLog);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(spinUntil([&] {
    return readFile(firstLog).find("testapp: drawn") != std::string::npos &&
           programWindows().size() == 1;
  })) << readFile(firstLog);

  XWin win = programWindows().at(0);
  EXPECT_EQ(win.width, 1280);
  EXPECT_EQ(win.height, 720);
  // An empty frame means the property is missing, which must not pass for a window without a
  // border.
  ASSERT_EQ(win.frame.size(), 4u);
  EXPECT_EQ(win.frame, (std::vector<long>{0, 0, 0, 0})) << "the window manager drew a frame";

  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), win.x, win.y,
                                               win.width, win.height);
  ASSERT_NE(shot, nullptr);
  const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
  ASSERT_NE(artifacts, nullptr);
  g_mkdir_with_parents(artifacts, 0755);
  std::string png = std::string(artifacts) + "/runner-window.png";
  EXPECT_TRUE(gdk_pixbuf_save(shot, png.c_str(), "png", nullptr, nullptr));
  g_object_unref(shot);

  GSubprocess* second = start(secondLog);
  ASSERT_NE(second, nullptr);
  ASSERT_TRUE(waitExit(second, 20000)) << "the second start did not end";
  EXPECT_TRUE(g_subprocess_get_if_exited(second));
  EXPECT_EQ(g_subprocess_get_exit_status(second), 0);
  EXPECT_EQ(readFile(secondLog).find("testapp: started"), std::string::npos);
  // Gives the first instance half a second to end by mistake. Running into the limit is the good
  // outcome, so the result is ignored and the next line decides.
  spinUntil([&] { return ended(first); }, 500);
  EXPECT_FALSE(ended(first)) << "the first instance ended";
  EXPECT_EQ(programWindows().size(), 1u);
  // The first instance loaded the application once.
  const std::string log = readFile(firstLog);
  // Both searches give the same offset when the line occurs once; with lines at 0 and 40 they give
  // 0 and 40 and the check fails.
  EXPECT_EQ(log.find("testapp: started"), log.rfind("testapp: started"));
}

}  // namespace
