// The in-app browser with real web views in a 1280x800 window: the real
// ServicesHost, BrowserPage and ServiceTabView, the demo panel's service page
// (tests/support/panel) served by a fake panel in a child process of its own,
// so that the panel is not counted as the program.
// - Memory: proportional set size (Pss of /proc/<pid>/smaps_rollup) of this
//   process and every process below it, the panel aside, with no page, one
//   and six service tabs open and loaded, and once every tab has closed (its
//   processes given the context's grace and 10 s more to end). Reported per
//   kind of process: the program (this process), WebKit's network process,
//   its web processes and the sandbox's helpers (bwrap, xdg-dbus-proxy), and
//   per kind of mapping (anonymous and heap, code, shared buffers, other
//   files). The totals count everything, the harness included: apart from
//   the libraries that only it loads (reported, well under 1 MB) the harness
//   links and starts what the program loads with its browser (GTK, WebKit).
//   Also given: the distinct pages of memory of all these processes, each
//   page once. PSS divides a shared page between every process that maps
//   it, also other programs on the machine that use the same libraries, so
//   it moves with them (here, with the other builds and tests); the distinct
//   pages do not, but count the shared libraries in full.
//   Also counted: the processes left once everything closed.
//   Targets: six tabs at most 600 MB, one at most 250 MB, every tab closed at
//   most 60 MB above no page, no helper left. The last page's web context
//   and its network process run on for engine::kWebContextGrace; "every tab
//   closed" is taken once they have ended (the time is reported).
// - FirstPaint: from the open request to the service page's first paint,
//   taken as the page's first-contentful-paint entry (Paint Timing, on the
//   page's clock: performance.timeOrigin + startTime, against the wall clock
//   of the request). Also reported: load-committed (WebKit's
//   WEBKIT_LOAD_COMMITTED, seen in this process). Cold: the first page of the
//   process (the web context and the network process start with it);
//   NewPage: a new request 0.5 s after the last page closed (within the
//   grace: the context and network process still run); NewPageAfterGrace: a
//   new request once every process of WebKit has ended; Tab: one more tab in
//   an open page.
// Run with scripts/with-session scripts/with-display build/bench/bench_browser.
//
// Measured on the shared 16-core build machine (Xvfb, RelWithDebInfo,
// software rendering), medians:
//   Context given up at once (3 runs, load average 11.8-14.9): one tab 230 MB
//            (network process 30), six tabs 518 MB (network 50), every tab
//            closed nothing of WebKit left; new page first paint 250 ms
//            (runs 264, 251, 247), another tab 50 ms.
//   With a 10 s grace (2 whole runs, load average 2-7, and 2 runs of the
//            first-paint cases alone, load 2-4): one tab 205 MB, six tabs
//            488 MB, every tab closed 22 MB without the harness, nothing of
//            WebKit left, every process of WebKit ended 9.6 s after the
//            0.5 s settle of the closed page (the grace, then ~0.1 s to
//            release); new page within the grace 297 ms (runs 497, 245, 348,
//            202), after the grace 284 ms (runs 404, 263, 305, 261), another
//            tab 59-91 ms. The kept network process saves no first paint that
//            the noise here shows: a new page needs a new web process and its
//            sandbox either way (the views' web process ends with the last
//            view), which is most of the ~250 ms.
//   Without compositing under software rendering (13 runs of the memory
//            case, load average 4-11; the distinct pages in brackets): one
//            tab 186 MB (145-215) [263], six tabs 227 MB (188-256) [303],
//            every tab closed ~42 MB above no page, nothing of WebKit left
//            9.7 s after the page. Composited before (8 runs, load 5-7): one
//            tab 280 MB (273-308) [348], of it the web process 176 MB (82 MB
//            anonymous: llvmpipe's tiles); six tabs 551 MB (494-576) [623],
//            the web process 308 MB anonymous. One tab now: the program 70 MB
//            (code 48: GTK, WebKit, Mesa's llvmpipe loaded by GTK's GLX and
//            WebKit's EGL), network process 37 MB (heap 13), web process
//            78 MB (code 70, heap 8). The PSS range is the other programs on
//            the machine sharing the libraries. First paint (1 whole run,
//            load 4.5-7.5): new page 205 ms, after the grace 239 ms, another
//            tab 30 ms (median of 5).
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/prctl.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <algorithm>
#include <cctype>

