// The bundle's program at its first frame: the application library is
// loaded, WebKitGTK is not (it doubles the start-up time; the engine loads
// it with the first web context).
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <glib.h>
#include <signal.h>

#include <functional>
#include <string>

#include "tests/support/main_loop.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

constexpr const char* kTitle = "پنل اشتراکی تالورو";

int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The window manager lists a window with the program's title and pid. The
// runner shows its window only once the application drew its first content.
bool programWindowListed(Display* dpy, long pid) {
  Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom wmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), clientList, 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) != Success || !data) {
    return false;
  }
  bool found = false;
  auto* ids = reinterpret_cast<Window*>(data);
  for (unsigned long i = 0; i < count && !found; ++i) {
    unsigned char* name = nullptr;
    unsigned char* owner = nullptr;
    unsigned long n = 0, m = 0;
    if (XGetWindowProperty(dpy, ids[i], wmName, 0, 1024, False, utf8, &type, &format, &n, &after, &name) ==
            Success && name &&
        XGetWindowProperty(dpy, ids[i], wmPid, 0, 1, False, XA_CARDINAL, &type, &format, &m, &after, &owner) ==
            Success && owner && m == 1) {
      found = std::string(reinterpret_cast<char*>(name), n) == kTitle && *reinterpret_cast<long*>(owner) == pid;
    }
    if (name) XFree(name);
    if (owner) XFree(owner);
  }
  XFree(data);
  return found;
}

std::string readMaps(long pid) {
  gchar* text = nullptr;
  std::string path = "/proc/" + std::to_string(pid) + "/maps";
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr)) return {};
  std::string maps = text;
  g_free(text);
  return maps;
}

TEST(StartupLibraries, NoWebKitAtTheFirstFrame) {
  const char* bundle = g_getenv("TALVERO_BUNDLE_DIR");
  const char* tmp = g_getenv("TALVERO_TEST_TMP");
  ASSERT_TRUE(bundle && tmp);
  XSetErrorHandler(ignoreXError);
  Display* dpy = XOpenDisplay(nullptr);
  ASSERT_NE(dpy, nullptr) << "no display";

  // Settings and caches of this test's own.
  const std::string home = std::string(tmp) + "/startup-" + std::to_string(g_random_int());
  g_mkdir_with_parents(home.c_str(), 0700);
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (home + "/data").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CACHE_HOME", (home + "/cache").c_str(), TRUE);
  g_subprocess_launcher_set_stdout_file_path(launcher, (home + "/program.log").c_str());
  g_subprocess_launcher_set_stderr_file_path(launcher, (home + "/program.err").c_str());
  GError* error = nullptr;
  const std::string program = std::string(bundle) + "/talvero";
  GSubprocess* p = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), nullptr);
  g_object_unref(launcher);
  ASSERT_NE(p, nullptr) << (error ? error->message : "");
  const long pid = g_ascii_strtoll(g_subprocess_get_identifier(p), nullptr, 10);

  // The window listed, or the program gone (its identifier goes when the
  // loop sees it exit).
  bool shown = false;
  talvero::testsupport::waitFor(
      [&] { return (shown = programWindowListed(dpy, pid)) || !g_subprocess_get_identifier(p); },
      std::chrono::seconds(30));
  const std::string maps = readMaps(pid);

  g_subprocess_send_signal(p, SIGTERM);
  g_subprocess_wait(p, nullptr, nullptr);
  g_object_unref(p);
  XCloseDisplay(dpy);

  ASSERT_TRUE(shown) << "the program showed no window; see " << home << "/program.err";
  EXPECT_NE(maps.find("/libappcode.so"), std::string::npos) << "the application library is not loaded";
  for (const char* library : {"libwebkit2gtk", "libjavascriptcoregtk", "libtalvero_webview"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is loaded at the first frame";
  }
}

}  // namespace
