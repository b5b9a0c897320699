// Text helpers of the API client: case folding, white space, query escaping.
#pragma once

#include <string>

#include "app/core/api/api_client.h"

namespace talvero::api_detail {

std::string lower(std::string text);

// Leading and trailing white space, ASCII and the Unicode spaces.
std::string trimmed(const std::string& text);

// A JSON value as text: a string as it is, anything else serialised.
std::string textForm(const Json& value);

std::string escapeQueryPart(const std::string& text);

}  // namespace talvero::api_detail
