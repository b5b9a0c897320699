// The panel's support contacts: GET /support.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace talvero {

struct SupportContact {
  std::string label;
  std::string value;
  std::string kind;  // free text; see supportIconOf for the known ones
  std::optional<std::string> url;  // none when absent or empty
};

// The kind a contact's address suggests, matched in lower case, first rule
// first: "tel:" -> phone, "mailto:" -> email, then telegram, instagram,
// youtube, aparat, bale and whatsapp by name or short-link host, else "link".
std::string inferContactKind(std::string_view url);

// label: "label", else "title", else empty; url: "url", else "href", none
// when empty; value: "value", else "handle", else the url text; kind:
// "kind", else "type", else inferred from the url text. "Else" means the key
// before is absent or null; any present value counts as its text.
SupportContact parseSupportContact(const nlohmann::json& json);

// The answer's "contacts" then its "social", each in order; an absent or
// null list adds nothing. Throws TypeError for a body that is not an object,
// a list key that holds something else, or an element that is not an object.
std::vector<SupportContact> parseSupportContacts(const nlohmann::json& body);

// The icon of a kind, compared exactly.
enum class SupportIcon { telegram, instagram, youtube, aparat, whatsapp, bale, phone, email, link };
SupportIcon supportIconOf(std::string_view kind);

}  // namespace talvero
