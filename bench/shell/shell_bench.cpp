// Main-loop time of the panel shell in a real 1280x720 window with the
// bundle's fonts and stylesheet, against the in-process fake panel:
// - SwitchToVisitedSection: selecting a section that was built before
//   (products <-> invoices), up to the frame drawn: the rail or bottom bar
//   updated in place, layout, paint. Target: under 16 ms.
// - RepaintOnly: the same frame with nothing changed (the account section).
// - FirstBuildAfterLogin: the shell made by the gate once the session is
//   authenticated (start sequence, the first section, the chrome), laid out
//   and drawn once.
// - SwitchWithReload: products -> account in the real window, every frame
//   until the profile reload the selection starts has come back and been
//   taken: the longest and 95th-percentile frame (main-thread work per
//   frame). Target: the longest under 16 ms at 1280 px.
// Args: window width, then paint (1) or main-loop work and layout only (0).
// Run with scripts/with-session scripts/with-display build/test/bench/bench_shell.
//
// Measured on the shared 16-core build machine under a load average of ~31
// (Xvfb, RelWithDebInfo, medians of 5 repetitions, wall time):
//   SwitchToVisitedSection  1280: 4.8 ms (1.1 ms without paint); 480: 5.2 ms (1.6 ms)
//   FirstBuildAfterLogin    ~26 ms (~20 ms without paint)
// Under a load average of ~8, before and after cards' shadows came from a
// cache and the account page kept its widgets for an unchanged profile:
//   RepaintOnly       1280: 44.0 -> 5.4 ms; 480: 44.4 -> 5.8 ms
//   SwitchWithReload  1280: longest 39.5 -> 11.3 ms, p95 19.8 -> 5.1 ms;
//                     480: longest 38.5 -> 8.4 ms, p95 19.5 -> 5.7 ms
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <vector>

#include "app/shell/root/app_logo.h"
#include "app/shell/panel/panel_shell.h"
#include "tests/app/shell/panel/shell_world.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using shelltest::ShellWorld;

// One frame's work: what is pending, the layout, a paint of the window
// (into an image surface, as the X11 backend's software rendering does).
void frame(Gtk::Window& window, bool paint = true) {
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  gtk_container_check_resize(GTK_CONTAINER(window.gobj()));
  if (!paint) return;
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, window.get_allocated_width(),
                                             window.get_allocated_height());
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
}

struct Fixture {
  ShellWorld world{"bench_shell"};
  Gtk::Window window;
  Fixture(int width) {
    world.signIn();
    window.set_default_size(width, 720);
    window.show();
    testsupport::settle(std::chrono::milliseconds(200));
  }
  PanelShell* build() {
    PanelShellParams params;
    params.environment = world.environment();
    auto* shell = Gtk::make_managed<PanelShell>(std::move(params));
    window.add(*shell);
    shell->show();
    return shell;
  }
  void drop() {
    if (Gtk::Widget* child = window.get_child()) {
      GtkWidget* widget = GTK_WIDGET(g_object_ref(child->gobj()));
      window.remove();
      gtk_widget_destroy(widget);
      g_object_unref(widget);
    }
    // What the shell's removal queued (its focus placing looks at this
    // window) runs while the window still exists.
    while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  }
};

void SwitchToVisitedSection(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  PanelShell* shell = f.build();
  testsupport::settle(std::chrono::milliseconds(300));
  // Every section built once.
  for (int i = 0; i < kSectionCount; ++i) {
    shell->state().selectSection(sectionAt(i));
    frame(f.window);
  }
  testsupport::settle(std::chrono::milliseconds(300));
  Section next = Section::subscriptions;
  for (auto _ : state) {
    next = next == Section::products ? Section::invoices : Section::products;
    shell->state().selectSection(next);
    frame(f.window, state.range(1) != 0);
  }
  f.drop();
}
// Args: window width, paint (1) or the main-loop work and layout only (0).
BENCHMARK(SwitchToVisitedSection)
    ->Args({1280, 1})
    ->Args({480, 1})
    ->Args({1280, 0})
    ->Args({480, 0})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The same frame with nothing changed: the paint and layout every frame pays.
