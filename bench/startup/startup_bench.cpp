// Start-up time: from process start to its first frame (the window shows up
// mapped in the window manager's client list), for the real program of the
// bundle and for a bare GTK 3 window started the same way. Reports both and
// their ratio (target: at most 2). Run inside scripts/with-session.
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <glib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Windows come and go while we read them: ignore X errors about them.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

Display* display() {
  static Display* dpy = [] {
    XSetErrorHandler(ignoreXError);
    return XOpenDisplay(nullptr);
  }();
  return dpy;
}

bool hasWindowTitled(const std::string& title) {
  Display* dpy = display();
  Atom clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
  Atom wmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  bool found = false;
  if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), clientList, 0, 4096, False, XA_WINDOW, &type, &format,
                         &count, &after, &data) != Success || !data) {
    return false;
  }
  auto* ids = reinterpret_cast<Window*>(data);
  for (unsigned long i = 0; i < count && !found; ++i) {
    unsigned char* name = nullptr;
    unsigned long n;
    if (XGetWindowProperty(dpy, ids[i], wmName, 0, 1024, False, utf8, &type, &format, &n, &after, &name) ==
            Success && name) {
      found = std::string(reinterpret_cast<char*>(name), n) == title;
      XFree(name);
    }
  }
  XFree(data);
  return found;
}

// Seconds from spawn to the window; the process is ended afterwards.
double timeToWindow(const std::string& program, const std::string& title, const std::string& dataHome) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", dataHome.c_str(), TRUE);
  const auto start = std::chrono::steady_clock::now();
  GSubprocess* p = g_subprocess_launcher_spawn(launcher, nullptr, program.c_str(), nullptr);
  g_object_unref(launcher);
  if (!p) return -1;
  double seconds = -1;
  const auto deadline = start + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (hasWindowTitled(title)) {
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      break;
    }
    g_usleep(1000);
  }
  g_subprocess_send_signal(p, SIGTERM);
  g_subprocess_wait(p, nullptr, nullptr);
  g_object_unref(p);
  // Let the window manager drop the window before the next run.
  for (int i = 0; i < 2000 && hasWindowTitled(title); ++i) g_usleep(1000);
  return seconds;
}

std::string dataHome() {
  static std::string dir = [] {
    gchar* d = g_dir_make_tmp("talvero-startup-XXXXXX", nullptr);
    std::string s = d ? d : "/tmp";
    g_free(d);
    return s;
  }();
  return dir;
}

double g_reference = 0, g_program = 0;

void run(benchmark::State& state, const std::string& program, const std::string& title, double& mean) {
  if (!display()) {
    state.SkipWithError("no display: run inside scripts/with-session");
    return;
  }
  double total = 0;
  int n = 0;
  for (auto _ : state) {
    double s = timeToWindow(program, title, dataHome());
    if (s < 0) {
      state.SkipWithError("the window did not appear");
      return;
    }
    state.SetIterationTime(s);
    total += s;
    ++n;
  }
  mean = n ? total / n : 0;
  state.counters["ms"] = mean * 1000;
}

void BM_MinimalGtkWindow(benchmark::State& state) {
  run(state, TALVERO_STARTUP_REFERENCE, "talvero-startup-reference", g_reference);
}

void BM_TalveroProgram(benchmark::State& state) {
  run(state, std::string(TALVERO_BUNDLE_PATH) + "/talvero", "پنل اشتراکی تالورو", g_program);
}

void BM_StartupRatio(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (g_reference <= 0 || g_program <= 0) {
    state.SkipWithError("a start-up measurement is missing");
    return;
  }
  state.counters["ratio"] = g_program / g_reference;
  state.counters["target"] = 2.0;
}

}  // namespace

BENCHMARK(BM_MinimalGtkWindow)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TalveroProgram)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupRatio)->Iterations(1);

BENCHMARK_MAIN();
