// Display-free rules of the interface kit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ui/theme/palette.h"

namespace talvero {

// Trimmed text starts with "<svg" and contains "</svg>".
bool isSvgDocument(const std::optional<std::string>& svg);

// SVG text larger than this is not rendered; the initials show instead.
inline constexpr std::size_t kMaxServiceLogoSvgBytes = 256 * 1024;

// The service colour by exact, case-sensitive key; others get #6C35F2.
Color serviceColor(std::string_view serviceKey);

// The first two characters of the trimmed name, its only character, or "؟"
// for a blank name. Characters are code points, so the result is always
// valid UTF-8 (invalid input bytes are replaced first).
std::string serviceInitials(std::string_view name);

struct GridLayout {
  int columns = 1;
  int itemWidth = 0;
};

// Columns and item width of ResponsiveGrid for an available width.
GridLayout responsiveGridLayout(int width, int minItemWidth, int gap, int childCount);

// TwoColumnLayout: two columns at breakpoint and wider.
inline bool twoColumnsFor(int width, int breakpoint) { return width >= breakpoint; }

}  // namespace talvero
