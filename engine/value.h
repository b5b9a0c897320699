// A value carried over the engine's channels: null, bool, int32, int64,
// double, string, bytes, list or insertion-ordered map.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace talvero::engine {

// Declared ahead because the list and map types hold Values while Value holds them; std::vector
// accepts the still incomplete element type.
class Value;
using Bytes = std::vector<uint8_t>;
using ValueList = std::vector<Value>;
using ValueMap = std::vector<std::pair<Value, Value>>;

// The constructors are implicit on purpose of use: literals and nested braces turn into Values
// directly, as map() and list() need. The overload chosen fixes the held type, and the accessors
// later insist on it.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  Value(bool b) : v_(b) {}
  // A plain int is held as int32, so Value(5) answers isInt32() and not isInt64().
  Value(int i) : v_(static_cast<int32_t>(i)) {}
  Value(int64_t i) : v_(i) {}
  Value(double d) : v_(d) {}
  // Without this overload a string literal would pick the bool constructor, since pointer to bool
  // is a built-in conversion. s must not be a null pointer; a literal nullptr goes to the null
  // constructor instead.
  Value(const char* s) : v_(std::string(s)) {}
  Value(std::string s) : v_(std::move(s)) {}
  Value(std::string_view s) : v_(std::string(s)) {}
  Value(Bytes b) : v_(std::move(b)) {}
  Value(ValueList l) : v_(std::move(l)) {}
  Value(ValueMap m) : v_(std::move(m)) {}

  static Value map(std::initializer_list<std::pair<Value, Value>> entries);
  static Value list(std::initializer_list<Value> items);

  // Relies on std::monostate being the first alternative of v_.
  bool isNull() const { return v_.index() == 0; }
  bool isBool() const { return std::holds_alternative<bool>(v_); }
  bool isInt32() const { return std::holds_alternative<int32_t>(v_); }
  bool isInt64() const { return std::holds_alternative<int64_t>(v_); }
  bool isInt() const { return isInt32() || isInt64(); }
  bool isDouble() const { return std::holds_alternative<double>(v_); }
  bool isString() const { return std::holds_alternative<std::string>(v_); }
  bool isBytes() const { return std::holds_alternative<Bytes>(v_); }
  bool isList() const { return std::holds_alternative<ValueList>(v_); }
  bool isMap() const { return std::holds_alternative<ValueMap>(v_); }

  // Each throws std::logic_error when the value holds another type.
  bool asBool() const;
  int64_t asInt64() const;
  double asDouble() const;
  const std::string& asString() const;
  const Bytes& asBytes() const;
  const ValueList& asList() const;
  const ValueMap& asMap() const;
  ValueList& asList();
  ValueMap& asMap();

  // Member of a map by string key; null when absent or not a map.
  const Value* find(std::string_view key) const;

  // Compares the held type as well as the content: Value(1) differs from Value(int64_t{1}). Maps
  // compare as sequences, so the same entries in another order are unequal.
  bool operator==(const Value& other) const { return v_ == other.v_; }
  bool operator!=(const Value& other) const { return !(*this == other); }

 private:
  // The first alternative is what a default-constructed Value holds, which makes it null.
  std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, Bytes,
               ValueList, ValueMap>
      v_;
};

}  // namespace talvero::engine
