// Saving the profile (PATCH /profile) and the rules of the profile form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/api/api_client.h"
#include "app/core/async/task.h"

namespace talvero {

// PATCH /profile {"firstName", "lastName", "contactType", "contactId"}, all
// strings; the answer is ignored.
Task<void> updateProfile(ApiClient& api, std::string contactId, std::string contactType, std::string firstName,
                         std::string lastName);

// The form's validators: the error text, or nullopt when the text is fine.
std::optional<std::string> validateFirstName(std::string_view text);
std::optional<std::string> validateLastName(std::string_view text);
std::optional<std::string> validateContactId(std::string_view text);

}  // namespace talvero
