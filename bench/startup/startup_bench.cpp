// Start-up time: from process start to its first frame (the window shows up
// mapped in the window manager's client list), for the real program of the
// bundle and for a bare undecorated GTK 3 window with a Persian label started
// the same way and seen by the same signal. Reports both medians and their
// ratio (target: at most 2). Run inside scripts/with-session.
//
// Measured on the shared 16-core build machine (medians of 21 alternating
// rounds, three runs each; the ratio moves with the machine's load):
//   application started inside the view's realize, library loaded then:
//     reference 59-62 ms, program 124-130 ms, ratio 2.10-2.11
//   started from the main loop after activation, loaded then:
//     reference 53-65 ms, program 108-138 ms, ratio 1.96-2.20
//   and the library loaded on a worker from the application's startup, while
//   GTK initialises:
//     reference 56-65 ms, program 92-130 ms, ratio 1.63-2.07
//   the same load started before the application registers on the session
//   bus instead (alternating with the above, four runs each): ratio
//   1.67-2.16 against 1.57-1.96, so the load starts in the startup handler.
// The worker's load (its relocations, mostly gtkmm's vtable entries of our
// widget classes) now ends at 24-58 ms, before the main thread asks for it
// (38-124 ms). What is left on the main thread: registering the single
// instance on the session bus and GTK's start (a bare GtkApplication reaches
// "activate" in ~34 ms where gtk_init alone takes ~5 ms; the load on the
// worker adds ~6 ms to it), realizing the window (5-12 ms), and the
// application's entry (15-20 ms: the bundle's fonts 4-8 ms, the stylesheet
// 5-10 ms, the first screen 3 ms).
#include <benchmark/benchmark.h>
#include <gio/gio.h>
#include <glib.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// The programs' data home for the run, removed at the end.
class DataHome {
 public:
  DataHome() {
    gchar* d = g_dir_make_tmp("talvero-startup-XXXXXX", nullptr);
    if (d) path_ = d;
    g_free(d);
  }
  ~DataHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  DataHome(const DataHome&) = delete;
  DataHome& operator=(const DataHome&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Rounds of one start of each program, alternating which goes first, after
// one discarded round that warms the disk and font caches; the medians resist
// the noise of a shared machine better than means. TALVERO_STARTUP_ROUNDS
// overrides the number of rounds.
void BM_StartupRatio(benchmark::State& state) {
  if (!display()) {
    state.SkipWithError("no display: run inside scripts/with-session");
    return;
  }
  int rounds = 21;
  if (const char* env = g_getenv("TALVERO_STARTUP_ROUNDS")) rounds = std::max(1, atoi(env));
  const std::string reference = TALVERO_STARTUP_REFERENCE;
  const std::string program = std::string(TALVERO_BUNDLE_PATH) + "/talvero";
  const std::string referenceTitle = "talvero-startup-reference";
  const std::string programTitle = "پنل اشتراکی تالورو";
  std::vector<double> referenceTimes, programTimes;
  const DataHome home;
  if (home.path().empty()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    for (int round = -1; round < rounds; ++round) {
      double r = -1, p = -1;
      if (round % 2 == 0) {
        r = timeToWindow(reference, referenceTitle, home.path());
        p = timeToWindow(program, programTitle, home.path());
      } else {
        p = timeToWindow(program, programTitle, home.path());
        r = timeToWindow(reference, referenceTitle, home.path());
      }
      if (r < 0 || p < 0) {
        state.SkipWithError(r < 0 ? "the reference window did not appear" : "the program's window did not appear");
        return;
      }
      if (round < 0) continue;
      referenceTimes.push_back(r);
      programTimes.push_back(p);
    }
  }
  const double r = median(referenceTimes), p = median(programTimes);
  state.counters["reference_ms"] = r * 1000;
  state.counters["program_ms"] = p * 1000;
  state.counters["ratio"] = p / r;
  state.counters["target"] = 2.0;
  std::printf("start-up to first frame (median of %d): reference %.1f ms, program %.1f ms, ratio %.2f (target 2)\n",
              rounds, r * 1000, p * 1000, p / r);
}

}  // namespace

BENCHMARK(BM_StartupRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
