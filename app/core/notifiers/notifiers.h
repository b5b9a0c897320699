// The two global notifiers pages listen to, and the inbox refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/notifiers/value_notifier.h"

namespace talvero {

// Bumped after every money- or entitlement-moving result; only changes matter.
ValueNotifier<std::int64_t>& changeCounter();
void bumpChangeCounter();

// Bumped each time the program returns to the foreground (the window active
// again after it was inactive or iconified); pages with a resume rule listen.
ValueNotifier<std::int64_t>& resumeCounter();
void bumpResumeCounter();

struct InboxCounts {
  int gifts = 0;
  int invites = 0;
  bool operator==(const InboxCounts&) const = default;
};

// Pending gifts and organisation invitations; (0, 0) at start.
ValueNotifier<InboxCounts>& inboxCounts();

// Reads an /inbox answer: nullopt when it is not an object or a count is
// present but not a number.
std::optional<InboxCounts> parseInboxCounts(const nlohmann::json& body);

// Orders overlapping refreshes: an answer to an older request never replaces
// the counts set from a newer one.
class InboxRefreshOrder {
 public:
  explicit InboxRefreshOrder(ValueNotifier<InboxCounts>& target) : target_(target) {}
  // Starts a request; returns its sequence number.
  std::uint64_t begin() { return ++issued_; }
  // Applies the answer of request seq; failures and stale answers change nothing.
  void answer(std::uint64_t seq, const nlohmann::json& body);

 private:
  ValueNotifier<InboxCounts>& target_;
  std::uint64_t issued_ = 0;
  std::uint64_t applied_ = 0;
};

InboxRefreshOrder& inboxRefreshOrder();

}  // namespace talvero
