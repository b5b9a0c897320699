// The real program (runner + application library, demo flavour) in this
// session: first frame and screens, the maximise button on the real window,
// and the start-up against the fake panel. Screenshots go to the artifacts.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/plugins.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/fake_panel.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;

constexpr const char* kTitle = "پنل اشتراکی تالورو";

bool spinUntil(const std::function<bool()>& done, int ms = 20000) {
  const gint64 deadline = g_get_monotonic_time() + ms * 1000;
  while (!done() && g_get_monotonic_time() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(5000);
  }
  return done();
}

void sleepMs(int ms) { spinUntil([] { return false; }, ms); }

std::vector<unsigned long> longProperty(Window w, const char* name, Atom type) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Atom prop = XInternAtom(dpy, name, False);
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, w, prop, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success && data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
    XFree(data);
  }
  return out;
}

// The top-level window with the program's title, of that process when pid is
// given (widget tests in the same session title their windows alike), or 0.
Window programWindow(pid_t pid = 0);

// Windows of other tests come and go while they are read.
Window programWindowTrapped(pid_t pid) {
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);
  Window w = programWindow(pid);
  gdk_x11_display_error_trap_pop_ignored(display);
  return w;
}

Window programWindow(pid_t pid) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Atom wmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  for (unsigned long id : longProperty(DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW)) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(dpy, id, wmName, 0, 1024, False, utf8, &type, &format, &n, &after, &name) == Success &&
        name) {
      bool match = std::string(reinterpret_cast<char*>(name), n) == kTitle;
      XFree(name);
      if (match && pid) {
        auto pids = longProperty(id, "_NET_WM_PID", XA_CARDINAL);
        match = !pids.empty() && static_cast<pid_t>(pids[0]) == pid;
      }
      if (match) return id;
    }
  }
  return 0;
}

bool isMaximized(Window w) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Atom horz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  Atom vert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  bool h = false, v = false;
  for (unsigned long a : longProperty(w, "_NET_WM_STATE", XA_ATOM)) {
    h |= a == horz;
    v |= a == vert;
  }
  return h && v;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(Window w) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, w, &attrs);
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  return {rx, ry, attrs.width, attrs.height};
}

std::string screenshot(Window w, const std::string& name) {
  Geometry g = geometryOf(w);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), g.x, g.y, g.width, g.height);
  if (!shot) return {};
  const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
  std::string dir = artifacts ? artifacts : ".";
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".png";
  gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return path;
}

// A real pointer click through the X server (xdotool), at a point of the window.
void xclick(Window w, int x, int y) {
  Geometry g;
  // Other tests' windows may lie over it: bring it to the front first.
  std::string raise = "xdotool windowactivate --sync " + std::to_string(w) + " >/dev/null 2>&1";
  std::system(raise.c_str());
  g = geometryOf(w);
  std::string cmd = "xdotool mousemove " + std::to_string(g.x + x) + " " + std::to_string(g.y + y) +
                    " click 1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

void copyFile(const std::string& from, const std::string& to, int mode) {
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(from.c_str(), &bytes, &size, nullptr)) << from;
  ASSERT_TRUE(g_file_set_contents(to.c_str(), bytes, static_cast<gssize>(size), nullptr)) << to;
  g_free(bytes);
  chmod(to.c_str(), mode);
}

void writeFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
}