#include "app/ui/nav/modal_host.h"
#include "app/services/browser/services_host.h"
#include "engine/plugins.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/demo_panel_services.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/panel/service_subscription.h"
#include "tests/support/process/process_tree.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;

constexpr const char* kToken = "tok-bench-5b1d";

// ---------------------------------------------------------------- the panel

struct PanelProcess {
  pid_t pid = -1;
  int port = 0;
  std::string caPem;
};

// Forked before any thread exists; answers the demo service pages on every
// *.talvero.localhost host until it is killed (or this process dies).
PanelProcess startPanel() {
  int fds[2];
  if (pipe(fds) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    testsupport::FakePanel panel;
    testsupport::installDemoServicePages(panel);
    const std::string message = std::to_string(panel.port()) + "\n" + panel.ca().caPem;
    if (write(fds[1], message.data(), message.size()) < 0) _exit(1);
    close(fds[1]);
    for (;;) pause();
  }
  close(fds[1]);
  std::string message;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  PanelProcess panel;
  panel.pid = pid;
  const auto newline = message.find('\n');
  panel.port = std::stoi(message.substr(0, newline));
  panel.caPem = message.substr(newline + 1);
  return panel;
}

// ---------------------------------------------------------------- memory

long pssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Pss:", 0) == 0) return std::stol(line.substr(4));
  }
  return 0;
}

// What a process's PSS is made of, by kind of mapping: anonymous memory and
// the heap (malloc, the JavaScript heap, WebKit's allocators), code and data
// of the executable and its libraries, memory shared with the X server or
// between WebKit's processes (memfd, SysV and /dev/shm buffers), and the
// rest (fonts, caches, locale files).
struct Mappings {
  double anonMb = 0, codeMb = 0, sharedMb = 0, otherMb = 0;
  // Present pages of the mappings that hold any: [start, end) addresses.
  std::vector<std::pair<unsigned long, unsigned long>> resident;
  // Of the code: the libraries that only the harness loads (the benchmark
  // library; OpenSSL's TLS library, linked by the fake panel).
  double harnessLibrariesMb = 0;
  Mappings& operator+=(const Mappings& o) {
    anonMb += o.anonMb, codeMb += o.codeMb, sharedMb += o.sharedMb, otherMb += o.otherMb;
    harnessLibrariesMb += o.harnessLibrariesMb;
    return *this;
  }
};

Mappings mappingsOf(pid_t pid) {
  Mappings m;
  std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
  std::string exe;
  std::error_code error;
  exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error).string();
  std::string line, name;
  unsigned long start = 0, end = 0;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    const auto dash = line.find('-');
    const auto space = line.find(' ');
    if (dash != std::string::npos && space != std::string::npos && dash < space &&
        std::isxdigit(static_cast<unsigned char>(line[0])) && line.find(':') > space) {
      start = std::stoul(line.substr(0, dash), nullptr, 16);
      end = std::stoul(line.substr(dash + 1, space - dash - 1), nullptr, 16);
      // address perms offset device inode [name]
      std::istringstream fields(line);
      std::string skip;
      for (int i = 0; i < 5; ++i) fields >> skip;
      name.clear();  // an anonymous mapping has none
      std::getline(fields >> std::ws, name);
      continue;
    }
    if (line.rfind("Rss:", 0) == 0 && std::stol(line.substr(4)) > 0) m.resident.push_back({start, end});
    if (line.rfind("Pss:", 0) != 0) continue;
    const double mb = std::stol(line.substr(4)) / 1024.0;
    if (name.empty() || name[0] == '[') {
      (name.empty() || name == "[heap]" || name.rfind("[anon", 0) == 0 || name.rfind("[stack", 0) == 0 ? m.anonMb
                                                                                                       : m.otherMb) += mb;
    } else if (name.find(".so") != std::string::npos || name == exe) {
      m.codeMb += mb;
      if (name.find("libbenchmark") != std::string::npos || name.find("libssl") != std::string::npos) {
        m.harnessLibrariesMb += mb;
      }
    } else if (name.rfind("/memfd:", 0) == 0 || name.rfind("/dev/shm", 0) == 0 || name.rfind("/SYSV", 0) == 0 ||
               name.rfind("/dev/dri", 0) == 0) {
      m.sharedMb += mb;
    } else {
      m.otherMb += mb;
    }
  }
  return m;
}

