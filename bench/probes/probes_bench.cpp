// A probe round over 30 servers with 3 workers, the panel's /ping answering
// after a fixed delay, against the ideal of ten probes one after another
// (30 servers / 3 workers), one probe timed alone through the same path.
// Prints every single-probe round and every full round as it ends.
// Counters: the ratio to the ideal (target at most 1.2), the peak number of
// temporary cores (exactly 3) and the cores left after the round (0).
#include <benchmark/benchmark.h>

#include "app/core/settings/settings_store.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "engine/method_channel.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/ping_route.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using talvero::ProxyController;
using talvero::ProxyServer;
namespace ts = talvero::testsupport;

constexpr int kServers = 30;
constexpr auto kPingDelay = 100ms;

// The panel's proxy routes without sealing, and a seal channel that "opens"
// every configuration to a link whose server is the panel itself: the bench
// measures the probes, not the keyring.
struct Setup {
  ts::FakePanel panel;
  ts::PingRoute ping{panel, kPingDelay};
  ts::MemorySecureStorage keyring;
  std::filesystem::path dir;
  std::unique_ptr<talvero::SettingsStore> settings;
  std::unique_ptr<talvero::ApiClient> api;
  talvero::engine::BinaryMessenger seal;
  talvero::engine::MethodChannel channel{seal, "talvero/seal"};
  std::unique_ptr<ProxyController> controller;
  std::vector<ProxyServer> servers;

  Setup() {
    gchar* made = g_dir_make_tmp("probes-bench-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    std::filesystem::current_path(dir);  // the stand-in core finds no test controls here
    panel.onApi("POST", "/me/device-key", ts::Answer::json(200, {{"ok", true}}));
    panel.onApi("POST", "/proxies/config",
                ts::Answer::json(200, {{"sealed", {{"v", 1}, {"alg", talvero::kSealAlgorithm}, {"key", "a2V5"},
                                                   {"iv", "aXY="}, {"data", "ZGF0YQ=="}}}}));
    const std::string link = ts::vlessLinkTo(panel.port());
    channel.setMethodCallHandler([link](const talvero::engine::MethodCall& call, talvero::engine::MethodResult result) {
      if (call.method == "publicKey") {
        result.success(talvero::engine::Value("AAAA"));
      } else if (call.method == "open") {
        result.success(talvero::engine::Value(link));
      } else if (call.method == "coreIntact") {
        result.success(talvero::engine::Value(true));
      } else {
        result.notImplemented();
      }
    });
    settings = std::make_unique<talvero::SettingsStore>(talvero::SettingsStore::Options{dir / "settings", &keyring});
    talvero::ApiConfig config;
    config.baseUrl = panel.apiBase();
    config.rootsPem = panel.ca().caPem;
    config.settings = settings.get();
    api = std::make_unique<talvero::ApiClient>(config);
    ProxyController::Options o;
    o.api = api.get();
    o.settings = settings.get();
    o.webView = nullptr;
    o.repository.api = api.get();
    o.repository.messenger = &seal;
    o.launcher.corePath = ts::standinCorePath();
    o.launcher.messenger = &seal;
    controller = std::make_unique<ProxyController>(o);
    for (int i = 0; i < kServers; ++i) {
      ProxyServer s;
      s.id = "s" + std::to_string(i);
      s.label = s.id;
      servers.push_back(s);
    }
  }
  ~Setup() {
    controller.reset();
    std::filesystem::current_path("/");
    std::filesystem::remove_all(dir);
  }

  // One round; returns its wall time in ms and raises peak to the most
  // temporary cores running at once (looked at on every change and every
  // millisecond).
  double round(const std::vector<ProxyServer>& list, std::size_t& peak) {
    peak_ = &peak;
    auto id = controller->addListener([this] { notePeak(this); });
    guint ticker = g_timeout_add(1, notePeak, this);
    const auto start = Clock::now();
    talvero::runUntilComplete(controller->startPingRound(list));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    g_source_remove(ticker);
    controller->removeListener(id);
    return ms;
  }

 private:
  static gboolean notePeak(gpointer data) {
    auto* self = static_cast<Setup*>(data);
    *self->peak_ = std::max(*self->peak_, self->controller->probes().tempSessions.size());
    return G_SOURCE_CONTINUE;
  }
  std::size_t* peak_ = nullptr;
};

void BM_ProbeRound30Servers(benchmark::State& state) {
  Setup setup;
  std::size_t ignored = 0;
  setup.round({setup.servers[0]}, ignored);  // warm: registration, first core

  // One probe alone: the median of single-server rounds.
  std::vector<double> singles;
  for (int i = 0; i < 5; ++i) singles.push_back(setup.round({setup.servers[static_cast<std::size_t>(i)]}, ignored));
  std::printf("one probe (ping delay %lld ms):", static_cast<long long>(kPingDelay.count()));
  for (double ms : singles) std::printf(" %.1f", ms);
  std::printf(" ms\n");
  std::sort(singles.begin(), singles.end());
  const double probe = singles[singles.size() / 2];
  const double ideal = probe * (kServers / talvero::kPingWorkers);

  double total = 0;
  std::size_t peak = 0;
  std::size_t left = 0;
  std::size_t answered = 0;
  int round = 0;
  for (auto _ : state) {
    std::size_t roundPeak = 0;
    const double ms = setup.round(setup.servers, roundPeak);
    peak = std::max(peak, roundPeak);
    state.SetIterationTime(ms / 1000.0);
    total = ms;
    ts::waitFor([] { return ts::liveStandinChildren().empty(); }, 3s);
    left = ts::liveStandinChildren().size() + setup.controller->probes().tempSessions.size();
    answered = 0;
    for (const auto& s : setup.servers) answered += setup.controller->resultsView().count(s.id) &&
                                                    setup.controller->resultsView().at(s.id).has_value();
    std::printf("round %d: %.1f ms (%.2f of the ideal %.1f ms), peak %zu cores, %zu left, %zu of %d answered\n",
                ++round, ms, ms / ideal, ideal, roundPeak, left, answered, kServers);
  }
  state.counters["ping_delay_ms"] = static_cast<double>(kPingDelay.count());
  state.counters["one_probe_ms"] = probe;
  state.counters["ideal_ms"] = ideal;
  state.counters["round_ms"] = total;
  state.counters["ratio_to_ideal"] = total / ideal;
  state.counters["peak_cores"] = static_cast<double>(peak);
  state.counters["cores_left"] = static_cast<double>(left);
  state.counters["servers_answered"] = static_cast<double>(answered);
}
BENCHMARK(BM_ProbeRound30Servers)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
