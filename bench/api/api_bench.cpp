// A large panel answer must not stall the main loop. A 1 ms ticker on the
// loop records the longest gap between its runs over the whole hand-over:
// the client fetches a 5 MB JSON answer from a local fake panel over TLS,
// decodes it, and the caller takes the result and drops it (the free is
// timed too).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api/api_client.h"
#include "app/core/records/subscription.h"
#include "bench/api/panel_bench.h"
#include "bench/records/sample_subscriptions.h"

namespace {

using talvero::Json;
using talvero::bench::PanelSetup;
using talvero::bench::StallMeter;

// About 5 MB: a GET /subscriptions/me answer.
std::string bigAnswer() {
  int count = 1000;
  std::string text;
  while ((text = talvero::bench::sampleSubscriptions(count).dump()).size() < 5 * 1024 * 1024) {
    count = static_cast<int>(count * (5.0 * 1024 * 1024 / text.size()) + 1);
  }
  return text;
}

void report(benchmark::State& state, const std::string& body, double longest) {
  state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  state.counters["longest_stall_ms"] = longest;
  state.counters["under_16ms"] = longest < 16.0 ? 1 : 0;
}

// The parse-on-worker form: only the records come back to the loop.
void BM_LargeAnswerParsedOnWorker(benchmark::State& state) {
  const std::string body = bigAnswer();
  PanelSetup setup("/big", body);
  std::function<std::vector<talvero::Subscription>(const Json&)> parse = talvero::parseMySubscriptions;
  talvero::runUntilComplete(setup.client->apiGetParsed("/big", {}, parse));  // warm: connection, install id
  double longest = 0;
  for (auto _ : state) {
    StallMeter meter;
    {
      auto records = talvero::runUntilComplete(setup.client->apiGetParsed("/big", {}, parse));
      benchmark::DoNotOptimize(records.data());
    }
    longest = std::max(longest, meter.longestMs());
  }
  report(state, body, longest);
}
BENCHMARK(BM_LargeAnswerParsedOnWorker)->Unit(benchmark::kMillisecond)->Iterations(10);

// The document form: the decoded tree comes back and the caller frees it on
// the loop. Shown for callers of apiGet with answers this large.
void BM_LargeAnswerAsDocument(benchmark::State& state) {
  const std::string body = bigAnswer();
  PanelSetup setup("/big", body);
  talvero::runUntilComplete(setup.client->apiGet("/big"));
  double longest = 0;
  for (auto _ : state) {
    StallMeter meter;
    {
      Json answer = talvero::runUntilComplete(setup.client->apiGet("/big"));
      benchmark::DoNotOptimize(answer);
    }
    longest = std::max(longest, meter.longestMs());
  }
  report(state, body, longest);
}
BENCHMARK(BM_LargeAnswerAsDocument)->Unit(benchmark::kMillisecond)->Iterations(10);

// For comparison: decoding and freeing the same answer on the loop.
void BM_LargeAnswerParsedInline(benchmark::State& state) {
  const std::string body = bigAnswer();
  for (auto _ : state) {
    Json parsed = Json::parse(body);
    benchmark::DoNotOptimize(parsed);
  }
  state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LargeAnswerParsedInline)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