// The distinct pages of memory that the processes hold, each counted once
// however many processes map it (theirs or other programs'): what they
// occupy as if they ran alone. PSS divides a shared page between every
// process that maps it, also the other programs on the machine that use the
// same libraries, so it moves with them; this does not. -1 when the page
// frames cannot be read.
double distinctMb(const std::vector<std::pair<pid_t, Mappings>>& processes) {
  // The frames, and the pagemap read in pieces of 512 KB: large enough for
  // malloc to map them apart and give them back, so that the count leaves
  // nothing in this process's heap.
  std::vector<uint64_t> frames;
  std::vector<uint64_t> entries(64 * 1024);
  for (const auto& [pid, m] : processes) {
    const int fd = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // gone meanwhile
    for (const auto& [start, end] : m.resident) {
      for (unsigned long page = start / 4096; page < end / 4096; page += entries.size()) {
        const size_t count = std::min<size_t>(entries.size(), end / 4096 - page);
        const ssize_t n = pread(fd, entries.data(), count * 8, static_cast<off_t>(page * 8));
        for (ssize_t i = 0; i < n / 8; ++i) {
          const uint64_t entry = entries[static_cast<size_t>(i)];
          if (!((entry >> 63) & 1)) continue;  // not present
          const uint64_t frame = entry & ((uint64_t{1} << 55) - 1);
          if (frame == 0) {
            close(fd);
            return -1;  // frames hidden from this process
          }
          frames.push_back(frame);
        }
      }
    }
    close(fd);
  }
  std::sort(frames.begin(), frames.end());
  const auto distinct = std::unique(frames.begin(), frames.end()) - frames.begin();
  return static_cast<double>(distinct) * 4096 / (1024.0 * 1024.0);
}

// The kinds of process the program runs: its own, WebKit's network process,
// its web processes, and the sandbox's helpers (bwrap, xdg-dbus-proxy and
// anything else below).
enum class Kind { program, network, web, helper };
constexpr Kind kKinds[] = {Kind::program, Kind::network, Kind::web, Kind::helper};

const char* kindName(Kind kind) {
  switch (kind) {
    case Kind::program: return "program";
    case Kind::network: return "network";
    case Kind::web: return "web";
    case Kind::helper: return "helpers";
  }
  return "?";
}

Kind kindOf(pid_t pid, const std::string& name) {
  if (pid == getpid()) return Kind::program;
  if (name.rfind("WebKitNetwork", 0) == 0) return Kind::network;
  if (name.rfind("WebKitWebProc", 0) == 0) return Kind::web;
  return Kind::helper;
}


struct Footprint {
  double uiMb = 0, othersMb = 0;
  std::map<std::string, std::pair<int, double>> byName;  // processes and MB per name
  std::map<Kind, std::pair<int, double>> byKind;         // processes and MB per kind
  std::map<Kind, Mappings> mappings;                     // PSS per kind of process and of mapping
  double aloneMb = -1;                                   // distinctMb of every process
  double totalMb() const { return uiMb + othersMb; }
  // The harness's share: the libraries that only it loads. Everything else
  // in this process (GTK, WebKit, the program's modules) the program has too.
  double harnessMb() const {
    auto it = mappings.find(Kind::program);
    return it == mappings.end() ? 0 : it->second.harnessLibrariesMb;
  }
  int count(Kind kind) const {
    auto it = byKind.find(kind);
    return it == byKind.end() ? 0 : it->second.first;
  }
  double kindMb(Kind kind) const {
    auto it = byKind.find(kind);
    return it == byKind.end() ? 0 : it->second.second;
  }
};

