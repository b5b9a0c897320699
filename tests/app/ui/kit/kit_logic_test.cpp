/*
 * Checks the kit's pure rules, which take plain values and need no window: the characters shown
 * for a service's name, what counts as an SVG document, the colour per service id, and the grid's
 * column arithmetic. The tables run row by row, with a trace naming the row that failed.
 */
#include <gtest/gtest.h>

#include <glib.h>

#include "app/ui/kit/kit_logic.h"

namespace talvero {
namespace {

TEST(ServiceLogo, InitialsTable) {
  struct Case {
    const char* name;
    const char* initials;
  };
  const Case cases[] = {
      {"ChatGPT", "Ch"},
      {"  گراک  ", "گر"},
      {"G", "G"},
      {"   ", "؟"},
      {"", "؟"},
      {"\xE2\x80\x83\n", "؟"},                   // em space and newline only
      {"\xF0\x9F\x98\x80Smile", "\xF0\x9F\x98\x80S"},  // non-BMP first character kept whole
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got = serviceInitials(c.name);
    EXPECT_EQ(got, c.initials);
    EXPECT_TRUE(g_utf8_validate(got.c_str(), -1, nullptr));
  }
  // These bytes are not valid UTF-8. Only the validity of the result is pinned, not which
  // characters it holds.
  EXPECT_TRUE(g_utf8_validate(serviceInitials("\xFF\xFE").c_str(), -1, nullptr));
}

TEST(ServiceLogo, SvgDetectionAndColours) {
  EXPECT_TRUE(isSvgDocument(std::string("  <svg viewBox='0 0 1 1'></svg>\n")));
  EXPECT_FALSE(isSvgDocument(std::string("<svg viewBox='0 0 1 1'>")));
  EXPECT_FALSE(isSvgDocument(std::string("<?xml version='1.0'?><svg></svg>")));
  EXPECT_FALSE(isSvgDocument(std::nullopt));
  EXPECT_EQ(serviceColor("gpt"), Color::hex(0x10A37F));
  EXPECT_EQ(serviceColor("grok"), Color::hex(0x111111));
  EXPECT_EQ(serviceColor("perplexity"), Color::hex(0x20808D));
  EXPECT_EQ(serviceColor("gemini"), Color::hex(0x4285F4));
  // Ids are matched with their case: "GPT" does not get the colour of "gpt".
  EXPECT_EQ(serviceColor("GPT"), Color::hex(0x6C35F2));
  EXPECT_EQ(serviceColor(""), Color::hex(0x6C35F2));
}

TEST(ResponsiveGrid, ColumnsAndWidths) {
  struct Case {
    int width, minItem, gap, children, columns, itemWidth;
  };
  // The first row by hand: 2 columns need 2 * 340 + 16 = 696 and 3 need 1052, so 1000 holds 2,
  // each (1000 - 16) / 2 = 492 wide. A half pixel is dropped: (1051 - 16) / 2 = 517.5 gives 517.
  const Case cases[] = {
      {1000, 340, 16, 5, 2, 492},   // the worked example
      {1100, 340, 16, 1, 3, 356},   // one child keeps the three-column width
      {1100, 340, 16, 2, 2, 542},   // two children use two columns
      {300, 340, 16, 4, 1, 300},    // narrower than one item: full width
      {0, 340, 16, 3, 1, 0},
      {1052, 340, 16, 9, 3, 340},   // exactly three columns
      {1051, 340, 16, 9, 2, 517},
      {600, 130, 12, 8, 4, 141},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "/" << c.minItem << "/" << c.gap << "/" << c.children);
    auto layout = responsiveGridLayout(c.width, c.minItem, c.gap, c.children);
    EXPECT_EQ(layout.columns, c.columns);
    EXPECT_EQ(layout.itemWidth, c.itemWidth);
  }
  EXPECT_TRUE(twoColumnsFor(760, 760));
  EXPECT_FALSE(twoColumnsFor(759, 760));
}

}  // namespace
}  // namespace talvero
