/*
 * Reads the user's profile from the panel's JSON and joins the name parts for display.
 */
#include "app/core/records/user_profile.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

UserProfile parseUserProfile(const nlohmann::json& object) {
  jr::requireObject(object, "profile");
  UserProfile p;
  p.firstName = jr::optionalText(object, "firstName");
  p.lastName = jr::optionalText(object, "lastName");
  p.phone = jr::optionalText(object, "phone");
  p.contactType = jr::optionalText(object, "contactType");
  p.contactId = jr::optionalText(object, "contactId");
  const auto createdAt = jr::optionalText(object, "createdAt");
  const auto parsed = createdAt ? parseIsoDateTime(*createdAt) : std::nullopt;
  p.createdAt = parsed ? *parsed : nowDateTime();
  p.profileComplete = jr::flag(object, "profileComplete");
  // Without a stats object both counters are read from this empty one, so they take their default
  // of 0 with no branch of their own.
  static const nlohmann::json kEmpty = nlohmann::json::object();
  const nlohmann::json* stats = jr::optionalObject(object, "stats");
  if (stats == nullptr) stats = &kEmpty;
  p.purchaseCount = jr::integer(*stats, "purchaseCount", 0);
  p.totalSpent = jr::integer(*stats, "totalSpent", 0);
  return p;
}

std::string userDisplayName(const UserProfile& profile) {
  std::string name;
  // The loop holds pointers to the optionals: *part asks whether the name is there, **part is its
  // text. The blank goes in only after earlier text, so a last name alone gets none in front.
  for (const auto* part : {&profile.firstName, &profile.lastName}) {
    if (!*part || (*part)->empty()) continue;
    if (!name.empty()) name += ' ';
    name += **part;
  }
  return name;
}

}  // namespace talvero
