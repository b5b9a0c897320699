/*
 * Implements the checked access to Value's variant. Each as…() tests the held type first and ends
 * in wrongType() on a mismatch, so std::get never meets the wrong alternative. find() is the
 * lenient way in: it answers null where the accessors throw.
 */
#include "engine/value.h"

#include <stdexcept>

namespace talvero::engine {

namespace {
[[noreturn]] void wrongType(const char* wanted) {
  throw std::logic_error(std::string("Value does not hold ") + wanted);
}
}  // namespace

Value Value::map(std::initializer_list<std::pair<Value, Value>> entries) {
  return Value(ValueMap(entries));
}

Value Value::list(std::initializer_list<Value> items) { return Value(ValueList(items)); }

bool Value::asBool() const {
  if (!isBool()) wrongType("bool");
  return std::get<bool>(v_);
}

// Widens an int32, so callers need not care which width was sent. Doubles are not converted:
// Value(7) gives 7, Value(7.0) throws.
int64_t Value::asInt64() const {
  if (isInt32()) return std::get<int32_t>(v_);
  if (isInt64()) return std::get<int64_t>(v_);
  wrongType("int");
}

double Value::asDouble() const {
  if (!isDouble()) wrongType("double");
  return std::get<double>(v_);
}

const std::string& Value::asString() const {
  if (!isString()) wrongType("string");
  return std::get<std::string>(v_);
}

const Bytes& Value::asBytes() const {
  if (!isBytes()) wrongType("bytes");
  return std::get<Bytes>(v_);
}

const ValueList& Value::asList() const {
  if (!isList()) wrongType("list");
  return std::get<ValueList>(v_);
}

const ValueMap& Value::asMap() const {
  if (!isMap()) wrongType("map");
  return std::get<ValueMap>(v_);
}

ValueList& Value::asList() {
  if (!isList()) wrongType("list");
  return std::get<ValueList>(v_);
}

ValueMap& Value::asMap() {
  if (!isMap()) wrongType("map");
  return std::get<ValueMap>(v_);
}

// Linear search in insertion order that skips non-string keys. Duplicates are kept by the map, and
// the first wins: {"a": 1, "a": 2} yields 1. The pointer refers into this value's own storage, so
// changing the map can invalidate it.
const Value* Value::find(std::string_view key) const {
  if (!isMap()) return nullptr;
  for (const auto& [k, v] : std::get<ValueMap>(v_)) {
    if (k.isString() && k.asString() == key) return &v;
  }
  return nullptr;
}

}  // namespace talvero::engine
