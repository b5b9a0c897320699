/*
 * Builds Subscription records from the panel's JSON and answers two questions about a finished
 * record: which name to show and whether it is still waiting. parseMySubscriptions goes through
 * the list and parseSubscription fills one record, leaving the nested product and workspace to
 * their own parsers. A TypeError from one element ends the loop, so a caller gets the whole list
 * or none of it.
 */
#include "app/core/records/subscription.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

Subscription parseSubscription(const nlohmann::json& object) {
  jr::requireObject(object, "subscription");
  Subscription s;
  s.id = jr::requiredText(object, "id");
  const nlohmann::json& product = jr::requiredObject(object, "product");
  s.product = parseProduct(product);
  s.expiresAt = jr::date(object, "expiresAt");
  s.status = jr::textOr(object, "status", "");
  s.isActive = jr::flag(object, "isActive");
  s.daysRemaining = jr::integer(object, "daysRemaining", 0);
  s.preorder = jr::flag(object, "preorder");
  // The tests ask whether a number came back, not how large it is, so a returned 0 ends the
  // search. Without renewPrice, a listPrice of 900 wins over a price of 700.
  if (auto renew = jr::optionalInteger(object, "renewPrice")) {
    s.renewPrice = *renew;
  } else if (auto list = jr::optionalInteger(product, "listPrice")) {
    s.renewPrice = *list;
  } else {
    s.renewPrice = jr::integer(product, "price", 0);
  }
  // The object test comes first because parseWorkspace throws for other values, which would lose
  // the whole subscription.
  if (const auto* workspace = jr::present(object, "workspace");
      workspace != nullptr && workspace->is_object()) {
    s.workspace = parseWorkspace(*workspace);
  }
  if (auto planName = jr::optionalText(object, "planName")) {
    std::string trimmed = jr::trim(*planName);
    if (!trimmed.empty()) s.planName = std::move(trimmed);
  }
  s.planId = jr::optionalText(object, "planId");
  s.title = jr::optionalText(object, "title");
  s.orgName = jr::optionalText(object, "orgName");
  s.canRenew = !jr::isFalse(object, "canRenew");
  return s;
}

std::vector<Subscription> parseMySubscriptions(const nlohmann::json& body) {
  if (!body.is_array()) throw TypeError("subscriptions: expected a list");
  std::vector<Subscription> out;
  out.reserve(body.size());
  for (const nlohmann::json& element : body) out.push_back(parseSubscription(element));
  return out;
}

std::string subscriptionDisplayName(const Subscription& subscription) {
  if (subscription.title && !jr::isBlank(*subscription.title)) return *subscription.title;
  return subscription.product.name;
}

bool isWaiting(const Subscription& subscription) {
  return !subscription.isActive && subscription.status == "waiting";
}

}  // namespace talvero