void RepaintOnly(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  PanelShell* shell = f.build();
  shell->state().selectSection(Section::account);
  testsupport::settle(std::chrono::milliseconds(300));
  for (auto _ : state) {
    gtk_widget_queue_draw(GTK_WIDGET(f.window.gobj()));
    frame(f.window);
  }
  f.drop();
}
BENCHMARK(RepaintOnly)->Arg(1280)->Arg(480)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A switch to a visited section and everything it starts, frame by frame,
// in the real window on its display: each frame's main-thread work is the
// time since the previous frame was painted less the time the main loop
// slept in between (events, the reload's answer and the page taking it,
// layout and paint). Frames are counted from the selection until the
// profile that the account section reloads was answered and 150 ms went by
// without a frame. Counters: the longest frame and the 95th percentile over
// every frame of every switch, and frames per switch. Arg: window width.
// The switch goes from the products to the account section.
struct FrameMeter {
  using Clock = std::chrono::steady_clock;
  static inline GPollFunc systemPoll = nullptr;
  static inline double sleptMs = 0;
  static gint poll(GPollFD* fds, guint n, gint timeout) {
    const auto start = Clock::now();
    const gint result = systemPoll(fds, n, timeout);
    sleptMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return result;
  }
  std::vector<double>* frames = nullptr;
  Clock::time_point mark;
  Clock::time_point lastPaint;
  bool counting = false;
  void begin() {
    sleptMs = 0;
    mark = Clock::now();
    counting = true;
  }
  static void afterPaint(GdkFrameClock*, gpointer data) {
    auto* self = static_cast<FrameMeter*>(data);
    if (!self->counting) return;
    const auto now = Clock::now();
    self->frames->push_back(std::chrono::duration<double, std::milli>(now - self->mark).count() - sleptMs);
    self->mark = now;
    self->lastPaint = now;
    sleptMs = 0;
  }
};

void SwitchWithReload(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Fixture f(static_cast<int>(state.range(0)));
  PanelShell* shell = f.build();
  testsupport::settle(std::chrono::milliseconds(300));
  for (Section s : {Section::account, Section::products}) {
    shell->state().selectSection(s);
    testsupport::settle(std::chrono::milliseconds(300));
  }
  std::vector<double> frames;
  FrameMeter meter;
  meter.frames = &frames;
  FrameMeter::systemPoll = g_main_context_get_poll_func(nullptr);
  g_main_context_set_poll_func(nullptr, FrameMeter::poll);
  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(f.window.gobj()));
  const gulong handler = g_signal_connect(clock, "after-paint", G_CALLBACK(FrameMeter::afterPaint), &meter);
  guint ticker = g_timeout_add(5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  std::size_t switches = 0;
  for (auto _ : state) {
    const std::size_t asked = f.world.panel.requestsTo("/api/app/profile").size();
    const std::size_t firstOfSwitch = frames.size();
    meter.begin();
    meter.lastPaint = Clock::now();
    shell->state().selectSection(Section::account);
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < deadline) {
      g_main_context_iteration(nullptr, TRUE);
      if (f.world.panel.requestsTo("/api/app/profile").size() > asked && frames.size() > firstOfSwitch &&
          Clock::now() - meter.lastPaint > std::chrono::milliseconds(150)) {
        break;
      }
    }
    meter.counting = false;
    ++switches;
    if (g_getenv("TALVERO_BENCH_FRAMES")) {
      for (std::size_t i = firstOfSwitch; i < frames.size(); ++i) std::printf("%.1f ", frames[i]);
      std::printf("\n");
    }
    state.PauseTiming();
    shell->state().selectSection(Section::products);
    testsupport::settle(std::chrono::milliseconds(300));
    state.ResumeTiming();
  }
  g_source_remove(ticker);
  g_signal_handler_disconnect(clock, handler);
  g_main_context_set_poll_func(nullptr, FrameMeter::systemPoll);
  std::sort(frames.begin(), frames.end());
  const double longest = frames.empty() ? 0 : frames.back();
  const double p95 = frames.empty() ? 0 : frames[std::min(frames.size() - 1, frames.size() * 95 / 100)];
  state.counters["longest_frame_ms"] = longest;
  state.counters["p95_frame_ms"] = p95;
  state.counters["frames_per_switch"] = switches ? static_cast<double>(frames.size()) / switches : 0;
  f.drop();
}
BENCHMARK(SwitchWithReload)->Arg(1280)->Arg(480)->Unit(benchmark::kMillisecond)->Iterations(20);

void FirstBuildAfterLogin(benchmark::State& state) {
  Fixture f(1280);
  for (auto _ : state) {
    f.build();
    frame(f.window, state.range(0) != 0);
    state.PauseTiming();
    testsupport::settle(std::chrono::milliseconds(30));
    f.drop();
    state.ResumeTiming();
  }
}
BENCHMARK(FirstBuildAfterLogin)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(20)->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (!gtk_init_check(&argc, &argv)) return 1;
  talvero::uitest::initUi();
  if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) {
    talvero::setAppLogoPathForTests(std::string(bundle) + "/data/logo.png");
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
