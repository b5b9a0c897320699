// Long lists in a real 1280x720 window with the bundle's fonts and
// stylesheet, against the in-process fake panel, for 1,000 and 10,000 records:
// - first_paint_ms: from the main-loop wake-up that applied the panel's
//   answer to the end of the frame clock's first paint with the content in;
//   build_ms: the part of it spent in the page's own update.
// - stall_ms: the longest main-loop dispatch from the answer until the
//   window is quiet again after the first paint.
// - rss_mb, pss_mb: memory growth from the page showing its loader to the
//   content painted; widgets: widgets in the window then.
// - frame_p95_ms, frame_max_ms, scroll_stall_ms: scrolling from the top to
//   the end of the list, 400 pixels per frame: each frame's event
//   work (the scroll) plus its update, layout and paint phases, and the
//   longest main-loop dispatch meanwhile; frame_build_p95_ms and
//   frame_layout_paint_p95_ms: the parts of a frame.
// Pages: my subscriptions (a grid of subscription cards) and announcements
// (a column of cards).
//
// Measured on the shared 16-core build machine under a load average of 6-18
// (Xvfb, 1280x720, medians of 3 processes; announcements one process):
//   MySubscriptions 1000:  first paint 60 ms (build 25 ms), stall 43 ms,
//     +8.7 MB, 435 widgets (903 at most while scrolling); frames p95 67 ms,
//     max 73 ms (rows built 20 ms, layout and paint 47 ms)
//   MySubscriptions 10000: first paint 74 ms (build 43 ms), stall 43 ms,
//     +77 MB (the records; the widgets as at 1000); frames p95 82 ms,
//     max 188 ms (rows built 25 ms, layout and paint 59 ms)
//   Announcements 1000 / 10000: first paint 151 / 142 ms, stall 77 / 74 ms,
//     +3.3 / +8.2 MB, frames p95 54 / 53 ms
// Before the lists built only what shows, the same runs gave:
//   MySubscriptions 1000:  first paint 4.6 s, stall 3.2 s, +116 MB,
//     25,770 widgets; frames p95 87 ms
//   MySubscriptions 10000: first paint 49.5 s, stall 31.4 s, +1.03 GB,
//     257,198 widgets; frames p95 120 ms, max 358 ms
//   Announcements 1000 / 10000: first paint 8.0 / 119.9 s, stall 7.6 /
//     66.1 s, +100 / +921 MB, frames p95 23 / 36 ms
// A scrolling frame is mostly its layout and paint: at 40 px a frame the
// layout and paint alone still take ~35 ms (p95) here.
// With the card shadows and the primary buttons' glow painted from a cache
// (load 3-15, medians of 2-4 processes, my subscriptions 1000 / 10000):
// first paint 50 / 63 ms, stall 31 / 40 ms, frames p95 54 / 63 ms, max
// 76 / 142 ms (layout and paint p95 33 / 40 ms); before the glow's cache,
// the same day: stall 45-95 / 43-132 ms, frames p95 67-182 / 104-133 ms.
// What is left of a frame at 400 px: one or two new rows of cards to build
// (the text shaping of their labels is most of it) and the window's paint
// in software under Xvfb; announcements 10000: stall 88 ms, p95 62 ms.
// With the subscriptions listed and sorted on the parsing worker, new rows
// measured once (in the layout after the toolkit has styled them; measured
// before, every label was laid out again with its real font: 870 text
// shapings a card, now 630) and long wrapping texts given a narrowest width
// of 20 characters (the toolkit finds a wrapping label's narrowest width by
// laying it out one character a line), base and new interleaved:
//   MySubscriptions 1000 (load 8-9, medians of 3): first paint 52 / 52 ms,
//     stall 29 / 30 ms, frames p95 62 / 47 ms, max 76 / 55 ms (rows built
//     24 / 14 ms, layout and paint 39 / 33 ms); +11.5 / +14.3 MB
//   MySubscriptions 10000 (load 5-16, medians of 3): frames p95 146 / 90 ms;
//     at load 4-6 the new code gives first paint 52 ms, stall 31 ms, frames
//     p95 50 ms, max 70 ms; +80 / +98 MB (the records stay in the parsing
//     worker's malloc arena, beside the freed answer's pages)
//   Announcements 10000 (load 19-25, medians of 3): first paint 187 / 129 ms,
//     stall 103 / 68 ms, frames p95 66 / 39 ms; at 1000 and load 6: first
//     paint 140 / 70-90 ms, stall 80 / 40-50 ms, frames p95 36 / 19-23 ms
// StaticLabels, the floor: the same window scrolling 2,000 plain labels
// built beforehand gives frames p95 4-6 ms at 400 px a frame (load 4-18).
// What is left of a my-subscriptions frame (a profile at 1000): the one or
// two rows of cards a frame builds: making them (21 % of the time, most of it styling
// and realizing their ~27 widgets each), their first measure and layout
// (36 %, mostly text shaping), dropping rows far behind (7 %); the paint is
// 24 % (a third of it the card shadows).
// Memory is measured in a fresh process: run each repetition as its own
// process, e.g.
//   for i in 1 2 3; do scripts/with-session build/bench/bench_pagelist \
//     --benchmark_filter=MySubscriptions/1000; done
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdlib>
#include <clocale>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/notifiers/notifiers.h"
#include "app/services/subscriptions/my_subscriptions_page.h"
#include "app/store/announcements/announcements_page.h"
#include "bench/records/sample_subscriptions.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using testsupport::Answer;

