/*
 * Reduces ping samples to one time and uses the times by key to pick, sort and label servers. A
 * key in PingResults is absent (not measured), present without a value (no answer) or present with
 * milliseconds. measuredTime merges the first two, which is enough for choosing and sorting;
 * pingBadge tells them apart.
 */
#include "app/services/proxy/controller/ping_results.h"

#include "app/core/format/persian_format.h"

#include <algorithm>

namespace talvero {

std::optional<int> pingSampleResult(std::vector<int> samples) {
  if (samples.empty()) return std::nullopt;
  if (samples.size() == 1) return samples.front();
  // The first sample counts only when it is alone. {90, 30, 50, 40} leaves 30, 40, 50 and gives
  // 40; with an even number left, the upper middle one is taken.
  samples.erase(samples.begin());
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

std::optional<int> measuredTime(const PingResults& results, const std::string& key) {
  auto it = results.find(key);
  return it == results.end() ? std::nullopt : it->second;
}

std::optional<ProxyServer> bestServer(const std::vector<ProxyServer>& servers, const PingResults& results) {
  const ProxyServer* best = nullptr;
  int bestMs = 0;
  for (const auto& server : servers) {
    auto ms = measuredTime(results, server.id);
    if (!ms) continue;
    // The strict comparison keeps the earlier server on a tie.
    if (!best || *ms < bestMs) {
      best = &server;
      bestMs = *ms;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

std::optional<ProxyServer> recommendedServer(const std::vector<ProxyServer>& servers, const PingResults& results) {
  auto best = bestServer(servers, results);
  if (!best) return std::nullopt;
  auto direct = measuredTime(results, kDirectKey);
  // Without a direct time there is nothing to compare with, so the best server stands.
  if (!direct) return best;
  // Has a value: bestServer picks only servers with a time.
  const int ms = *measuredTime(results, best->id);
  if (ms < kRecommendRatio * *direct && *direct - ms >= kRecommendMinGainMs) return best;
  return std::nullopt;
}

void sortByPing(std::vector<ProxyServer>& servers, const PingResults& results) {
  // Servers with equal times, or with none, keep their order.
  std::stable_sort(servers.begin(), servers.end(), [&](const ProxyServer& a, const ProxyServer& b) {
    return measuredTime(results, a.id).value_or(kNoPingTime) < measuredTime(results, b.id).value_or(kNoPingTime);
  });
}

PingTone pingTone(int ms) {
  // A time equal to a limit already gets the worse tone.
  if (ms < kPingWarnMs) return PingTone::success;
  if (ms < kPingSlowMs) return PingTone::warning;
  return PingTone::danger;
}

PingBadge pingBadge(const PingResults& results, const std::string& key, bool roundRunning) {
  PingBadge badge;
  auto it = results.find(key);
  if (it == results.end()) {
    // A running round matters only for a key without an entry; an earlier result stays visible.
    if (roundRunning) {
      badge.progress = true;
    } else {
      badge.text = kNotMeasuredText;
    }
    return badge;
  }
  badge.dot = true;
  if (!it->second) {
    badge.text = kNoAnswerText;
    badge.tone = PingTone::danger;
  } else {
    badge.text = toPersianDigits(*it->second) + " ms";
    badge.tone = pingTone(*it->second);
  }
  return badge;
}

}  // namespace talvero
