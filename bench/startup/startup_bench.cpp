// Start-up time and idle memory of the real program of the bundle against a
// bare undecorated GTK 3 window with a Persian label started the same way:
// - to the window being listed (mapped, in the window manager's client list);
// - to the first painted frame of the first page (the login page for the
//   program, the label for the reference): each process prints its
//   monotonic time after the frame clock's paint of the frame that first drew
//   that page, under TALVERO_FIRST_FRAME_MARK, which only this benchmark sets.
//   Target: at most 1.5 times the reference;
// - the resident (RSS) and proportional (PSS) memory after the process sat on
//   that page. Target: RSS at most twice the reference.
// Reports the medians and their ratios and every round. Run inside
// scripts/with-session (the demo flavour: the program's start-up check goes to
// an in-process fake demo panel).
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
//
// To the login page's first painted frame (load average ~7-8, 9 rounds, the
// build before and after alternating, two runs each), the program's path
// after its entry: the session check's keyring read (~25 ms, serial after
// the bindings, fonts and stylesheet), then the check's request to the panel
// (25-60 ms: a new TLS connection, whose making reads the system's trust
// store, ~10 ms), then the login page (build 6-13 ms, first paint 18-40 ms).
// The keyring read now runs on a worker from the entry (done before the
// first screen), the trust store loads on the TLS worker, the device key
// waits for the check, and the dark stylesheet loads only with the first
// dark window:
//   first painted frame  ratio 3.69, 3.69 -> 2.89, 3.26 (program 189, 181 ->
//                        249 (a noisy run: reference 86 ms), 163 ms)
//   window listed        ratio 1.90, 1.92 -> 1.89, 2.17
//   idle RSS             66.6 -> 64.0 MB (reference 25.4 MB); PSS 28-30 MB
// Beyond the bare window, the program holds at the login page (RSS, kB):
// the heap +9500 (the system trust store that each new TLS connection asks
// for ~6700 peak, the stylesheet ~1000 and its dark half ~200 before it was
// made lazy, freed start-up memory ~2500 before it was given back), gtkmm
// 5000, libappcode 4400, libcrypto 3700 (the device key), librsvg 1800,
// gnutls 1700, giomm 1700, MIT-SHM images 1200.
//
// Where the program's time went next (timestamps along the path, medians of
// 7-11 runs, load average 4-6, ms from spawn): the runner's main 15-19;
// GTK's start in the application's startup 16 -> 45-70, of which 25-50 ms
// the main thread waits for GModule's lock, held by the worker's load of
// the application library for the whole dlopen (gtk_init opens a module,
// and GIO's module scan another); the same load on the main thread instead
// gives the same total (19-23 ms: mostly gtkmm's own 61k symbolic
// relocations, each looked up through the ~75 libraries already loaded;
// 13-19 ms with RTLD_DEEPBIND); activation 8; the entry 18-20 (bindings 3,
// fonts 3-5, stylesheet 8-10, first screen 3); showing the window 20-25 and
// the splash's first frame 14 (later frames 5-6 each); the check's new TLS
// connection ~15 ms of the main thread (made with the backend's default
// database, it parses the system's trust store before it is given the
// session's roots); the login page: build 8-10, layout 8, first paint 17.
// The connection to the panel now opens at the entry and the install
// identifier is read there, so the check's answer often arrives before the
// window's first frame and the login page is the first page painted (base
// against this, alternating, 5-6 runs of 11 rounds each):
//   load 4-6:   first painted frame ratio 3.40 -> 3.25, window listed
//               2.10 -> 2.52 (the connection's trust-store work now runs
//               before the window is shown); with the connection given the
//               panel's roots from its start: 3.14 and 2.26
//   load 6-12:  first painted frame 3.38 -> 3.29 (156 -> 154 ms), window
//               listed 2.12 -> 2.45 (96 -> 113 ms)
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

#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/fake_panel.h"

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

// One start: seconds from spawn to the window being listed and to the first
// painted frame of the first page (the process's own mark, a monotonic time
// in microseconds), and its memory (kB) once it has sat idle on that page.
struct Start {
  double listed = -1;
  double painted = -1;
  long rssKb = -1;
  long pssKb = -1;
};

long smapsField(GPid pid, const char* field) {
  gchar* path = g_strdup_printf("/proc/%d/smaps_rollup", static_cast<int>(pid));
  gchar* text = nullptr;
  long kb = -1;
  if (g_file_get_contents(path, &text, nullptr, nullptr)) {
    const std::string all(text);
    const std::string key = std::string("\n") + field + ":";
    const auto at = all.find(key);
    if (at != std::string::npos) kb = std::atol(all.c_str() + at + key.size());
  }
  g_free(text);
  g_free(path);
  return kb;
}

