#pragma once
// The reading rules the record parsers share. Each reader takes the object
// and the key; "absent" means the key is missing or its value is null.
// A value the rule does not accept throws TypeError.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"
#include "app/core/records/type_error.h"

namespace talvero::json_read {

using Json = nlohmann::json;

// Throws TypeError unless `value` is a JSON object. `what` names it in the message.
const Json& requireObject(const Json& value, std::string_view what);

// The value under `key`, or nullptr when it is missing or null.
const Json* present(const Json& object, std::string_view key);

// A JSON value as text: a string as it is, a number in decimal form,
// true/false, anything else as its JSON text.
std::string textOf(const Json& value);

// required text: a JSON string, else TypeError.
std::string requiredText(const Json& object, std::string_view key);
// optional text: a JSON string or absent, else TypeError.
std::optional<std::string> optionalText(const Json& object, std::string_view key);
// a JSON string, or `fallback` when absent; any other type is a TypeError.
std::string stringOr(const Json& object, std::string_view key, std::string_view fallback);
// text or default: any present value as its text, else `fallback`.
std::string textOr(const Json& object, std::string_view key, std::string_view fallback);
// flag: a JSON boolean; absent gives false; any other type is a TypeError.
bool flag(const Json& object, std::string_view key);
// loose flags: true only for JSON true (isTrue) or false only for JSON false
// (isFalse); absent and any other type give false.
bool isTrue(const Json& object, std::string_view key);
bool isFalse(const Json& object, std::string_view key);
// the text of the first present of two keys, as textOf; nullopt when both are absent.
std::optional<std::string> firstText(const Json& object, std::string_view key, std::string_view otherKey);

// A JSON number as a 64-bit integer, fractions truncated toward zero.
// Throws TypeError for other types and for values outside the 64-bit range.
std::int64_t toInteger(const Json& value, std::string_view what);
// integer: absent gives nullopt.
std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key);
// integer: absent gives `fallback`.
std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback);

// number: a JSON number of any kind, or absent (nullopt); any other type is a TypeError.
std::optional<double> optionalNumber(const Json& object, std::string_view key);

// date: any present value as text, parsed as ISO 8601; absent when it does not parse.
std::optional<DateTime> date(const Json& object, std::string_view key);

// object: a JSON object or absent (nullptr); any other type is a TypeError.
const Json* optionalObject(const Json& object, std::string_view key);
// object, loose: the object under `key`, or nullptr when absent or of another type.
const Json* objectOrNone(const Json& object, std::string_view key);
// object, required: TypeError when absent or not an object.
const Json& requiredObject(const Json& object, std::string_view key);

// list: a JSON array of JSON objects, each handed to `parse` in order;
// absent gives an empty list. Another type, or an element that is not an
// object, is a TypeError.
template <typename Parse>
auto list(const Json& object, std::string_view key, Parse&& parse)
    -> std::vector<decltype(parse(object))> {
  std::vector<decltype(parse(object))> out;
  const Json* value = present(object, key);
  if (value == nullptr) return out;
  if (!value->is_array()) throw TypeError(std::string(key) + ": expected a list");
  out.reserve(value->size());
  for (const Json& element : *value) out.push_back(parse(requireObject(element, key)));
  return out;
}

// list, loose: a JSON array or absent (nullptr); any other type is a TypeError.
const Json* optionalList(const Json& object, std::string_view key);
// texts: a JSON array, each element as textOf (null as empty text); absent
// gives an empty list, any other type is a TypeError.
std::vector<std::string> texts(const Json& object, std::string_view key);

// records: like list, but elements that are not objects are skipped.
template <typename Parse>
auto records(const Json& object, std::string_view key, Parse&& parse)
    -> std::vector<decltype(parse(object))> {
  std::vector<decltype(parse(object))> out;
  const Json* value = optionalList(object, key);
  if (value == nullptr) return out;
  for (const Json& element : *value) {
    if (element.is_object()) out.push_back(parse(element));
  }
  return out;
}

// Text helpers (whitespace as in Unicode's White_Space plus U+FEFF).
std::string trim(std::string_view text);
bool isBlank(std::string_view text);

}  // namespace talvero::json_read
