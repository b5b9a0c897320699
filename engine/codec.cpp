/*
 * Turns values into a compact byte form and back, and builds method calls and replies out of such
 * values. A value is a tag byte followed by its payload, with lists and maps written by recursion.
 * put and its helpers append to one growing buffer, while Reader walks a span with a single
 * position and checks the bytes left before it advances. The decode functions accept a message
 * only when the reader stops exactly at its last byte.
 */
#include "engine/codec.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace talvero::engine {

namespace {

// Value tags.
enum Tag : uint8_t {
  // The first three tags are the whole value; the others are followed by a payload.
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt32 = 3,
  kInt64 = 4,
  kDouble = 5,
  kString = 6,
  kBytes = 7,
  kList = 8,
  kMap = 9,
};

// Envelope tags of replies.
constexpr uint8_t kSuccess = 0;
// Followed by code, message and details, where kSuccess is followed by a single value.
constexpr uint8_t kError = 1;

// Writes the low 7 bits first and sets the high bit while more groups follow: 300 becomes 0xAC
// 0x02. Zero still takes one byte.
void putSize(Bytes& out, uint64_t n) {
  while (n >= 0x80) {
    out.push_back(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  out.push_back(static_cast<uint8_t>(n));
}

template <typename T>
void putFixed(Bytes& out, T v) {
  uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  // Little endian on the wire.
  if constexpr (std::endian::native == std::endian::big) {
    for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
  }
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Both integer widths are read through asInt64, so the tag alone tells the decoder how many bytes
// follow. The last branch takes whatever no test matched as a map, so a new kind of Value needs
// its own branch before it.
void put(Bytes& out, const Value& v) {
  if (v.isNull()) {
    out.push_back(kNull);
  } else if (v.isBool()) {
    out.push_back(v.asBool() ? kTrue : kFalse);
  } else if (v.isInt32()) {
    out.push_back(kInt32);
    putFixed<int32_t>(out, static_cast<int32_t>(v.asInt64()));
  } else if (v.isInt64()) {
    out.push_back(kInt64);
    putFixed<int64_t>(out, v.asInt64());
  } else if (v.isDouble()) {
    out.push_back(kDouble);
    putFixed<double>(out, v.asDouble());
  } else if (v.isString()) {
    out.push_back(kString);
    putSize(out, v.asString().size());
    out.insert(out.end(), v.asString().begin(), v.asString().end());
  } else if (v.isBytes()) {
    out.push_back(kBytes);
    putSize(out, v.asBytes().size());
    out.insert(out.end(), v.asBytes().begin(), v.asBytes().end());
  } else if (v.isList()) {
    out.push_back(kList);
    putSize(out, v.asList().size());
    for (const auto& item : v.asList()) put(out, item);
  } else {
    out.push_back(kMap);
    putSize(out, v.asMap().size());
    for (const auto& [k, item] : v.asMap()) {
      put(out, k);
      put(out, item);
    }
  }
}

// Views the input without copying it, so the bytes must outlive the reader. A failed read may
// leave the position partly advanced; callers give up at the first false.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }
  // Cannot wrap below zero, because pos_ moves only after a check against this count.
  size_t remaining() const { return in_.size() - pos_; }

  bool byte(uint8_t& b) {
    if (remaining() < 1) return false;
    b = in_[pos_++];
    return true;
  }

  // A length: at most 5 groups of 7 bits, at most 2^32 - 1.
  bool size(uint64_t& n) {
    n = 0;
    for (int shift = 0; shift < 35; shift += 7) {
      uint8_t b;
      if (!byte(b)) return false;
      n |= static_cast<uint64_t>(b & 0x7f) << shift;
      // Five groups can carry 35 bits, so the finished number is checked too: FF FF FF FF 0F gives
      // 2^32 - 1 and passes, FF FF FF FF 10 is refused.
      if (!(b & 0x80)) return n <= 0xffffffffu;
    }
    return false;
  }

  template <typename T>
  bool fixed(T& v) {
    if (remaining() < sizeof(T)) return false;
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, in_.data() + pos_, sizeof(T));
    if constexpr (std::endian::native == std::endian::big) {
      for (size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(raw[i], raw[sizeof(T) - 1 - i]);
    }
    std::memcpy(&v, raw, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  // The pointer leads into the input itself; value() copies the bytes out before returning.
  bool raw(uint64_t n, const uint8_t*& p) {
    if (n > remaining()) return false;
    p = in_.data() + pos_;
    pos_ += n;
    return true;
  }

  bool value(Value& out, int depth) {
    uint8_t tag;
    if (!byte(tag)) return false;
    switch (tag) {
      case kNull: out = Value(); return true;
      case kFalse: out = Value(false); return true;
      case kTrue: out = Value(true); return true;
      case kInt32: {
        int32_t v;
        if (!fixed(v)) return false;
        out = Value(v);
        return true;
      }
      case kInt64: {
        int64_t v;
        if (!fixed(v)) return false;
        out = Value(v);
        return true;
      }
      case kDouble: {
        double v;
        if (!fixed(v)) return false;
        out = Value(v);
        return true;
      }
      case kString:
      case kBytes: {
        uint64_t n;
        const uint8_t* p;
        if (!size(n) || !raw(n, p)) return false;
        if (tag == kString) {
          out = Value(std::string(reinterpret_cast<const char*>(p), n));
        } else {
          out = Value(Bytes(p, p + n));
        }
        return true;
      }
      case kList:
      case kMap: {
        // Bounds the recursion, and so the stack, whatever the input nests. The outermost value
        // has depth 0, so containers at depths 0 to 63 are read and one at depth 64 is refused,
        // while a plain value there still passes.
        if (depth >= kMaxValueDepth) return false;
        uint64_t n;
        if (!size(n)) return false;
        // Every item takes at least one byte: a larger count cannot be real.
        const uint64_t perItem = tag == kMap ? 2 : 1;
        // Dividing avoids the overflow a multiplication could have: with 5 bytes left a map may
        // claim 2 entries but not 3.
        if (n > remaining() / perItem) return false;
        if (tag == kList) {
          ValueList items;
          // The count is still only a claim, and an item in memory can be larger than its single
          // byte on the wire. Capping the reservation keeps a false count from costing much;
          // longer lists grow as items arrive.
          items.reserve(std::min<uint64_t>(n, 1024));
          for (uint64_t i = 0; i < n; ++i) {
            Value item;
            if (!value(item, depth + 1)) return false;
            items.push_back(std::move(item));
          }
          out = Value(std::move(items));
        } else {
          ValueMap entries;
          entries.reserve(std::min<uint64_t>(n, 1024));
          for (uint64_t i = 0; i < n; ++i) {
            Value k, v;
            if (!value(k, depth + 1) || !value(v, depth + 1)) return false;
            // Entries keep their wire order, a key may be of any kind, and repeated keys are not
            // merged.
            entries.emplace_back(std::move(k), std::move(v));
          }
          out = Value(std::move(entries));
        }
        return true;
      }
      default:
        return false;
    }
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
};

}  // namespace

Bytes encodeValue(const Value& value) {
  Bytes out;
  put(out, value);
  return out;
}

std::optional<Value> decodeValue(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  Value v;
  if (!r.value(v, 0) || !r.atEnd()) return std::nullopt;
  return v;
}

// The name and the arguments follow each other with no envelope byte; decodeMethodCall expects
// exactly these two values.
Bytes encodeMethodCall(const MethodCall& call) {
  Bytes out;
  put(out, Value(call.method));
  put(out, call.arguments);
  return out;
}

std::optional<MethodCall> decodeMethodCall(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  Value method, arguments;
  if (!r.value(method, 0) || !method.isString() || !r.value(arguments, 0) || !r.atEnd()) {
    return std::nullopt;
  }
  return MethodCall{method.asString(), std::move(arguments)};
}

Bytes encodeSuccess(const Value& value) {
  Bytes out{kSuccess};
  put(out, value);
  return out;
}

Bytes encodeError(std::string code, std::string message, Value details) {
  Bytes out{kError};
  put(out, Value(std::move(code)));
  put(out, Value(std::move(message)));
  put(out, details);
  return out;
}

MethodResponse decodeResponse(const std::optional<Bytes>& reply) {
  MethodResponse response;
  if (!reply || reply->empty()) {
    response.kind = MethodResponse::Kind::notImplemented;
    return response;
  }
  Reader r(*reply);
  uint8_t envelope = 0;
  // Cannot fail, since the empty reply was handled above.
  r.byte(envelope);
  if (envelope == kSuccess) {
    Value v;
    if (r.value(v, 0) && r.atEnd()) {
      response.kind = MethodResponse::Kind::success;
      response.value = std::move(v);
      return response;
    }
  } else if (envelope == kError) {
    Value code, message, details;
    if (r.value(code, 0) && code.isString() && r.value(message, 0) && message.isString() &&
        r.value(details, 0) && r.atEnd()) {
      response.kind = MethodResponse::Kind::error;
      response.errorCode = code.asString();
      response.errorMessage = message.asString();
      response.errorDetails = std::move(details);
      return response;
    }
  }
  // Reached on an unknown envelope byte, a bad body or trailing bytes. The parts are decoded into
  // locals first, so nothing half read ends up in the response.
  response.kind = MethodResponse::Kind::error;
  response.errorCode = "malformed";
  response.errorMessage = "The reply could not be decoded";
  return response;
}

}  // namespace talvero::engine
