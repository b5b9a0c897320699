// Parsing the answer of GET /subscriptions/me with 10,000 subscriptions,
// from the decoded JSON and from the raw text.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "app/core/records/subscription.h"

namespace {

using Json = nlohmann::json;

Json sampleSubscriptions(int count) {
  Json list = Json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    Json product = {
        {"id", "prod-" + std::to_string(i % 40)},
        {"slug", "ai-chat"},
        {"name", "دستیار هوش مصنوعی " + n},
        {"description", "دسترسی کامل به مدل‌های گفتگو با سرعت بالا"},
        {"typeLabel", " هوش مصنوعی "},
        {"price", 250000},
        {"listPrice", 300000},
        {"durationDays", 30},
        {"image", nullptr},
        {"plans", Json::array({{{"days", 30}, {"price", 250000}}, {{"days", 90}, {"price", 690000}}})},
        {"tiers", Json::array({{{"id", "t1-" + n}, {"title", "پایه"}, {"tagline", " اقتصادی "}, {"price", 250000}},
                               {{"id", "t2-" + n}, {"title", "حرفه‌ای"}, {"price", 450000}, {"isDefault", true}}})},
    };
    Json subscription = {
        {"id", "sub-" + n},
        {"product", product},
        {"expiresAt", "2025-03-20T20:30:00.000Z"},
        {"status", i % 7 == 0 ? "waiting" : "active"},
        {"isActive", i % 7 != 0},
        {"daysRemaining", 17.0},
        {"preorder", false},
        {"planName", "  ماهانه  "},
        {"planId", "plan-30"},
        {"title", i % 3 == 0 ? Json("حساب تیم") : Json(nullptr)},
        {"canRenew", true},
        {"workspace",
         {{"url", "https://ws" + n + ".chat.example.com/app"},
          {"cookieDomain", ".example.com"},
          {"choiceCookie", "zr_ws_main"},
          {"pinnedUrl", "https://panel.example.com/api/workspace/W" + n + "/proxy"}}},
    };
    list.push_back(std::move(subscription));
  }
  return list;
}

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

}  // namespace

BENCHMARK_MAIN();