Footprint footprint(pid_t panel) {
  Footprint f;
  std::vector<std::pair<pid_t, Mappings>> seen;
  for (pid_t pid : testsupport::processTree(getpid(), panel)) {
    const double mb = pssKb(pid) / 1024.0;
    const std::string name = testsupport::commandName(pid);
    if (name.empty()) continue;  // gone while being read
    seen.push_back({pid, mappingsOf(pid)});
    f.mappings[kindOf(pid, name)] += seen.back().second;
    if (pid == getpid()) {
      f.uiMb = mb;
    } else {
      f.othersMb += mb;
    }
    auto& entry = f.byName[pid == getpid() ? "(this process)" : name];
    entry.first += 1;
    entry.second += mb;
    auto& kind = f.byKind[kindOf(pid, name)];
    kind.first += 1;
    kind.second += mb;
  }
  f.aloneMb = distinctMb(seen);
  return f;
}

// ---------------------------------------------------------------- the world

class QuietLauncher : public engine::UrlLauncher {
 public:
  int launched = 0;
  void launch(const std::string&, std::function<void(bool)> done) override {
    ++launched;
    if (done) done(true);
  }
};

struct World {
  PanelProcess panel;
  std::shared_ptr<QuietLauncher> launcher = std::make_shared<QuietLauncher>();
  testsupport::MemorySecureStorage storage;
  std::unique_ptr<SettingsStore> settings;
  std::unique_ptr<ApiClient> api;
  OpenServiceHub hub;
  std::unique_ptr<ProxyController> proxy;
  Gtk::Window window;
  ModalHost modal;
  ServicesHost* host = nullptr;
  int services = 0;  // hosts used so far: every tab gets a service of its own

  explicit World(PanelProcess p) : panel(std::move(p)) {
    char dir[] = "/tmp/bench-browser.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    settings = std::make_unique<SettingsStore>(SettingsStore::Options{std::filesystem::path(dir), &storage});
    ApiConfig config;
    config.baseUrl = "https://panel.talvero.localhost:" + std::to_string(panel.port) + "/api/app";
    config.rootsPem = panel.caPem;
    config.settings = settings.get();
    api = std::make_unique<ApiClient>(config);
    runUntilComplete(settings->saveAccessToken(kToken));
    if (!engine::plugins().webViewEnvironment()) engine::registerWebViewPlugin(engine::plugins());
    engine::plugins().setUrlLauncher(launcher);
    engine::plugins().webViewEnvironment()->trustAuthority(panel.caPem);

    BrowserDeps deps;
    deps.hub = &hub;
    deps.api = api.get();
    proxy = std::make_unique<ProxyController>(ProxyController::Options{.api = api.get(), .settings = settings.get()});
    deps.proxy = proxy.get();
    deps.session.readToken = [this] { return settings->readAccessToken(); };
    deps.session.environment = [] { return engine::plugins().webViewEnvironment(); };
    deps.session.urlLauncher = launcher.get();
    window.set_default_size(1280, 800);
    host = Gtk::manage(new ServicesHost(deps));
    window.add(modal);
    modal.pushRoute(*host);
    window.show_all();
    testsupport::settle(300ms);
  }

  Subscription nextService() {
    const std::string name = "svc" + std::to_string(++services);
    return testsupport::ServiceSubscription{.id = "s-" + name,
                                            .service = name,
                                            .port = panel.port,
                                            .daysRemaining = 30,
                                            .path = "/workspace",
                                            .title = "سرویس " + name}
        .record();
  }

  void endPage() {
    if (hub.pendingRequest()) hub.endRequest(hub.requestId());
    testsupport::waitFor([&] { return host->page() == nullptr; }, 10s);
    testsupport::settle(500ms);
  }
};

