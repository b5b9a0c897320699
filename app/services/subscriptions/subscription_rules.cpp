/*
 * Turns the answer's subscriptions into the list the page shows and derives what one card says
 * about its state. listSubscriptions filters first, then numbers duplicates, then sorts, and the
 * later steps rely on that order. The other functions depend only on the subscription passed in
 * and keep no state.
 */
#include "app/services/subscriptions/subscription_rules.h"

#include <algorithm>

#include "app/core/format/persian_format.h"
#include "app/services/subscriptions/my_subscriptions_texts.h"

namespace talvero {

namespace t = my_subscriptions_text;

namespace {

constexpr std::int64_t kNearExpiryDays = 5;
constexpr double kMinCreditFraction = 0.04;

}  // namespace

bool isListedSubscription(const Subscription& subscription) {
  return subscription.isActive || isWaiting(subscription) || subscription.status == "paused";
}

// Equal days return 0, so the stable sort keeps the answer's order for them.
int compareSubscriptions(const Subscription& a, const Subscription& b) {
  if (a.isActive != b.isActive) return a.isActive ? -1 : 1;
  if (a.daysRemaining == b.daysRemaining) return 0;
  return a.daysRemaining < b.daysRemaining ? -1 : 1;
}

bool nearExpiry(const Subscription& subscription) {
  return subscription.isActive && subscription.daysRemaining <= kNearExpiryDays;
}

SubscriptionList listSubscriptions(std::vector<Subscription> answer) {
  SubscriptionList out;
  for (auto& s : answer) {
    if (isListedSubscription(s)) out.subscriptions.push_back(std::move(s));
  }
  // Numbered in the answer's order, before the sort.
  std::map<std::string, std::vector<const Subscription*>> groups;
  // The groups point into out.subscriptions, so it must not grow or be reordered until the
  // ordinals are written.
  for (const auto& s : out.subscriptions) {
    groups[s.product.id + "|" + s.planName.value_or("")].push_back(&s);
  }
  for (const auto& [key, members] : groups) {
    if (members.size() < 2) continue;
    for (std::size_t i = 0; i < members.size(); ++i) out.ordinals[members[i]->id] = static_cast<int>(i) + 1;
  }
  std::stable_sort(out.subscriptions.begin(), out.subscriptions.end(),
                   [](const Subscription& a, const Subscription& b) { return compareSubscriptions(a, b) < 0; });
  return out;
}

StatusPill statusPill(const Subscription& subscription) {
  // Tested first: a paused subscription with 2 days left shows as paused, not as days left.
  if (subscription.status == "paused") return {t::kPaused, Tone::warning};
  if (isWaiting(subscription)) {
    return subscription.preorder ? StatusPill{t::kAwaitingDelivery, Tone::info} : StatusPill{t::kQueued, Tone::warning};
  }
  if (nearExpiry(subscription)) return {formatDays(subscription.daysRemaining) + t::kDaysLeftSuffix, Tone::warning};
  return {t::kActive, Tone::success};
}

double creditFraction(const Subscription& subscription) {
  const std::int64_t total = subscription.product.durationDays;
  double fraction = total <= 0 ? 1.0 : static_cast<double>(subscription.daysRemaining) / static_cast<double>(total);
  fraction = std::clamp(fraction, 0.0, 1.0);
  // 45 of 90 days give 0.5; 1 of 90 gives about 0.011 and is raised to 0.04.
  return std::max(fraction, kMinCreditFraction);
}

std::string creditLabel(const Subscription& subscription) {
  // An end date wins over an organisation when both are set.
  if (subscription.expiresAt) return t::kCreditUntil;
  if (subscription.orgName) return t::kOrganisationAccess;
  return t::kCreditLeft;
}

}  // namespace talvero