// Pixels per frame while scrolling (a fast wheel); TALVERO_BENCH_SCROLL_STEP
// sets another.
double scrollStep() {
  const char* step = g_getenv("TALVERO_BENCH_SCROLL_STEP");
  return step ? std::max(1.0, std::atof(step)) : 400.0;
}

double nowMs() { return g_get_monotonic_time() / 1000.0; }

// Times the main loop's dispatches: the wake-up of the running one and the
// longest since reset.
struct LoopWatch {
  static inline GPollFunc original = nullptr;
  static inline double wokeAt = 0;
  static inline double longest = 0;
  static gint poll(GPollFD* fds, guint n, gint timeout) {
    const double before = nowMs();
    if (wokeAt > 0) longest = std::max(longest, before - wokeAt);
    const gint result = original(fds, n, timeout);
    wokeAt = nowMs();
    return result;
  }
  static void install() {
    if (original) return;
    original = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, &LoopWatch::poll);
  }
  static void reset() { longest = 0; }
};

// Resident and proportional set sizes of the process, in MB.
std::pair<double, double> memoryMb() {
  std::ifstream in("/proc/self/smaps_rollup");
  double rss = 0, pss = 0;
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("Rss:", 0) == 0) rss = std::stod(line.substr(4)) / 1024.0;
    if (line.rfind("Pss:", 0) == 0) pss = std::stod(line.substr(4)) / 1024.0;
  }
  return {rss, pss};
}

int countWidgets(Gtk::Widget& root) {
  int count = 0;
  forEachDescendant(root, [&](Gtk::Widget&) {
    ++count;
    return WalkStep::into;
  });
  return count;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t at = std::min(values.size() - 1, static_cast<std::size_t>(p * (values.size() - 1) + 0.5));
  return values[at];
}

// Marks of the frame clock's phases of the window.
struct FrameMarks {
  double begun = 0, painted = 0, laidOut = 0;
  int paints = 0;
  explicit FrameMarks(Gtk::Window& window) {
    GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
    // The first phase a frame runs starts it.
    for (const char* phase : {"flush-events", "before-paint", "update", "layout", "paint"}) {
      g_signal_connect(clock, phase, G_CALLBACK(+[](GdkFrameClock*, FrameMarks* self) {
                         if (self->begun <= self->painted) self->begun = nowMs();
                       }),
                       this);
    }
    g_signal_connect(clock, "layout", G_CALLBACK(+[](GdkFrameClock*, FrameMarks* self) { self->laidOut = nowMs(); }),
                     this);
    g_signal_connect(clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, FrameMarks* self) {
                       self->painted = nowMs();
                       ++self->paints;
                     }),
                     this);
    clock_ = clock;
  }
  ~FrameMarks() { g_signal_handlers_disconnect_matched(clock_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this); }
  GdkFrameClock* clock_;
};

