/*
 * Reads typed values out of a parsed JSON tree. Most keyed readers start from present, which folds
 * a missing key and a null into one null pointer, and then either throw a TypeError naming the key
 * or settle for a fallback. Returned Json pointers and references point into the caller's tree,
 * which has to outlive them, while text comes back as a copy. The whitespace helpers decode UTF-8
 * by hand for trim and isBlank.
 */
#include "app/core/records/json_read.h"

#include <cmath>
#include <limits>

namespace talvero::json_read {

namespace {

// Gives messages of the form "price: expected a number".
std::string keyed(std::string_view key, std::string_view problem) {
  std::string message(key);
  message += ": ";
  message += problem;
  return message;
}

const char* typeName(const Json& value) { return value.type_name(); }

bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// Length in bytes of a whitespace code point starting at `pos`, or 0.
std::size_t spaceAt(std::string_view s, std::size_t pos) {
  // Made unsigned first, since a signed char would turn bytes from 0x80 up negative and pass them
  // off as ASCII. The caller guarantees that pos is inside the text.
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) return isSpace(b0) ? 1 : 0;
  std::size_t len = 0;
  char32_t c = 0;
  // The lead byte gives the length and the top bits. For C2 A0, 0xC2 & 0x1F is 2, and (2 << 6) |
  // 0x20 is 0xA0, the no-break space.
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else {
    return 0;  // four-byte sequences hold no whitespace
  }
  // A sequence cut short by the end of the text counts as ordinary text, so trim keeps it.
  if (pos + len > s.size()) return 0;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b & 0x3F);
  }
  return isSpace(c) ? len : 0;
}

// Start of the code point that ends just before `end`.
std::size_t previousStart(std::string_view s, std::size_t end) {
  // Needs end > 0, or the subtraction wraps. The loop steps back over at most three continuation
  // bytes, the most a UTF-8 code point has.
  std::size_t pos = end - 1;
  while (pos > 0 && end - pos < 4 && (static_cast<unsigned char>(s[pos]) & 0xC0) == 0x80) --pos;
  return pos;
}

}  // namespace

// Hands back the same reference, so that a check can be wrapped around an argument, as list does
// for each element.
const Json& requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) {
    throw TypeError(keyed(what, std::string("expected an object, got ") + typeName(value)));
  }
  return value;
}

// On a value that is not an object, find gives end(), so every key reads as absent instead of
// throwing.
const Json* present(const Json& object, std::string_view key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Strings bypass dump, which would add quotes and escapes. The number 7 becomes "7", and a null
// would become "null", so callers filter nulls out first.
std::string textOf(const Json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>();
  return value.dump();
}

std::string requiredText(const Json& object, std::string_view key) {
  // Does not need present: a null fails the string test, so missing, null and wrong type share one
  // error.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) throw TypeError(keyed(key, "expected a string"));
  return it->get_ref<const std::string&>();
}

std::optional<std::string> optionalText(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) throw TypeError(keyed(key, "expected a string or null"));
  return value->get_ref<const std::string&>();
}

std::string stringOr(const Json& object, std::string_view key, std::string_view fallback) {
  auto text = optionalText(object, key);
  return text ? std::move(*text) : std::string(fallback);
}

// More lenient than stringOr: a number 5 is returned as "5" here, where stringOr throws.
std::string textOr(const Json& object, std::string_view key, std::string_view fallback) {
  const Json* value = present(object, key);
  return value == nullptr ? std::string(fallback) : textOf(*value);
}

bool flag(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return false;
  if (!value->is_boolean()) throw TypeError(keyed(key, "expected a boolean"));
  return value->get<bool>();
}