World* world = nullptr;

// ---------------------------------------------------------------- one open

struct Paint {
  double committedMs = -1, fcpMs = -1;  // after the request; -1: not seen
};

// Both moments were seen: the page opened and painted.
bool painted(const Paint& p) { return p.committedMs >= 0 && p.fcpMs >= 0; }

struct PaintProbe {
  gint64 start = 0;
  Paint paint;
  gulong loadHandler = 0;
};

void onLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* probe = static_cast<PaintProbe*>(data);
  if (event == WEBKIT_LOAD_COMMITTED && probe->paint.committedMs < 0) {
    probe->paint.committedMs = (g_get_monotonic_time() - probe->start) / 1000.0;
  }
}

// The page's first-contentful-paint on the wall clock (ms since the epoch),
// or -1 while there is none.
double firstContentfulPaint(WebKitWebView* web) {
  const char* script =
      "(function(){var e=performance.getEntriesByName('first-contentful-paint')[0];"
      "return e?performance.timeOrigin+e.startTime:-1;})()";
  struct Answer {
    bool done = false;
    double value = -1;
  } answer;
  webkit_web_view_evaluate_javascript(
      web, script, -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
          if (jsc_value_is_number(value)) answer->value = jsc_value_to_double(value);
          g_object_unref(value);
        }
        answer->done = true;
      },
      &answer);
  testsupport::waitFor([&] { return answer.done; }, 20s);
  return answer.value;
}

// Opens the service (a new page, or a tab of the open one) and waits for its
// page to be loaded and painted.
Paint openService(bool newPage) {
  World& w = *world;
  const Subscription s = w.nextService();
  PaintProbe probe;
  const double wallStart = g_get_real_time() / 1000.0;
  probe.start = g_get_monotonic_time();
  if (newPage || !w.host->page()) {
    w.hub.openService(s, *s.workspace);
  } else {
    spawn(w.host->page()->openServiceTab(nullptr, s, *s.workspace));
  }
  ServiceTabView* view = nullptr;
  testsupport::waitFor(
      [&] {
        BrowserPage* page = w.host->page();
        TabPtr tab = page ? page->model().findTab(s.id) : nullptr;
        view = tab ? page->tabView(tab) : nullptr;
        return view && view->webView();
      },
      60s);
  if (!view || !view->webView()) {
    std::fprintf(stderr, "bench_browser: no web view for %s\n", s.id.c_str());
    return probe.paint;
  }
  auto* web = WEBKIT_WEB_VIEW(view->webView()->widget());
  probe.loadHandler = g_signal_connect(web, "load-changed", G_CALLBACK(onLoadChanged), &probe);
  const bool loaded = testsupport::waitFor(
      [&] { return probe.paint.committedMs >= 0 && !view->session().loading(); }, 60s);
  if (!loaded) std::fprintf(stderr, "bench_browser: %s did not load in 60 s\n", s.id.c_str());
  g_signal_handler_disconnect(web, probe.loadHandler);
  // The entry is written when the paint happens in the web process, which
  // may come after the load has finished here.
  double fcp = -1;
  testsupport::waitFor([&] { return (fcp = firstContentfulPaint(web)) > 0; }, 20s);
  if (fcp > 0) probe.paint.fcpMs = fcp - wallStart;
  return probe.paint;
}

// ---------------------------------------------------------------- benchmarks

std::vector<std::string> report;
bool coldSeen = false;

void note(const std::string& line) { report.push_back(line); }

std::string mb(double value, const char* format = "%.0f MB") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

