// The shared reading rules, one table per rule, and the ISO 8601 reader.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>

#include "app/core/records/json_read.h"
#include "tests/app/core/records/tehran_time.h"

namespace talvero {
namespace {

namespace jr = json_read;
using Json = nlohmann::json;
using testing_support::local;
using testing_support::utc;

// Registering from a namespace-scope initializer puts the environment in place before the tests
// run; GoogleTest takes ownership of it, so nothing here deletes it. The expected values for dates
// without a zone depend on it.
const auto* const kTehran = ::testing::AddGlobalTestEnvironment(new testing_support::TehranTime);

// The value under "k" in the document `{"k": <value>}`; "<missing>" leaves the key out.
Json holder(const std::string& value) {
  // The marker is not valid JSON, so it has to be caught before parsing. Other values are pasted
  // in as they are, which is why text values in the tables carry their own quotes.
  if (value == "<missing>") return Json::object();
  return Json::parse("{\"k\":" + value + "}");
}

// Three results are possible: a value as text, an absent value (no text, no failure) and a
// failure. Keeping absent apart from failing lets a table show whether a rule tolerates a missing
// key or rejects it.
struct Outcome {
  std::optional<std::string> text;   // the expected value as text
  bool fails = false;
};
const Outcome kFails{std::nullopt, true};
const Outcome kAbsent{std::nullopt, false};
Outcome is(std::string text) { return {std::move(text), false}; }

// Runs one rule over its rows. The read callback gets the whole holder object, not the bare value,
// so that a missing key can be tested too, and returns an optional string so that rules of
// different types share one comparison.
template <typename Read>
void checkTable(const char* rule, const std::vector<std::pair<std::string, Outcome>>& table,
                Read read) {
  for (const auto& [value, expected] : table) {
    SCOPED_TRACE(std::string(rule) + " of " + value);
    const Json object = holder(value);
    if (expected.fails) {
      EXPECT_THROW(read(object), TypeError);
      continue;
    }
    // Declared outside the assertion because the macro runs its statement in a scope of its own.
    std::optional<std::string> got;
    // An unexpected exception ends the whole table here, so later rows are not checked in that
    // run.
    ASSERT_NO_THROW(got = read(object));
    EXPECT_EQ(got, expected.text);
  }
}

template <typename T>
std::optional<std::string> asText(const std::optional<T>& v) {
  if (!v) return std::nullopt;
  // The branch must be chosen at compile time, since std::to_string has no overload for strings
  // and would not compile for them.
  if constexpr (std::is_same_v<T, std::string>) {
    return *v;
  } else {
    return std::to_string(*v);
  }
}

// Empty text satisfies the rule; a missing key and null do not, and numbers or booleans are not
// converted.
TEST(ReadingRules, RequiredText) {
  checkTable("required text",
             {{R"("abc")", is("abc")}, {R"("")", is("")}, {"<missing>", kFails}, {"null", kFails},
              {"12", kFails}, {"true", kFails}, {"{}", kFails}, {"[]", kFails}},
             [](const Json& o) { return std::optional(jr::requiredText(o, "k")); });
}

// Only a missing key or null counts as absent. A value of another type still fails, and
// surrounding blanks are kept.
TEST(ReadingRules, OptionalText) {
  checkTable("optional text",
             {{R"(" a ")", is(" a ")}, {"<missing>", kAbsent}, {"null", kAbsent},
              {"12", kFails}, {"false", kFails}, {"[]", kFails}},
             [](const Json& o) { return jr::optionalText(o, "k"); });
}

TEST(ReadingRules, TextOrDefault) {
  checkTable("text or default",
             {{R"("waiting")", is("waiting")}, {"3", is("3")}, {"-7", is("-7")},
              {"4.5", is("4.5")}, {"true", is("true")}, {"<missing>", is("dflt")},
              {"null", is("dflt")}, {R"({"a":1})", is(R"({"a":1})")}},
             [](const Json& o) { return std::optional(jr::textOr(o, "k", "dflt")); });
}

TEST(ReadingRules, Flag) {
  // std::to_string prints a bool as 1 or 0, hence the expected texts. Missing and null read as
  // false, while the number 1 and the text "true" fail.
  checkTable("flag",
             {{"true", is("1")}, {"false", is("0")}, {"<missing>", is("0")}, {"null", is("0")},
              {R"("true")", kFails}, {"1", kFails}, {"[]", kFails}},
             [](const Json& o) { return std::optional(std::to_string(jr::flag(o, "k"))); });
}

TEST(ReadingRules, IntegerTruncatesAndRangeChecks) {
  // Fractions are cut toward zero, so -4.9 gives -4. The range is that of a signed 64-bit integer:
  // -9.223372036854775808e18 is exactly the minimum and passes, while the same magnitude with a
  // plus sign is one past the maximum and fails. Checking the range before converting matters,
  // because casting an out-of-range double to an integer is undefined in C++.
  checkTable("integer",
             {{"42", is("42")},
              {"-42", is("-42")},
              {"4.9", is("4")},
              {"-4.9", is("-4")},
              {"0.5", is("0")},
              {"1e3", is("1000")},
              {"9223372036854775807", is("9223372036854775807")},
              {"-9223372036854775808", is("-9223372036854775808")},
              {"-9.223372036854775808e18", is("-9223372036854775808")},
              // one past the range, as an unsigned and as a double, and far past it
              {"9223372036854775808", kFails},
              {"18446744073709551615", kFails},
              {"9.223372036854775808e18", kFails},
              {"-9.3e18", kFails},
              {"1e300", kFails},
              {"-1e300", kFails},
              // numbers as text are not numbers
              {R"("5")", kFails},
              {R"("4.9")", kFails},
              {"true", kFails},
              {"[1]", kFails},
              {"{}", kFails},
              {"<missing>", kAbsent},
              {"null", kAbsent}},
             [](const Json& o) { return asText(jr::optionalInteger(o, "k")); });
  // The fallback of 30 covers both a missing key and null.
  EXPECT_EQ(jr::integer(Json::object(), "k", 30), 30);
  EXPECT_EQ(jr::integer(holder("null"), "k", 30), 30);
}

TEST(ReadingRules, ObjectAndList) {
  checkTable("object",
             {{R"({"a":1})", is("object")}, {"<missing>", kAbsent}, {"null", kAbsent},
              {"[]", kFails}, {R"("{}")", kFails}, {"0", kFails}},
             [](const Json& o) -> std::optional<std::string> {
               // Only the presence of the object is compared, so its content plays no part in this
               // table.
               return jr::optionalObject(o, "k") ? std::optional<std::string>("object")
                                                 : std::nullopt;
             });
  // The element reader merely takes a size, which works on any JSON value. Failures for elements
  // such as 1, null or [] therefore come from the list rule itself, which demands objects.
  const auto count = [](const Json& o) {
    return std::optional(std::to_string(jr::list(o, "k", [](const Json& e) { return e.size(); }).size()));
  };
  checkTable("list",
             {{"[{}, {\"a\":1}]", is("2")}, {"[]", is("0")}, {"<missing>", is("0")},
              {"null", is("0")}, {"[{}, 1]", kFails}, {"[null]", kFails}, {"[[]]", kFails},
              {"{}", kFails}, {R"("[]")", kFails}},
             count);
}

TEST(ReadingRules, LooseFlagsTakeOnlyTheirBoolean) {
  // Joins both answers into two digits: "10" is true, "01" is false and "00" means neither. The
  // last case shows that isFalse is not simply the opposite of isTrue.
  const auto both = [](const Json& o) {
    return std::optional(std::to_string(jr::isTrue(o, "k")) + std::to_string(jr::isFalse(o, "k")));
  };
  checkTable("loose flags",
             {{"true", is("10")}, {"false", is("01")}, {"<missing>", is("00")}, {"null", is("00")},
              {R"("true")", is("00")}, {"1", is("00")}, {"0", is("00")}, {"[]", is("00")}},
             both);
}

TEST(ReadingRules, LooseListsSkipOrKeepTheirElements) {
  const auto count = [](const Json& o) {
    return std::optional(std::to_string(jr::records(o, "k", [](const Json& e) { return e.size(); }).size()));
  };
  // Unlike the strict list above, elements that are not objects are skipped: two of the five in
  // the first row remain. A value that is not a list still fails.
  checkTable("records",
             {{"[{}, 1, null, [], {\"a\":1}]", is("2")}, {"<missing>", is("0")}, {"null", is("0")},
              {"{}", kFails}, {R"("[]")", kFails}},
             count);
  const auto joined = [](const Json& o) {
    std::string out;
    // The angle brackets keep empty elements visible: null becomes an empty text and shows as <>,
    // so it is kept rather than skipped.
    for (const auto& text : jr::texts(o, "k")) out += "<" + text + ">";
    return std::optional(out);
  };
  checkTable("texts",
             {{R"(["a", 2, null, true])", is("<a><2><><true>")}, {"<missing>", is("")},
              {"null", is("")}, {"{}", kFails}, {"3", kFails}},
             joined);
}

TEST(ReadingRules, TrimAndBlank) {
  EXPECT_EQ(jr::trim("  a b  "), "a b");
  // NBSP, ideographic space and a zero-width no-break space count as blanks.
  EXPECT_EQ(jr::trim("\u00a0\u3000پلن طلایی\ufeff\n"), "پلن طلایی");
  EXPECT_TRUE(jr::isBlank(" \t\u200a "));
  EXPECT_FALSE(jr::isBlank(" \u200b "));  // zero-width space is not white space
  // The byte e2 announces a three-byte UTF-8 sequence, but the text ends after it, so a reader
  // that trusted the lead byte would run past the end.
  EXPECT_EQ(jr::trim("\xe2"), "\xe2");     // a broken sequence is kept, not overrun
  EXPECT_EQ(jr::trim(""), "");
}

struct DateCase {
  const char* text;
  std::optional<DateTime> expected;
};

TEST(IsoDateTime, ParsesZonedAndLocalForms) {
  // Offsets are subtracted to reach UTC: 09:05 at +03:30 is 05:35, and 09:05 at -0130 is 10:35.
  // Digits beyond microseconds are cut, not rounded, so .1234569 gives 123456. A comma works as
  // the decimal sign, and minutes and seconds may be left out.
  const DateCase cases[] = {
      {"2024-03-20T09:05:00Z", utc(2024, 3, 20, 9, 5)},
      {"2024-03-20T09:05:00.123456Z", utc(2024, 3, 20, 9, 5, 0, 123456)},
      {"2024-03-20T09:05:00.1234569z", utc(2024, 3, 20, 9, 5, 0, 123456)},
      {"2024-03-20T09:05:00,5Z", utc(2024, 3, 20, 9, 5, 0, 500000)},
      {"2024-03-20 09:05:00+03:30", utc(2024, 3, 20, 5, 35)},
      {"2024-03-20T09:05-0130", utc(2024, 3, 20, 10, 35)},
      {"2024-03-20T09:05:00 +02", utc(2024, 3, 20, 7, 5)},
      {"2024-03-20T09Z", utc(2024, 3, 20, 9)},
      {"20240320T090500Z", utc(2024, 3, 20, 9, 5)},
      {"2024-02-29T00:00:00Z", utc(2024, 2, 29)},
      // without a zone: Tehran local time (+03:30; +04:30 in the summer of 2021)
      {"2024-03-20", utc(2024, 3, 19, 20, 30)},
      {"2024-03-20T09:05", utc(2024, 3, 20, 5, 35)},
      {"2021-06-01T12:00:00", utc(2021, 6, 1, 7, 30)},
      {"1960-01-01T00:00:00Z", utc(1960, 1, 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseIsoDateTime(c.text), c.expected);
  }
  // Checks the same local time against the helper that builds local values, besides the UTC figure
  // in the table.
  EXPECT_EQ(parseIsoDateTime("2024-03-20T09:05"), local(2024, 3, 20, 9, 5));
}

TEST(IsoDateTime, RejectsMalformedAndOutOfRange) {
  // Covers days that do not exist in their month, mixed dashed and compact dates, single-digit
  // fields, hour 24, incomplete fractions and offsets, a zone without a time, and stray characters
  // before or after the date.
  const char* bad[] = {"",
                       "hello",
                       "1710925500",
                       "2024-3-20",
                       "2024-03-2",
                       "2024-0320",
                       "2024/03/20",
                       "2024-02-30",
                       "2023-02-29",
                       "2024-13-01",
                       "2024-00-10",
                       "2024-03-00",
                       "2024-03-20T",
                       "2024-03-20Tx",
                       "2024-03-20T9:05",
                       "2024-03-20T24:00:00Z",
                       "2024-03-20T09:60Z",
                       "2024-03-20T09:05:61Z",
                       "2024-03-20T09:05:00.Z",
                       "2024-03-20T09:05:00+25:00",
                       "2024-03-20T09:05:00+03:",
                       "2024-03-20T09:05:00Zjunk",
                       "2024-03-20Z",
                       " 2024-03-20"};
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    EXPECT_EQ(parseIsoDateTime(text), std::nullopt);
  }
}

TEST(ReadingRules, DateTakesAnyValueAsText) {
  EXPECT_EQ(jr::date(holder(R"("2024-03-20T09:05:00Z")"), "k"), utc(2024, 3, 20, 9, 5));
  // The number becomes the text 20240320, a compact date. Without a zone it is midnight in Tehran,
  // which is 20:30 UTC on the day before.
  EXPECT_EQ(jr::date(holder("20240320"), "k"), utc(2024, 3, 19, 20, 30));  // the number's text
  // Nothing here throws: a value of the wrong type or an unreadable text simply gives no date, and
  // 12 is too short to be one.
  for (const char* v : {"<missing>", "null", "true", "12", "[]", R"({"a":1})", R"("soon")"}) {
    SCOPED_TRACE(v);
    EXPECT_EQ(jr::date(holder(v), "k"), std::nullopt);
  }
}

}  // namespace
}  // namespace talvero