bool isTrue(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Not the negation of isTrue: for an absent key or a string both return false.
bool isFalse(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  return value != nullptr && value->is_boolean() && !value->get<bool>();
}

std::optional<std::string> firstText(const Json& object, std::string_view key, std::string_view otherKey) {
  // Presence decides, not content: an empty string under the first key still wins over the second.
  if (const Json* value = present(object, key)) return textOf(*value);
  if (const Json* value = present(object, otherKey)) return textOf(*value);
  return std::nullopt;
}

// The library stores numbers in three ways, and each needs its own range check before it fits a
// signed 64-bit result.
std::int64_t toInteger(const Json& value, std::string_view what) {
  switch (value.type()) {
    case Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
      const auto u = value.get<std::uint64_t>();
      // Anything above 9223372036854775807 would turn negative in the cast below.
      if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw TypeError(keyed(what, "integer out of range"));
      }
      return static_cast<std::int64_t>(u);
    }
    case Json::value_t::number_float: {
      // Truncation gives 12 for 12.9 and -12 for -12.9. The upper bound below excludes 2^63
      // itself, because a double cannot hold 2^63 - 1 exactly.
      const double t = std::trunc(value.get<double>());
      // [-2^63, 2^63) is exactly the range that converts without overflow.
      if (!std::isfinite(t) || t < -9223372036854775808.0 || t >= 9223372036854775808.0) {
        throw TypeError(keyed(what, "integer out of range"));
      }
      return static_cast<std::int64_t>(t);
    }
    // Numeric strings land here too: "5" is refused, not converted.
    default:
      throw TypeError(keyed(what, std::string("expected a number, got ") + typeName(value)));
  }
}

std::optional<std::int64_t> optionalInteger(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  return toInteger(*value, key);
}

std::int64_t integer(const Json& object, std::string_view key, std::int64_t fallback) {
  // The fallback covers only an absent value; a wrong type or an overflow still throws.
  return optionalInteger(object, key).value_or(fallback);
}

std::optional<double> optionalNumber(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_number()) throw TypeError(keyed(key, "expected a number"));
  // Integers beyond 2^53 may lose their low digits as a double.
  return value->get<double>();
}

std::optional<DateTime> date(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return std::nullopt;
  // Text that does not parse gives nullopt, not a TypeError. Numbers go through textOf as well, so
  // 20240315 reads as the compact date 15 March 2024.
  return parseIsoDateTime(textOf(*value));
}

const Json* optionalObject(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value == nullptr) return nullptr;
  return &requireObject(*value, key);
}

const Json* objectOrNone(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  return value != nullptr && value->is_object() ? value : nullptr;
}

const Json& requiredObject(const Json& object, std::string_view key) {
  // A wrong type already throws inside optionalObject; the test below handles only absence.
  const Json* value = optionalObject(object, key);
  if (value == nullptr) throw TypeError(keyed(key, "expected an object"));
  return *value;
}

// Checks the array itself but not its elements, which is left to callers such as records and
// texts.
const Json* optionalList(const Json& object, std::string_view key) {
  const Json* value = present(object, key);
  if (value != nullptr && !value->is_array()) throw TypeError(keyed(key, "expected a list"));
  return value;
}

std::vector<std::string> texts(const Json& object, std::string_view key) {
  std::vector<std::string> out;
  const Json* value = optionalList(object, key);
  if (value == nullptr) return out;
  out.reserve(value->size());
  // Null is tested first because textOf would give the word "null". An empty entry keeps later
  // elements at their positions.
  for (const Json& element : *value) out.push_back(element.is_null() ? std::string() : textOf(element));
  return out;
}

std::string trim(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end) {
    const std::size_t len = spaceAt(text, begin);
    if (len == 0) break;
    begin += len;
  }
  while (end > begin) {
    const std::size_t start = previousStart(text, end);
    // Stops unless the whitespace fills exactly the bytes up to end. A space followed by a stray
    // 0x80 byte measures 1 against 2, so both stay. The first test keeps malformed bytes from
    // pulling end below begin.
    if (start < begin || spaceAt(text, start) != end - start) break;
    end = start;
  }
  return std::string(text.substr(begin, end - begin));
}

bool isBlank(std::string_view text) { return trim(text).empty(); }

}  // namespace talvero::json_read