void describe(const std::string& what, const Footprint& f) {
  note(what + ": total " + mb(f.totalMb()) + " (this process " + mb(f.uiMb) + ", of which the harness's own libraries " +
       mb(f.harnessMb(), "%.1f MB") + "); distinct pages " + mb(f.aloneMb));
  std::string kinds = "    by kind:";
  for (Kind kind : kKinds) {
    kinds += std::string(" ") + kindName(kind) + " x" + std::to_string(f.count(kind)) + " " + mb(f.kindMb(kind)) + ";";
  }
  note(kinds);
  for (const auto& [kind, m] : f.mappings) {
    note(std::string("    ") + kindName(kind) + ": anonymous and heap " + mb(m.anonMb) + ", code " + mb(m.codeMb) +
         ", shared buffers " + mb(m.sharedMb) + ", other files " + mb(m.otherMb));
  }
  for (const auto& [name, entry] : f.byName) {
    note("    " + name + " x" + std::to_string(entry.first) + ": " + mb(entry.second));
  }
}

void notePaint(const char* label, const Paint& p) {
  char line[200];
  std::snprintf(line, sizeof line,
                "%s: load committed %.0f ms, first contentful paint %.0f ms", label, p.committedMs, p.fcpMs);
  note(line);
}

// Nothing of WebKit runs below this process: no web, network or helper
// process.
bool noWebKitProcess(const Footprint& f) {
  return f.count(Kind::web) == 0 && f.count(Kind::helper) == 0 && f.count(Kind::network) == 0;
}

// Seconds from the end of the last page until the context's processes had
// all ended (the grace, then the release), of the last settledAfterClose();
// -1: they had not within their time.
double goneAfterS = -1;

// The footprint once the last page has gone: its web processes, their
// helpers and (after the context's grace) the network process are given the
// grace and 10 s more to end (what is left then is counted), and the program
// a moment to settle.
Footprint settledAfterClose() {
  World& w = *world;
  const gint64 start = g_get_monotonic_time();
  const bool gone = testsupport::waitFor([&] { return noWebKitProcess(footprint(w.panel.pid)); },
                                         engine::kWebContextGrace + 10s);
  goneAfterS = gone ? (g_get_monotonic_time() - start) / 1e6 : -1;
  testsupport::settle(3s);
  return footprint(w.panel.pid);
}

// One page, then tabs one by one up to six; the footprint with one and with
// six, each once the pages are loaded and the program has settled. Run
// first, its first open is the cold one: the web context and WebKit's
// network process start with it.
void Memory(benchmark::State& state) {
  World& w = *world;
  for (auto _ : state) {
    w.endPage();
    const Footprint empty = settledAfterClose();
    const Paint cold = openService(true);
    const bool first = !coldSeen;
    coldSeen = true;
    if (!painted(cold)) {
      state.SkipWithError("the first service page did not open");
      w.endPage();
      break;
    }
    if (first) {
      notePaint("cold page", cold);
      state.counters["cold_fcp_ms"] = cold.fcpMs;
    }
    testsupport::settle(3s);
    const Footprint one = footprint(w.panel.pid);
    int opened = 1;
    for (int i = 1; i < kMaxServiceTabs; ++i) opened += painted(openService(false)) ? 1 : 0;
    if (opened < kMaxServiceTabs) {
      state.SkipWithError("a service tab did not open: no footprint of six tabs");
      w.endPage();
      break;
    }
    testsupport::settle(3s);
    const Footprint six = footprint(w.panel.pid);
    w.endPage();
    const Footprint closed = settledAfterClose();
    state.counters["none_MB"] = empty.totalMb();
    state.counters["one_tab_MB"] = one.totalMb();
    state.counters["one_tab_alone_MB"] = one.aloneMb;
    state.counters["six_tabs_MB"] = six.totalMb();
    state.counters["six_tabs_alone_MB"] = six.aloneMb;
    state.counters["per_tab_MB"] = (six.totalMb() - one.totalMb()) / (kMaxServiceTabs - 1);
    state.counters["closed_MB"] = closed.totalMb();
    state.counters["closed_helpers"] = closed.count(Kind::helper);
    state.counters["closed_gone_s"] = goneAfterS;
    const std::string run = coldSeen && !first ? "after use: " : "";
    describe(run + "no page", empty);
    describe(run + "one service tab", one);
    describe(run + "six service tabs", six);
    describe(run + "every tab closed", closed);
    note(run + "six service tabs: " + mb(six.totalMb()) + "; every tab closed: " +
         mb(closed.totalMb() - empty.totalMb()) + " above no page; processes left: " +
         std::to_string(closed.count(Kind::web)) + " web, " + std::to_string(closed.count(Kind::network)) +
         " network, " + std::to_string(closed.count(Kind::helper)) + " helpers; every process of WebKit ended " +
         (goneAfterS < 0 ? std::string("not within the grace and 10 s") : std::to_string(goneAfterS) + " s") +
         " after the page");
  }
}

