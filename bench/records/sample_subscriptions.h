// A GET /subscriptions/me answer of `count` realistic subscriptions.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace talvero::bench {

// Builds the payload in memory, one object per index, with nothing random, so equal counts give
// equal data from run to run. The benchmarks either parse the returned array directly or dump it
// to text first; a count of zero gives an empty array.
inline nlohmann::json sampleSubscriptions(int count) {
  nlohmann::json list = nlohmann::json::array();
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Product ids repeat every 40 entries while names and tier ids don't: index 41 gives prod-1
    // again, but tier t1-41.
    nlohmann::json product = {
        {"id", "prod-" + std::to_string(i % 40)},
        {"slug", "ai-chat"},
        {"name", "دستیار هوش مصنوعی " + n},
        {"description", "دسترسی کامل به مدل‌های گفتگو با سرعت بالا"},
        {"typeLabel", " هوش مصنوعی "},
        {"price", 250000},
        {"listPrice", 300000},
        {"durationDays", 30},
        {"image", nullptr},
        {"plans", nlohmann::json::array({{{"days", 30}, {"price", 250000}}, {{"days", 90}, {"price", 690000}}})},
        {"tiers", nlohmann::json::array({{{"id", "t1-" + n}, {"title", "پایه"}, {"tagline", " اقتصادی "}, {"price", 250000}},
                               {{"id", "t2-" + n}, {"title", "حرفه‌ای"}, {"price", 450000}, {"isDefault", true}}})},
    };
    // Status and isActive share the i % 7 test so they agree: 21 is waiting, inactive and titled,
    // 22 active with a null title. Both title arms are wrapped in json because a bare literal and
    // nullptr would merge into a null char pointer.
    nlohmann::json subscription = {
        {"id", "sub-" + n},
        {"product", product},
        {"expiresAt", "2025-03-20T20:30:00.000Z"},
        {"status", i % 7 == 0 ? "waiting" : "active"},
        {"isActive", i % 7 != 0},
        {"daysRemaining", 17.0},
        {"preorder", false},
        {"planName", "  ماهانه  "},
        {"planId", "plan-30"},
        {"title", i % 3 == 0 ? nlohmann::json("حساب تیم") : nlohmann::json(nullptr)},
        {"canRenew", true},
        {"workspace",
         {{"url", "https://ws" + n + ".chat.example.com/app"},
          {"cookieDomain", ".example.com"},
          {"choiceCookie", "zr_ws_main"},
          {"pinnedUrl", "https://panel.example.com/api/workspace/W" + n + "/proxy"}}},
    };
    // Moving hands over the nested tree without a deep copy.
    list.push_back(std::move(subscription));
  }
  return list;
}

}  // namespace talvero::bench
