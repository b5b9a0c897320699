/*
 * Works out plain values for the kit's widgets without creating any: whether a logo text is SVG,
 * the colour and initials of a service, and the column count and item width of a grid. Names are
 * repaired to valid UTF-8 before they are trimmed, because the GLib character functions need valid
 * input. Nothing is kept between calls.
 */
#include "app/ui/kit/kit_logic.h"
#include "app/ui/kit/kit_texts.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

namespace talvero {

namespace {

// Trims Unicode blanks at both ends; input must be valid UTF-8.
std::string trimUnicode(const std::string& s) {
  const char* begin = s.c_str();
  const char* end = begin + s.size();
  while (begin < end && g_unichar_isspace(g_utf8_get_char(begin))) begin = g_utf8_next_char(begin);
  while (end > begin) {
    const char* prev = g_utf8_find_prev_char(begin, end);
    if (!prev || !g_unichar_isspace(g_utf8_get_char(prev))) break;
    end = prev;
  }
  return std::string(begin, end);
}

std::string validUtf8(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

}  // namespace

bool isSvgDocument(const std::optional<std::string>& svg) {
  if (!svg) return false;
  auto first = svg->find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return false;
  return svg->compare(first, 4, "<svg") == 0 && svg->find("</svg>", first) != std::string::npos;
}

Color serviceColor(std::string_view key) {
  if (key == "gpt") return Color::hex(0x10A37F);
  if (key == "grok") return Color::hex(0x111111);
  if (key == "perplexity") return Color::hex(0x20808D);
  if (key == "gemini") return Color::hex(0x4285F4);
  return kBrandPrimary;
}

std::string serviceInitials(std::string_view name) {
  std::string trimmed = trimUnicode(validUtf8(name));
  if (trimmed.empty()) return kit_text::kNoInitial;
  const char* p = trimmed.c_str();
  const char* second = g_utf8_next_char(p);
  if (*second == '\0') return trimmed;
  const char* third = g_utf8_next_char(second);
  return std::string(p, third);
}

GridLayout responsiveGridLayout(int width, int minItemWidth, int gap, int childCount) {
  GridLayout out;
  width = std::max(0, width);
  // n columns need n * minItemWidth + (n - 1) * gap, so one gap is added to the width before
  // dividing: width 1080 with 340 and 16 gives 1096 / 356 = 3 columns, each (1080 - 32) / 3 = 349
  // wide.
  int columns = (minItemWidth + gap) > 0 ? (width + gap) / (minItemWidth + gap) : 1;
  columns = std::max(1, columns);
  // A lone child keeps the full column count, so it stays card-sized instead of stretching over
  // the row.
  if (columns > childCount && childCount >= 2) columns = childCount;
  out.columns = columns;
  out.itemWidth = columns == 1 ? width : std::max(0, (width - (columns - 1) * gap) / columns);
  return out;
}

}  // namespace talvero
