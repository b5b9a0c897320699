// Decoding a large panel answer must not stall the main loop. A 1 ms ticker
// on the loop records the longest gap between its runs while the client
// fetches and decodes a 5 MB JSON answer from a local fake panel over TLS.
#include <benchmark/benchmark.h>

#include "tests/support/fakes/fake_plugins.h"
#include <glib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/api/api_client.h"
#include "app/core/settings/settings_store.h"
#include "engine/plugins.h"
#include "tests/support/panel/fake_panel.h"

namespace {

using Clock = std::chrono::steady_clock;
using talvero::Json;

// A keyring without items that answers from the loop.

// About 5 MB: a list of subscription-like objects with Persian text.
std::string bigAnswer() {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  std::string text;
  for (int i = 0; text.size() < 5 * 1024 * 1024; ++i) {
    list.push_back({{"id", "sub-" + std::to_string(i)},
                    {"status", "active"},
                    {"isActive", true},
                    {"daysRemaining", i % 90},
                    {"renewPrice", 125000.0 + i},
                    {"title", "اشتراک ویژهٔ خانوادگی شمارهٔ " + std::to_string(i)},
                    {"product", {{"id", "p-" + std::to_string(i % 7)}, {"name", "سرویس"}, {"plans", {1, 3, 6}}}}});
    if (i % 1000 == 999) text = list.dump();
  }
  return list.dump();
}

// Records the longest gap between runs of a 1 ms timer on the loop.
class StallMeter {
 public:
  StallMeter() {
    last_ = Clock::now();
    id_ = g_timeout_add(1, tick, this);
  }
  ~StallMeter() { g_source_remove(id_); }
  double longestMs() {
    tick(this);  // the gap up to now counts too
    return std::chrono::duration<double, std::milli>(longest_).count();
  }

 private:
  static gboolean tick(gpointer data) {
    auto* self = static_cast<StallMeter*>(data);
    auto now = Clock::now();
    self->longest_ = std::max(self->longest_, now - self->last_);
    self->last_ = now;
    return G_SOURCE_CONTINUE;
  }
  guint id_ = 0;
  Clock::time_point last_;
  Clock::duration longest_{};
};

struct Setup {
  talvero::testsupport::FakePanel panel;
  talvero::testsupport::MemorySecureStorage keyring;
  std::filesystem::path dir;
  std::unique_ptr<talvero::SettingsStore> settings;
  std::unique_ptr<talvero::ApiClient> client;
  std::string body = bigAnswer();

  Setup() {
    gchar* made = g_dir_make_tmp("api-bench-XXXXXX", nullptr);
    dir = made;
    g_free(made);
    settings = std::make_unique<talvero::SettingsStore>(talvero::SettingsStore::Options{dir, &keyring});
    panel.onApi("GET", "/big", talvero::testsupport::Answer::raw(200, body, "application/json"));
    talvero::ApiConfig config;
    config.baseUrl = panel.apiBase();
    config.rootsPem = panel.ca().caPem;
    config.settings = settings.get();
    client = std::make_unique<talvero::ApiClient>(config);
  }
  ~Setup() { std::filesystem::remove_all(dir); }
};

void BM_LargeAnswerThroughClient(benchmark::State& state) {
  Setup setup;
  talvero::runUntilComplete(setup.client->apiGet("/big"));  // warm: connection, install id
  double longest = 0;
  for (auto _ : state) {
    std::optional<Json> answer;
    {
      StallMeter meter;
      answer = talvero::runUntilComplete(setup.client->apiGet("/big"));
      longest = std::max(longest, meter.longestMs());
    }
    state.PauseTiming();
    answer.reset();  // freeing the tree is the caller's business
    state.ResumeTiming();
  }
  state.counters["answer_MB"] = setup.body.size() / (1024.0 * 1024.0);
  state.counters["longest_stall_ms"] = longest;
  state.counters["under_16ms"] = longest < 16.0 ? 1 : 0;
}
BENCHMARK(BM_LargeAnswerThroughClient)->Unit(benchmark::kMillisecond)->Iterations(10);

// For comparison: what decoding the same answer on the loop would cost.
void BM_LargeAnswerParsedInline(benchmark::State& state) {
  std::string body = bigAnswer();
  for (auto _ : state) {
    Json parsed = Json::parse(body);
    benchmark::DoNotOptimize(parsed);
    state.PauseTiming();
    parsed = Json();
    state.ResumeTiming();
  }
  state.counters["answer_MB"] = body.size() / (1024.0 * 1024.0);
}
BENCHMARK(BM_LargeAnswerParsedInline)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
