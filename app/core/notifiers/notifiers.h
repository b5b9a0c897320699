// The notifiers pages listen to (one set per run, composed with the run's
// other objects), and the inbox refresh.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json.hpp>

#include "app/core/notifiers/value_notifier.h"

namespace talvero {

struct InboxCounts {
  int gifts = 0;
  int invites = 0;
  bool operator==(const InboxCounts&) const = default;
};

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

// The run's notifiers; the composition creates one and hands it down by
// reference.
class AppNotifiers {
 public:
  AppNotifiers() = default;
  AppNotifiers(const AppNotifiers&) = delete;
  AppNotifiers& operator=(const AppNotifiers&) = delete;

  // Bumped after every money- or entitlement-moving result; only changes matter.
  ValueNotifier<std::int64_t>& changeCounter() { return changeCounter_; }
  void bumpChangeCounter() { changeCounter_.setValue(changeCounter_.value() + 1); }

  // Bumped each time the program returns to the foreground (the window active
  // again after it was inactive or iconified); pages with a resume rule listen.
  ValueNotifier<std::int64_t>& resumeCounter() { return resumeCounter_; }
  void bumpResumeCounter() { resumeCounter_.setValue(resumeCounter_.value() + 1); }

  // Pending gifts and organisation invitations; (0, 0) at start.
  ValueNotifier<InboxCounts>& inboxCounts() { return inboxCounts_; }
  // The order of the refreshes of inboxCounts.
  InboxRefreshOrder& inboxRefreshOrder() { return inboxRefreshOrder_; }

 private:
  ValueNotifier<std::int64_t> changeCounter_{0};
  ValueNotifier<std::int64_t> resumeCounter_{0};
  ValueNotifier<InboxCounts> inboxCounts_;
  InboxRefreshOrder inboxRefreshOrder_{inboxCounts_};
};

}  // namespace talvero
