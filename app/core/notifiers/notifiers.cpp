/*
 * Turns an inbox answer into two counts and publishes them in request order. Parsing is all or
 * nothing, and only a parsed answer newer than the last applied one reaches the notifier.
 */
#include "app/core/notifiers/notifiers.h"

#include <cmath>
#include <limits>

namespace talvero {

namespace {

// A JSON number as an int, fractions truncated; absent or null is 0.
std::optional<int> readCount(const nlohmann::json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end() || it->is_null()) return 0;
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    // A value above the signed 64-bit range would turn negative in v and clamp to the minimum, so
    // the unsigned reading is tested first.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<int>::max())) {
      return std::numeric_limits<int>::max();
    }
    if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(v);
  }
  if (it->is_number_float()) {
    double d = std::trunc(it->get<double>());
    // Infinity and NaN have no int value to convert to.
    if (!std::isfinite(d)) return std::nullopt;
    if (d > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (d < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(d);
  }
  return std::nullopt;
}

}  // namespace

std::optional<InboxCounts> parseInboxCounts(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  auto gifts = readCount(body, "gifts");
  auto invites = readCount(body, "invites");
  if (!gifts || !invites) return std::nullopt;
  return InboxCounts{*gifts, *invites};
}

void InboxRefreshOrder::answer(std::uint64_t seq, const nlohmann::json& body) {
  // If request 2 is applied first, applied_ is 2 and the late answer to request 1 is dropped.
  if (seq <= applied_) return;
  auto counts = parseInboxCounts(body);
  // Leaves applied_ alone, so an unreadable answer does not block an older one still on its way.
  if (!counts) return;
  applied_ = seq;
  target_.setValue(*counts);
}

}  // namespace talvero