class ProgramE2eTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* bundle = g_getenv("TALVERO_BUNDLE_DIR");
    const char* tmp = g_getenv("TALVERO_TEST_TMP");
    ASSERT_TRUE(bundle && tmp);
    const std::string b = bundle;
    root_ = std::string(tmp) + "/e2e-" + std::to_string(g_random_int());
    dir_ = root_ + "/bundle";
    g_mkdir_with_parents((dir_ + "/lib").c_str(), 0755);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0755);
    g_mkdir_with_parents((root_ + "/home-data").c_str(), 0700);
    // A private copy of the bundle: the program finds lib/ and data/ beside
    // its real path, and the demo CA file is this test's own.
    copyFile(b + "/talvero", dir_ + "/talvero", 0755);
    for (const char* lib : {"libappcode.so", "libtalvero_engine.so", "TalveroCore"}) {
      symlink((b + "/lib/" + lib).c_str(), (dir_ + "/lib/" + lib).c_str());
    }
    for (const char* item : {"fonts", "logo.png", "app_icon.png"}) {
      symlink((b + "/data/" + item).c_str(), (dir_ + "/data/" + item).c_str());
    }
    clearStoredToken();
  }

  void TearDown() override {
    for (GSubprocess* p : processes_) {
      if (g_subprocess_get_identifier(p)) {  // still running
        g_subprocess_send_signal(p, SIGTERM);
        g_subprocess_wait(p, nullptr, nullptr);
      }
      g_object_unref(p);
    }
  }

  // The program's access token lives in the session keyring: start without one.
  static void clearStoredToken() {
    auto& registry = talvero::engine::plugins();
    if (!registry.secureStorage()) talvero::engine::registerSecureStoragePlugin(registry);
    bool done = false;
    registry.secureStorage()->remove("access_token", [&](std::optional<std::string>) { done = true; });
    spinUntil([&] { return done; }, 10000);
  }

  void trustPanel(const FakePanel& panel) {
    writeFile(dir_ + "/data/demo-panel-ca.pem", panel.ca().caPem);
    writeFile(dir_ + "/data/demo-panel-port", std::to_string(panel.port()));
  }

  GSubprocess* start() {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ + "/home-data").c_str(), TRUE);
    g_subprocess_launcher_set_stdout_file_path(launcher, (root_ + "/program.log").c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, (root_ + "/program.err").c_str());
    std::string program = dir_ + "/talvero";
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), nullptr);
    g_object_unref(launcher);
    EXPECT_NE(p, nullptr) << (error ? error->message : "");
    if (p) processes_.push_back(p);
    return p;
  }

  Window waitForWindow(GSubprocess* p) {
    const pid_t pid = static_cast<pid_t>(g_ascii_strtoll(g_subprocess_get_identifier(p), nullptr, 10));
    Window w = 0;
    spinUntil([&] { return (w = programWindowTrapped(pid)) != 0; }, 30000);
    return w;
  }

  std::string root_, dir_;
  std::vector<GSubprocess*> processes_;
};

TEST_F(ProgramE2eTest, ShowsTheSplashThenOfflineAndTheMaximiseButtonMaximises) {
  // No panel at all: a port nothing listens on (a fresh panel, stopped).
  {
    FakePanel gone;
    trustPanel(gone);
  }
  GSubprocess* program = start();
  ASSERT_NE(program, nullptr);
  Window w = waitForWindow(program);
  ASSERT_NE(w, 0u) << "no window";
  sleepMs(150);
  screenshot(w, "e2e-first-frame");
  Geometry g = geometryOf(w);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 720);
  sleepMs(3000);  // the check fails at once: the offline screen
  screenshot(w, "e2e-offline");

  EXPECT_FALSE(isMaximized(w));
  xclick(w, 69, 19);  // the maximise button (second from the left)
  ASSERT_TRUE(spinUntil([&] { return isMaximized(w); }, 5000)) << "the window did not maximise";
  sleepMs(500);
  screenshot(w, "e2e-maximized");
  xclick(w, 69, 19);  // now the restore button
  ASSERT_TRUE(spinUntil([&] { return !isMaximized(w); }, 5000)) << "the window did not restore";
}

TEST_F(ProgramE2eTest, StartsAgainstTheFakePanelToTheLoginPage) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  GSubprocess* program = start();
  ASSERT_NE(program, nullptr);
  Window w = waitForWindow(program);
  ASSERT_NE(w, 0u);
  // No stored token: the product list decides, and the panel answered it.
  ASSERT_TRUE(spinUntil([&] { return !panel.requestsTo("/api/app/products").empty(); }, 20000))
      << "the program never reached the fake panel (is the demo CA override wired into the API client?)";
  auto request = panel.requestsTo("/api/app/products").front();
  EXPECT_TRUE(request.header("X-Install-Id").has_value());
  EXPECT_FALSE(request.bearerToken().has_value());
  sleepMs(1500);
  screenshot(w, "e2e-login");
}

}  // namespace
