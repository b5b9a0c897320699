// Colour roles of the light and dark appearance, and the brand constants.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talvero {

enum class Brightness { light, dark };

struct Color {
  std::uint8_t r = 0, g = 0, b = 0;
  double a = 1.0;
  static constexpr Color hex(std::uint32_t rgb, double alpha = 1.0) {
    return Color{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), alpha};
  }
  Color withOpacity(double alpha) const { return Color{r, g, b, alpha}; }
  // "rgba(r,g,b,a)" for the stylesheet.
  std::string css() const;
  bool operator==(const Color&) const = default;
};

struct Shadow {
  Color color;
  int dx = 0, dy = 0, blur = 0;
  std::string css() const;  // "0px 8px 20px rgba(...)"
  // The same geometry in a transparent colour: the toolkit keeps the room
  // the shadow takes and paints nothing (cards paint theirs from a cache).
  Shadow clear() const { return {color.withOpacity(0), dx, dy, blur}; }
  bool operator==(const Shadow&) const = default;
};

// A linear gradient from the top-right corner to the bottom-left corner.
struct Gradient {
  std::vector<std::pair<Color, double>> stops;
  std::string css() const;
  bool operator==(const Gradient&) const = default;
};

// Every role of the palette; one instance per brightness.
struct PaletteRoles {
  Color pageBackground, card, softBackground, neutralFill, text, mutedText, subtleText, border,
      strongBorder, accentColor, accentSoft, accentInk, successColor, warningColor, dangerColor,
      infoColor, badgeBackground, badgeForeground;
  Gradient softGradient;
  Shadow cardShadow, raisedShadow;
};

// Roles that widgets may name for text, icon and fill colours.
enum class ColorRole {
  pageBackground, card, softBackground, neutralFill, text, mutedText, subtleText, border,
  strongBorder, accentColor, accentSoft, accentInk, successColor, warningColor, dangerColor,
  infoColor, badgeBackground, badgeForeground, white
};
inline constexpr ColorRole kAllColorRoles[] = {
    ColorRole::pageBackground, ColorRole::card,         ColorRole::softBackground,
    ColorRole::neutralFill,    ColorRole::text,         ColorRole::mutedText,
    ColorRole::subtleText,     ColorRole::border,       ColorRole::strongBorder,
    ColorRole::accentColor,    ColorRole::accentSoft,   ColorRole::accentInk,
    ColorRole::successColor,   ColorRole::warningColor, ColorRole::dangerColor,
    ColorRole::infoColor,      ColorRole::badgeBackground, ColorRole::badgeForeground,
    ColorRole::white};
const char* colorRoleName(ColorRole role);
Color roleColor(const PaletteRoles& roles, ColorRole role);

// The fixed values of one brightness.
const PaletteRoles& paletteFor(Brightness brightness);

// The process-wide palette: the light roles until applyPalette runs.
struct AppPalette : PaletteRoles {
  bool isDark = false;
  static AppPalette& current();
};

void applyPalette(Brightness brightness);

// Brand constants, the same in both brightnesses.
extern const Gradient brandGradient;
extern const Shadow brandGlow;
extern const Shadow brandCardGlow;
inline constexpr Color kBrandPrimary = Color::hex(0x6C35F2);
inline constexpr Color kBrandDeep = Color::hex(0x3C168F);

}  // namespace talvero
