// Parsing the answer of GET /subscriptions/me with 10,000 subscriptions:
// the parser's own cost, and the main loop's longest stall while the
// repository fetches, decodes and parses it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/subscription.h"
#include "bench/records/sample_subscriptions.h"
#ifndef TALVERO_BENCH_NO_PANEL
#include "app/core/subscriptions/subscriptions_repository.h"
#include "bench/api/panel_bench.h"
#endif

namespace {

using Json = nlohmann::json;
using talvero::bench::sampleSubscriptions;

constexpr int kCount = 10000;

void BM_ParseMySubscriptions(benchmark::State& state) {
  const Json body = sampleSubscriptions(kCount);
  for (auto _ : state) {
    auto parsed = talvero::parseMySubscriptions(body);
    benchmark::DoNotOptimize(parsed.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ParseMySubscriptions)->Unit(benchmark::kMillisecond);

void BM_DecodeAndParseMySubscriptions(benchmark::State& state) {
  const std::string text = sampleSubscriptions(kCount).dump();
  state.counters["bytes"] = static_cast<double>(text.size());
  for (auto _ : state) {
    auto parsed = talvero::parseMySubscriptions(Json::parse(text));
    benchmark::DoNotOptimize(parsed.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeAndParseMySubscriptions)->Unit(benchmark::kMillisecond);

#ifndef TALVERO_BENCH_NO_PANEL
// The repository against a local fake panel; a 1 ms ticker on the loop
// records the longest gap from the call until the records are on the loop.
// Dropping the records (what a page does when it lets its list go) is timed
// on its own.
void BM_FetchMySubscriptionsMainLoopStall(benchmark::State& state) {
  const std::string text = sampleSubscriptions(kCount).dump();
  talvero::bench::PanelSetup setup("/subscriptions/me", text);
  talvero::SubscriptionsRepository repository(*setup.client);
  talvero::runUntilComplete(repository.fetchMySubscriptions());  // warm: connection, install id
  double longest = 0;
  double longestFree = 0;
  for (auto _ : state) {
    std::optional<std::vector<talvero::Subscription>> subscriptions;
    {
      talvero::bench::StallMeter meter;
      subscriptions = talvero::runUntilComplete(repository.fetchMySubscriptions());
      longest = std::max(longest, meter.longestMs());
    }
    benchmark::DoNotOptimize(subscriptions->data());
    const auto start = std::chrono::steady_clock::now();
    subscriptions.reset();
    longestFree = std::max(
        longestFree, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["answer_MB"] = static_cast<double>(text.size()) / (1024.0 * 1024.0);
  state.counters["longest_stall_ms"] = longest;
  state.counters["under_16ms"] = longest < 16.0 ? 1 : 0;
  state.counters["records_free_ms"] = longestFree;
}
BENCHMARK(BM_FetchMySubscriptionsMainLoopStall)->Unit(benchmark::kMillisecond)->Iterations(10);
#endif

}  // namespace

BENCHMARK_MAIN();