// How a new page meets the program: every page closed a moment before (the
// context and its network process still run, within their grace), or once
// the grace has passed and every process of WebKit has ended.
enum class Before { tab, newPage, newPageAfterGrace };

void firstPaint(benchmark::State& state, const char* label, Before before) {
  World& w = *world;
  const bool newPage = before != Before::tab;
  double committed = 0, fcp = 0;
  int n = 0;
  if (!newPage) {
    w.endPage();
    if (!painted(openService(true))) {
      state.SkipWithError("the page for the tabs did not open");
      return;
    }
  }
  for (auto _ : state) {
    if (newPage) w.endPage();
    if (before == Before::newPageAfterGrace &&
        !testsupport::waitFor([&] { return noWebKitProcess(footprint(w.panel.pid)); },
                              engine::kWebContextGrace + 10s)) {
      state.SkipWithError("the processes of the last page did not end");
      break;
    }
    const Paint p = openService(newPage);
    if (!painted(p)) {
      // Not timed: a failed open has no first paint to average.
      state.SkipWithError("a service page did not open or paint");
      break;
    }
    state.SetIterationTime(p.fcpMs / 1000.0);
    committed += p.committedMs, fcp += p.fcpMs, ++n;
    if (!newPage) {
      // Back to one tab, so that the next open never meets the limit.
      state.PauseTiming();
      BrowserPage* page = w.host->page();
      while (page && page->model().tabs().size() > 1) page->closeTab(page->model().tabs().back());
      testsupport::settle(300ms);
      state.ResumeTiming();
    }
    notePaint(label, p);
  }
  if (n > 0 && !state.error_occurred()) {
    state.counters["committed_ms"] = committed / n;
    state.counters["fcp_ms"] = fcp / n;
  }
}

void FirstPaintNewPage(benchmark::State& state) { firstPaint(state, "new page", Before::newPage); }
void FirstPaintNewPageAfterGrace(benchmark::State& state) {
  firstPaint(state, "new page after the grace", Before::newPageAfterGrace);
}
void FirstPaintTab(benchmark::State& state) { firstPaint(state, "another tab", Before::tab); }
// Memory first, in a process where nothing of WebKit exists yet; again at
// the end, once pages have been opened and closed many times.
BENCHMARK(Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaintNewPage)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaintNewPageAfterGrace)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstPaintTab)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Memory)->Name("MemoryAfterUse")->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  talvero::PanelProcess panel = talvero::startPanel();
  if (!gtk_init_check(&argc, &argv)) return 1;
  talvero::uitest::initUi();
  {
    talvero::World world(std::move(panel));
    talvero::world = &world;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::fprintf(stdout, "\n");
    for (const auto& line : talvero::report) std::fprintf(stdout, "%s\n", line.c_str());
    std::fprintf(stdout, "system browser opened by the pages: %d times\n", world.launcher->launched);
    world.endPage();
    const talvero::Footprint left = talvero::settledAfterClose();
    std::fprintf(stdout, "left after use:");
    for (const auto& [name, entry] : left.byName) {
      if (name != "(this process)") std::fprintf(stdout, " %s x%d (%.0f MB);", name.c_str(), entry.first, entry.second);
    }
    std::fprintf(stdout, " %d helpers in all\n", left.count(talvero::Kind::helper));
    kill(world.panel.pid, SIGTERM);
    waitpid(world.panel.pid, nullptr, 0);
    talvero::world = nullptr;
  }
  return 0;
}