// Reads what the process printed so far; returns the mark's time (µs) once seen.
class MarkReader {
 public:
  explicit MarkReader(GInputStream* out) : out_(out) {}
  long long poll() {
    char chunk[512];
    while (true) {
      const gssize n = g_pollable_input_stream_read_nonblocking(G_POLLABLE_INPUT_STREAM(out_), chunk, sizeof chunk,
                                                                 nullptr, nullptr);
      if (n <= 0) break;
      text_.append(chunk, static_cast<std::size_t>(n));
    }
    const auto at = text_.find("talvero-first-frame ");
    if (at == std::string::npos) return -1;
    const auto end = text_.find('\n', at);
    if (end == std::string::npos) return -1;
    const auto space = text_.rfind(' ', end);
    return std::atoll(text_.c_str() + space + 1);
  }

 private:
  GInputStream* out_;
  std::string text_;
};

Start startOnce(const std::string& program, const std::string& title, const std::string& dataHome, int idleMs) {
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(
      GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
  g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", dataHome.c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "TALVERO_FIRST_FRAME_MARK", "1", TRUE);
  const auto start = std::chrono::steady_clock::now();
  const long long startUs = g_get_monotonic_time();
  GSubprocess* p = g_subprocess_launcher_spawn(launcher, nullptr, program.c_str(), nullptr);
  g_object_unref(launcher);
  Start result;
  if (!p) return result;
  MarkReader marks(g_subprocess_get_stdout_pipe(p));
  const auto deadline = start + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline && (result.listed < 0 || result.painted < 0)) {
    if (result.listed < 0 && hasWindowTitled(title)) {
      result.listed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (result.painted < 0) {
      const long long mark = marks.poll();
      if (mark >= 0) result.painted = static_cast<double>(mark - startUs) / 1e6;
    }
    g_usleep(1000);
  }
  if (result.painted >= 0) {
    g_usleep(static_cast<gulong>(idleMs) * 1000);
    const GPid pid = static_cast<GPid>(std::atoi(g_subprocess_get_identifier(p)));
    result.rssKb = smapsField(pid, "Rss");
    result.pssKb = smapsField(pid, "Pss");
  }
  g_subprocess_send_signal(p, SIGTERM);
  g_subprocess_wait(p, nullptr, nullptr);
  g_object_unref(p);
  // Let the window manager drop the window before the next run.
  for (int i = 0; i < 2000 && hasWindowTitled(title); ++i) g_usleep(1000);
  return result;
}

// The programs' data home for the run and a private copy of the bundle
// (the program finds lib/ and data/ beside its real path) whose demo panel
// files point at the benchmark's fake panel; removed at the end.
class RunFolder {
 public:
  RunFolder(const std::string& bundle, const talvero::testsupport::FakePanel& panel) {
    gchar* d = g_dir_make_tmp("talvero-startup-XXXXXX", nullptr);
    if (!d) return;
    path_ = d;
    g_free(d);
    namespace fs = std::filesystem;
    std::error_code error;
    fs::create_directories(path_ + "/home", error);
    fs::create_directories(path_ + "/bundle/lib", error);
    fs::create_directories(path_ + "/bundle/data", error);
    fs::copy_file(bundle + "/talvero", path_ + "/bundle/talvero", error);
    for (const char* lib : {"libappcode.so", "libtalvero_engine.so"}) {
      fs::create_symlink(bundle + "/lib/" + lib, path_ + "/bundle/lib/" + lib, error);
    }
    fs::copy_file(bundle + "/lib/TalveroCore", path_ + "/bundle/lib/TalveroCore", error);
    for (const char* item : {"fonts", "logo.png", "app_icon.png"}) {
      fs::create_symlink(bundle + "/data/" + item, path_ + "/bundle/data/" + item, error);
    }
    g_file_set_contents((path_ + "/bundle/data/demo-panel-ca.pem").c_str(), panel.ca().caPem.c_str(), -1, nullptr);
    g_file_set_contents((path_ + "/bundle/data/demo-panel-port").c_str(), std::to_string(panel.port()).c_str(), -1,
                        nullptr);
  }
  ~RunFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  bool ok() const { return !path_.empty(); }
  std::string dataHome() const { return path_ + "/home"; }
  std::string program() const { return path_ + "/bundle/talvero"; }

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
// overrides the number of rounds, TALVERO_STARTUP_BUNDLE the bundle (another
// build's, to compare two), TALVERO_STARTUP_IDLE_MS the time each
// process sits on its first page before its memory is read (default 1000).
void BM_StartupRatio(benchmark::State& state) {
  if (!display()) {
    state.SkipWithError("no display: run inside scripts/with-session");
    return;
  }
  int rounds = 21;
  if (const char* env = g_getenv("TALVERO_STARTUP_ROUNDS")) rounds = std::max(1, atoi(env));
  int idleMs = 1000;
  if (const char* env = g_getenv("TALVERO_STARTUP_IDLE_MS")) idleMs = std::max(0, atoi(env));
  const std::string reference = TALVERO_STARTUP_REFERENCE;
  // The demo panel answers the program's start-up check, so it shows its
  // login page.
  talvero::testsupport::FakePanel panel;
  talvero::testsupport::DemoPanel demo;
  demo.install(panel);
  const char* bundle = g_getenv("TALVERO_STARTUP_BUNDLE");
  const RunFolder folder(bundle ? bundle : TALVERO_BUNDLE_PATH, panel);
  const std::string program = folder.program();
  const std::string referenceTitle = "talvero-startup-reference";
  const std::string programTitle = "پنل اشتراکی تالورو";
  std::vector<Start> referenceRuns, programRuns;
  if (!folder.ok()) {
    state.SkipWithError("no temporary folder");
    return;
  }
  for (auto _ : state) {
    for (int round = -1; round < rounds; ++round) {
      Start r, p;
      if (round % 2 == 0) {
        r = startOnce(reference, referenceTitle, folder.dataHome(), idleMs);
        p = startOnce(program, programTitle, folder.dataHome(), idleMs);
      } else {
        p = startOnce(program, programTitle, folder.dataHome(), idleMs);
        r = startOnce(reference, referenceTitle, folder.dataHome(), idleMs);
      }
      if (r.listed < 0 || p.listed < 0) {
        state.SkipWithError(r.listed < 0 ? "the reference window did not appear"
                                         : "the program's window did not appear");
        return;
      }
      if (r.painted < 0 || p.painted < 0) {
        state.SkipWithError(r.painted < 0 ? "the reference window painted no first frame"
                                          : "the program painted no first frame of its login page");
        return;
      }
      if (round < 0) continue;
      std::printf("round %2d: reference listed %.1f painted %.1f ms, %ld kB; program listed %.1f painted %.1f ms, "
                  "%ld kB\n",
                  round, r.listed * 1000, r.painted * 1000, r.rssKb, p.listed * 1000, p.painted * 1000, p.rssKb);
      referenceRuns.push_back(r);
      programRuns.push_back(p);
    }
  }
  auto medianOf = [](const std::vector<Start>& runs, auto field) {
    std::vector<double> v;
    for (const Start& s : runs) v.push_back(static_cast<double>(s.*field));
    return median(v);
  };
  const double rListed = medianOf(referenceRuns, &Start::listed), pListed = medianOf(programRuns, &Start::listed);
  const double rPainted = medianOf(referenceRuns, &Start::painted), pPainted = medianOf(programRuns, &Start::painted);
  const double rRss = medianOf(referenceRuns, &Start::rssKb) / 1024, pRss = medianOf(programRuns, &Start::rssKb) / 1024;
  const double rPss = medianOf(referenceRuns, &Start::pssKb) / 1024, pPss = medianOf(programRuns, &Start::pssKb) / 1024;
  state.counters["reference_listed_ms"] = rListed * 1000;
  state.counters["program_listed_ms"] = pListed * 1000;
  state.counters["listed_ratio"] = pListed / rListed;
  state.counters["reference_painted_ms"] = rPainted * 1000;
  state.counters["program_painted_ms"] = pPainted * 1000;
  state.counters["painted_ratio"] = pPainted / rPainted;
  state.counters["painted_target"] = 1.5;
  state.counters["reference_rss_mb"] = rRss;
  state.counters["program_rss_mb"] = pRss;
  state.counters["rss_ratio"] = pRss / rRss;
  state.counters["rss_target"] = 2.0;
  state.counters["reference_pss_mb"] = rPss;
  state.counters["program_pss_mb"] = pPss;
  std::printf("start-up (median of %d rounds):\n"
              "  window listed:        reference %.1f ms, program %.1f ms, ratio %.2f\n"
              "  first painted frame:  reference %.1f ms, program %.1f ms, ratio %.2f (target 1.5)\n"
              "  idle memory (%d ms):  RSS reference %.1f MB, program %.1f MB, ratio %.2f (target 2); "
              "PSS %.1f MB, %.1f MB\n",
              rounds, rListed * 1000, pListed * 1000, pListed / rListed, rPainted * 1000, pPainted * 1000,
              pPainted / rPainted, idleMs, rRss, pRss, pRss / rRss, rPss, pPss);
}

}  // namespace

BENCHMARK(BM_StartupRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