// The frames of scrolling a window's list from the top to the end, one step
// per frame.
struct Frames {
  std::vector<double> frames, updates, layouts;
  double stall = 0;
  int maxWidgets = 0;
  void report(benchmark::State& state) const {
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["frame_p95_ms"] = percentile(frames, 0.95);
    state.counters["frame_max_ms"] = frames.empty() ? 0 : *std::max_element(frames.begin(), frames.end());
    state.counters["scroll_stall_ms"] = stall;
    // The parts of a frame: the scroll and the rows built (events and update
    // phase), then the layout and the paint (the window paints in the paint
    // phase before this program's handler of it runs).
    state.counters["frame_build_p95_ms"] = percentile(updates, 0.95);
    state.counters["frame_layout_paint_p95_ms"] = percentile(layouts, 0.95);
    state.counters["scroll_widgets_max"] = maxWidgets;
  }
};

Frames scrollThrough(Gtk::Window& window, FrameMarks& marks, Gtk::ScrolledWindow& scroller, int widgets) {
  Frames out;
  auto adjustment = scroller.get_vadjustment();
  const double step = scrollStep();
  LoopWatch::reset();
  out.maxWidgets = widgets;
  for (int guard = 0; guard < 1000000; ++guard) {
    const double upper = adjustment->get_upper() - adjustment->get_page_size();
    if (adjustment->get_value() >= upper - 0.5) break;
    const int paints = marks.paints;
    const double start = nowMs();
    adjustment->set_value(std::min(upper, adjustment->get_value() + step));
    const double events = nowMs() - start;
    testsupport::waitFor([&] { return marks.paints > paints; }, std::chrono::minutes(1));
    out.frames.push_back(events + (marks.painted - marks.begun));
    out.updates.push_back(events + (marks.laidOut - marks.begun));
    out.layouts.push_back(marks.painted - marks.laidOut);
    if (guard % 50 == 0) out.maxWidgets = std::max(out.maxWidgets, countWidgets(window));
  }
  out.stall = LoopWatch::longest;
  return out;
}

// A page under test: how it is made and what it shows.
struct PageUnderTest {
  std::function<Gtk::Widget*(testsupport::PanelWorld&)> make;
  std::function<bool()> loaded;                // the answer applied
  std::function<ScopedListener(std::function<void()>)> listen;  // the page's view model
  std::function<Gtk::ScrolledWindow*()> scroller;
};

void measure(benchmark::State& state, const std::function<PageUnderTest(testsupport::PanelWorld&)>& setUp) {
  LoopWatch::install();
  for (auto _ : state) {
    testsupport::PanelWorld world("bench_pagelist");
    uitest::PageWindow pageWindow(1280, 720);
    Gtk::Window& window = pageWindow.window();
    window.show_all();
    testsupport::settle(std::chrono::milliseconds(200));
    PageUnderTest page = setUp(world);
    FrameMarks marks(window);

    // The page with its loader on show; the answer comes after the baseline.
    Gtk::Widget* widget = page.make(world);
    pageWindow.show(*widget, true);
    testsupport::waitFor([&] { return marks.paints > 0; });
    testsupport::settle(std::chrono::milliseconds(100));
    const auto [rss0, pss0] = memoryMb();

    double answeredAt = 0, builtAt = 0;
    ScopedListener heard = page.listen([&] {
      if (answeredAt == 0 && page.loaded()) {
        answeredAt = LoopWatch::wokeAt;
        builtAt = nowMs();
      }
    });
    LoopWatch::reset();
    testsupport::waitFor([&] { return answeredAt > 0; }, std::chrono::minutes(5));
    const int paintsBefore = marks.paints;
    testsupport::waitFor([&] { return marks.paints > paintsBefore; }, std::chrono::minutes(5));
    const double firstPaint = marks.painted - answeredAt;
    const double build = builtAt - answeredAt;
    testsupport::settle(std::chrono::milliseconds(300));
    const double stall = LoopWatch::longest;
    const auto [rss1, pss1] = memoryMb();
    const int widgets = countWidgets(window);

    // Scroll to the end, one step per frame.
    const Frames scrolled = scrollThrough(window, marks, *page.scroller(), widgets);
    const auto [rss2, pss2] = memoryMb();

    state.counters["first_paint_ms"] = firstPaint;
    state.counters["build_ms"] = build;
    state.counters["stall_ms"] = stall;
    state.counters["rss_mb"] = rss1 - rss0;
    state.counters["pss_mb"] = pss1 - pss0;
    state.counters["widgets"] = widgets;
    scrolled.report(state);
    state.counters["scroll_rss_mb"] = rss2 - rss0;
    heard.reset();
    pageWindow.host().popRoute();
    testsupport::settle(std::chrono::milliseconds(100));
  }
}

