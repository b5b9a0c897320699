// The rules of the my-subscriptions page, without widgets: which
// subscriptions are listed, their order and numbering, and what a card
// shows for its state.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/core/records/subscription.h"
#include "app/ui/theme/tone.h"

namespace talvero {

// Active, waiting for an account, or paused by an organisation.
bool isListedSubscription(const Subscription& subscription);
// Active first, then fewer days remaining first: -1, 0 or 1.
int compareSubscriptions(const Subscription& a, const Subscription& b);
// Active with 5 days or fewer remaining.
bool nearExpiry(const Subscription& subscription);

// The listed subscriptions in display order, and the numbers of those that
// share their product and plan with another (1 based, in the answer's order).
struct SubscriptionList {
  std::vector<Subscription> subscriptions;
  std::map<std::string, int> ordinals;  // subscription id -> number
};
SubscriptionList listSubscriptions(std::vector<Subscription> answer);

// The status pill at the end of a card's header row.
struct StatusPill {
  std::string text;
  Tone tone;
};
StatusPill statusPill(const Subscription& subscription);

// The credit bar's filled share: days remaining over the product's days,
// within 0..1 (1 when the product has no duration), never below 0.04.
double creditFraction(const Subscription& subscription);
// The credit bar's start label: the Jalali date of the end goes in bold
// after creditLabel when there is one.
std::string creditLabel(const Subscription& subscription);

}  // namespace talvero
