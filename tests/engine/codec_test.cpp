/*
 * Pins down the binary form of values and method messages, using encode and decode pairs for what
 * must survive and hand-written bytes for what must be refused. Decoding has to keep the exact
 * type, consume the whole input and report bad data through its result. The tests share no state
 * and can run in any order.
 */
#include "engine/codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace talvero::engine {
namespace {

TEST(Codec, EveryValueTypeSurvivesTheRoundTrip) {
  // Holds neighbours that are easy to confuse, such as 4 and "4", or empty string, bytes, list and
  // map. The explicit length 3 keeps the NUL inside the string. NaN is left to the next test
  // because it never equals itself.
  const Value cases[] = {
      Value(),
      Value(true),
      Value(false),
      Value(0),
      Value(std::numeric_limits<int32_t>::min()),
      Value(int64_t{1} << 40),
      Value(int64_t{4}),
      Value(-2.5),
      Value(std::numeric_limits<double>::infinity()),
      Value(""),
      Value("4"),
      Value("پنل اشتراکی تالورو"),
      Value(std::string("a\0b", 3)),
      Value(Bytes{}),
      Value(Bytes{0, 1, 0xff}),
      Value::list({}),
      Value::list({1, "x", Value(), Value::list({2.0})}),
      Value::map({}),
      Value::map({{"key", "k"}, {"iv", Bytes{1, 2}}, {3, Value::map({{"n", int64_t{-7}}})}}),
  };
  for (const Value& v : cases) {
    auto decoded = decodeValue(encodeValue(v));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, v);
  }
}

TEST(Codec, TypesAreKept) {
  auto four = decodeValue(encodeValue(Value(4)));
  ASSERT_TRUE(four);
  EXPECT_TRUE(four->isInt32());
  // The value would fit in 32 bits, yet it must come back as the 64-bit type it was encoded from.
  auto wide = decodeValue(encodeValue(Value(int64_t{4})));
  ASSERT_TRUE(wide);
  EXPECT_TRUE(wide->isInt64());
  auto text = decodeValue(encodeValue(Value("4")));
  ASSERT_TRUE(text);
  EXPECT_TRUE(text->isString());
  EXPECT_NE(*text, Value(4));
  auto nan = decodeValue(encodeValue(Value(std::nan(""))));
  ASSERT_TRUE(nan && nan->isDouble());
  EXPECT_TRUE(std::isnan(nan->asDouble()));
  // Map order is the insertion order.
  auto map = decodeValue(encodeValue(Value::map({{"b", 1}, {"a", 2}})));
  ASSERT_TRUE(map);
  EXPECT_EQ(map->asMap()[0].first, Value("b"));
  EXPECT_EQ(*map->find("a"), Value(2));
}

TEST(Codec, MalformedMessagesAreRejected) {
  Bytes deep;
  // Each {8, 1} opens a list of one item, and <= makes one more level than the limit. With a limit
  // of 2 the bytes would be 8 1 8 1 8 1 0, well formed except for the depth.
  for (int i = 0; i <= kMaxValueDepth; ++i) deep.insert(deep.end(), {8, 1});
  deep.push_back(0);
  // Lengths carry seven bits per byte, with the high bit announcing another. Four 0xff and 0x7f
  // make 35 bits, too wide; ending in 0x0f gives 4294967295, which fits 32 bits, so that list must
  // fail for lack of items.
  const struct {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"unknown tag", {42}},
      {"int32 cut short", {3, 1, 2, 3}},
      {"int64 cut short", {4, 1, 2, 3, 4, 5, 6, 7}},
      {"double cut short", {5, 0}},
      {"string longer than the message", {6, 5, 'a', 'b'}},
      {"length without end", {6, 0x80}},
      {"length over 32 bits", {6, 0xff, 0xff, 0xff, 0xff, 0x7f}},
      {"absurd list count", {8, 0xff, 0xff, 0xff, 0xff, 0x0f}},
      {"list missing an item", {8, 2, 0}},
      {"map missing a value", {9, 1, 6, 1, 'k'}},
      {"trailing bytes", {0, 0}},
      {"too deep", deep},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(decodeValue(c.bytes).has_value()) << c.what;
  }
}

TEST(Codec, EveryTruncationOfAValidMessageIsRejected) {
  Bytes full = encodeValue(Value::map({{"list", Value::list({1, int64_t{2}, 3.0, "four"})},
                                       {"bytes", Bytes{9, 8, 7}}}));
  // Stops one byte short of the full message, which is valid, and starts with the empty prefix.
  for (size_t n = 0; n < full.size(); ++n) {
    EXPECT_FALSE(decodeValue(std::span(full.data(), n)).has_value()) << n;
    EXPECT_FALSE(decodeMethodCall(std::span(full.data(), n)).has_value()) << n;
  }
}

TEST(Codec, MethodEnvelopes) {
  auto call = decodeMethodCall(encodeMethodCall({"resize", Value(4)}));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method, "resize");
  EXPECT_EQ(call->arguments, Value(4));
  EXPECT_FALSE(decodeMethodCall(encodeValue(Value(4))).has_value());  // no method name
  // Two complete values follow each other here, so just the type of the first one is wrong.
  Bytes nameNotString = encodeValue(Value(1));
  nameNotString.push_back(0);
  EXPECT_FALSE(decodeMethodCall(nameNotString).has_value());

  auto ok = decodeResponse(encodeSuccess(Value("x")));
  EXPECT_EQ(ok.kind, MethodResponse::Kind::success);
  EXPECT_EQ(ok.value, Value("x"));

  auto err = decodeResponse(encodeError("E", "went wrong", Value(3)));
  EXPECT_EQ(err.kind, MethodResponse::Kind::error);
  EXPECT_EQ(err.errorCode, "E");
  EXPECT_EQ(err.errorMessage, "went wrong");
  EXPECT_EQ(err.errorDetails, Value(3));

  // No reply and an empty reply both mean not implemented, which is kept apart from an error.
  EXPECT_EQ(decodeResponse(std::nullopt).kind, MethodResponse::Kind::notImplemented);
  EXPECT_EQ(decodeResponse(Bytes{}).kind, MethodResponse::Kind::notImplemented);
  // In turn: an unknown leading byte, a missing value, a byte too many, and an error that stops
  // after its code. Each yields an error response with the code "malformed" instead of an
  // exception.
  for (const Bytes& bad : {Bytes{7}, Bytes{0}, Bytes{0, 0, 0}, Bytes{1, 6, 1, 'E'}}) {
    auto r = decodeResponse(bad);
    EXPECT_EQ(r.kind, MethodResponse::Kind::error);
    EXPECT_EQ(r.errorCode, "malformed");
  }
}

TEST(Value, WrongTypeAccessThrows) {
  // Accessors do not convert, so a string of digits is no integer. find() is gentler: it returns
  // null on a value that is not a map, and for the key "1" when the map holds the integer 1.
  EXPECT_THROW(Value("4").asInt64(), std::logic_error);
  EXPECT_THROW(Value(4).asString(), std::logic_error);
  EXPECT_EQ(Value(4).find("x"), nullptr);
  EXPECT_EQ(Value::map({{1, 2}}).find("1"), nullptr);
}

}  // namespace
}  // namespace talvero::engine