void MySubscriptions(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  std::unique_ptr<OpenServiceHub> hub;
  AppNotifiers notifiers;
  MySubscriptionsPage* page = nullptr;
  measure(state, [&](testsupport::PanelWorld& world) {
    world.panel.onApi("GET", "/subscriptions/me",
                      Answer::json(200, nlohmann::ordered_json::parse(bench::sampleSubscriptions(count).dump()))
                          .after(std::chrono::milliseconds(400)));
    hub = std::make_unique<OpenServiceHub>();
    PageUnderTest p;
    p.make = [&](testsupport::PanelWorld& w) -> Gtk::Widget* {
      page = Gtk::make_managed<MySubscriptionsPage>(*w.api, *hub, notifiers, [] {}, [] {}, [] {});
      return page;
    };
    p.loaded = [&] { return !page->model().loading(); };
    p.listen = [&](std::function<void()> f) { return page->model().listen(std::move(f)); };
    p.scroller = [&] { return &page->list()->scroller(); };
    return p;
  });
}
BENCHMARK(MySubscriptions)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The floor under a list's scrolling here: the same window scrolling a
// column of plain labels that are all built and laid out beforehand, so a
// frame is the scroll, the layout and the paint alone.
void StaticLabels(benchmark::State& state) {
  LoopWatch::install();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    uitest::PageWindow pageWindow(1280, 720);
    Gtk::Window& window = pageWindow.window();
    window.show_all();
    testsupport::settle(std::chrono::milliseconds(200));
    FrameMarks marks(window);
    auto* page = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
    scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
    scroller->set_vexpand(true);
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
    for (int i = 0; i < count; ++i) {
      auto* label = Gtk::make_managed<Gtk::Label>("سرویس‌ها امشب از ساعت ۲ تا ۴ بامداد برای به‌روزرسانی در دسترس نیستند. " +
                                                  std::to_string(i));
      column->pack_start(*label, false, false);
    }
    scroller->add(*column);
    page->pack_start(*scroller, true, true);
    page->show_all();
    pageWindow.show(*page, true);
    testsupport::waitFor([&] { return marks.paints > 0; });
    testsupport::settle(std::chrono::milliseconds(300));
    scrollThrough(window, marks, *scroller, 0).report(state);
    pageWindow.host().popRoute();
    testsupport::settle(std::chrono::milliseconds(100));
  }
}
BENCHMARK(StaticLabels)->Arg(2000)->Iterations(1)->Unit(benchmark::kMillisecond);

nlohmann::ordered_json sampleAnnouncements(int count) {
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  const char* kinds[] = {"info", "warning", "critical"};
  for (int i = 0; i < count; ++i) {
    std::string body = "سرویس‌ها امشب از ساعت ۲ تا ۴ بامداد برای به‌روزرسانی در دسترس نیستند.";
    for (int k = 0; k < i % 4; ++k) body += " پس از به‌روزرسانی سرعت اتصال بیشتر می‌شود.";
    items.push_back({{"id", "a" + std::to_string(i)},
                     {"title", "اطلاعیهٔ شمارهٔ " + std::to_string(i)},
                     {"body", body},
                     {"kind", kinds[i % 3]},
                     {"publishedAt", "2024-03-20T10:00:00Z"},
                     {"unread", i % 5 == 0}});
  }
  return {{"items", items}, {"unread", 0}};
}

void Announcements(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  AnnouncementsPage* page = nullptr;
  measure(state, [&](testsupport::PanelWorld& world) {
    world.panel.onApi("GET", "/announcements",
                      Answer::json(200, sampleAnnouncements(count)).after(std::chrono::milliseconds(400)));
    world.panel.onApi("POST", "/announcements/read", Answer::json(200, {{"marked", 0}}));
    PageUnderTest p;
    p.make = [&](testsupport::PanelWorld& w) -> Gtk::Widget* {
      page = Gtk::make_managed<AnnouncementsPage>(*w.api, [] {});
      return page;
    };
    p.loaded = [&] { return !page->model().loading(); };
    p.listen = [&](std::function<void()> f) { return page->model().listen(std::move(f)); };
    p.scroller = [&] { return &page->list().scroller(); };
    return p;
  });
}
BENCHMARK(Announcements)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace talvero

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "C.UTF-8");
  if (!gtk_init_check(&argc, &argv)) return 1;
  talvero::uitest::initUi();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
