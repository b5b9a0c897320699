// Latency results and the rules the proxy page reads them by: the time of one
// probe from its samples, the best and the recommended route, the list order
// and the badge of a result. Pure functions.
#pragma once

#include "app/services/proxy/sealed/proxy_repository.h"
#include "app/services/proxy/controller/proxy_controller_texts.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvero {

// Milliseconds per server id; nullopt: no answer. kDirectKey: the direct route.
using PingResults = std::map<std::string, std::optional<int>>;

inline constexpr const char* kDirectKey = "__direct";
// The place in the list of a server without a time.
inline constexpr int kNoPingTime = 1 << 30;
// A server is recommended when it takes less than this share of the direct
// time and saves at least kRecommendMinGainMs.
inline constexpr double kRecommendRatio = 0.85;
inline constexpr int kRecommendMinGainMs = 40;
// Badge tones: below kPingWarnMs success, below kPingSlowMs warning, else danger.
inline constexpr int kPingWarnMs = 300;
inline constexpr int kPingSlowMs = 800;

inline constexpr std::string_view kNotMeasuredText = "—";

// The time of one probe: none without samples, the only sample, else the
// median (index n / 2 of the sorted rest) after dropping the first sample,
// which carries the connection set-up.
std::optional<int> pingSampleResult(std::vector<int> samples);

// The measured time of a key; nullopt when absent or without answer.
std::optional<int> measuredTime(const PingResults& results, const std::string& key);

// The first server in list order with the smallest measured time (ties keep
// the earlier server); nullopt when none is measured.
std::optional<ProxyServer> bestServer(const std::vector<ProxyServer>& servers, const PingResults& results);

// The best server when the direct route has no time, or when the best takes
// less than 0.85 x the direct time and at least 40 ms less; else nullopt.
std::optional<ProxyServer> recommendedServer(const std::vector<ProxyServer>& servers, const PingResults& results);

// Ascending by time, a server without a time counting as kNoPingTime; equal
// times keep their order.
void sortByPing(std::vector<ProxyServer>& servers, const PingResults& results);

enum class PingTone { neutral, success, warning, danger };

// The tone of a measured time.
PingTone pingTone(int ms);

// What the page shows for a key: a pill (text, tone, dot), or a progress ring
// while the key has no result and a round is running.
struct PingBadge {
  bool progress = false;
  std::string text;
  PingTone tone = PingTone::neutral;
  bool dot = false;
};
PingBadge pingBadge(const PingResults& results, const std::string& key, bool roundRunning);

}  // namespace talvero
