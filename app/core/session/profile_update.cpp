/*
 * Sends the edited profile to the server and checks the form's required fields, with the three
 * validators sharing one blank-text rule.
 */
#include "app/core/session/profile_update.h"

#include "app/core/records/json_read.h"
#include "app/core/session/session_texts.h"

namespace talvero {

// All four values are strings, so the compiler cannot catch swapped arguments: the contact's id
// and type come before the names, unlike the order in the body.
Task<void> updateProfile(ApiClient& api, std::string contactId, std::string contactType, std::string firstName,
                         std::string lastName) {
  JsonBody body = JsonBody::object();
  body["firstName"] = std::move(firstName);
  body["lastName"] = std::move(lastName);
  body["contactType"] = std::move(contactType);
  body["contactId"] = std::move(contactId);
  co_await api.apiPatch(std::move(body));
}

namespace {
// Nullopt means accepted. The message is copied into the result, so callers own the text they
// show.
std::optional<std::string> requireText(std::string_view text, const char* message) {
  if (json_read::isBlank(text)) return std::string(message);
  return std::nullopt;
}
}  // namespace

std::optional<std::string> validateFirstName(std::string_view text) { return requireText(text, session_texts::kFirstNameMissing); }
std::optional<std::string> validateLastName(std::string_view text) {
  return requireText(text, session_texts::kLastNameMissing);
}
std::optional<std::string> validateContactId(std::string_view text) { return requireText(text, session_texts::kContactIdMissing); }

}  // namespace talvero
