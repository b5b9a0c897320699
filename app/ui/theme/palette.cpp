/*
 * Holds the colour values of both brightnesses and writes colours, shadows and gradients as CSS
 * text. Two builders fill one role set each, paletteFor keeps both for the life of the process,
 * and applyPalette copies one into the shared AppPalette::current(). Nothing here announces that
 * copy, so whoever holds a colour read earlier has to read it again. A role's name and its value
 * come from two separate switches, and a new role needs a case in both.
 */
#include "app/ui/theme/palette.h"

#include <cmath>
#include <cstdio>

namespace talvero {

std::string Color::css() const {
  char buf[64];
  // Three decimals keep the text short: an alpha of 13/255 (0.05098...) is written as 0.051.
  double alpha = std::round(a * 1000.0) / 1000.0;
  std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%g)", r, g, b, alpha);
  return buf;
}

// The order is the one CSS expects for box-shadow: x offset, y offset, blur, colour. With dx 0, dy
// 6 and blur 14 the text starts "0px 6px 14px ".
std::string Shadow::css() const {
  return std::to_string(dx) + "px " + std::to_string(dy) + "px " + std::to_string(blur) + "px " + color.css();
}

std::string Gradient::css() const {
  // The first stop sits at the top right corner. Each stop brings its own leading comma, so
  // nothing has to be trimmed after the last one.
  std::string out = "linear-gradient(to bottom left";
  for (const auto& [color, at] : stops) {
    char pct[32];
    // %g keeps six significant digits, which hides the binary rounding of 0.55 * 100 and gives "
    // 55%".
    std::snprintf(pct, sizeof pct, " %g%%", at * 100.0);
    out += ", " + color.css() + pct;
  }
  return out + ")";
}

namespace {

PaletteRoles makeLight() {
  PaletteRoles p;
  p.pageBackground = Color::hex(0xF7F6FA);
  p.card = Color::hex(0xFFFFFF);
  p.softBackground = Color::hex(0xF1EFF7);
  p.neutralFill = Color::hex(0xE9E6F1);
  p.text = Color::hex(0x1C1726);
  p.mutedText = Color::hex(0x6B6578);
  p.subtleText = Color::hex(0x746E82);
  p.border = Color::hex(0xEAE7F0);
  p.strongBorder = Color::hex(0xD9D5E3);
  p.accentColor = Color::hex(0x6C35F2);
  p.accentSoft = Color::hex(0xEDE7FF);
  p.accentInk = Color::hex(0x3C168F);
  p.successColor = Color::hex(0x0E764C);
  p.warningColor = Color::hex(0x964C08);
  p.dangerColor = Color::hex(0xC4243E);
  p.infoColor = Color::hex(0x1D4ED8);
  // The badge roles are copies, so the accent roles must be set before them, and changing an
  // accent role afterwards does not reach the badge.
  p.badgeBackground = p.accentSoft;
  p.badgeForeground = p.accentColor;
  p.softGradient = Gradient{{{Color::hex(0xF8F5FF), 0.0}, {Color::hex(0xEDE6FF), 1.0}}};
  p.cardShadow = Shadow{Color::hex(0x28134F, 13.0 / 255.0), 0, 8, 20};
  p.raisedShadow = Shadow{Color::hex(0x2C1760, 23.0 / 255.0), 0, 12, 24};
  return p;
}

PaletteRoles makeDark() {
  PaletteRoles p;
  p.pageBackground = Color::hex(0x13111A);
  p.card = Color::hex(0x1D1927);
  p.softBackground = Color::hex(0x272231);
  p.neutralFill = Color::hex(0x312B3E);
  p.text = Color::hex(0xF1EEF8);
  p.mutedText = Color::hex(0xA79FB5);
  p.subtleText = Color::hex(0x8C849C);
  p.border = Color::hex(0x2E2939);
  p.strongBorder = Color::hex(0x40394E);
  p.accentColor = Color::hex(0xB49BFF);
  // Unlike the light set's, this accent carries an alpha of 0.20, so the surface beneath shows
  // through; the badge background copies that too.
  p.accentSoft = Color::hex(0x865CFF, 0.20);
  p.accentInk = Color::hex(0xD8CBFF);
  p.successColor = Color::hex(0x4ADE80);
  p.warningColor = Color::hex(0xFBBF24);
  p.dangerColor = Color::hex(0xF87171);
  p.infoColor = Color::hex(0x60A5FA);
  p.badgeBackground = p.accentSoft;
  p.badgeForeground = p.accentColor;
  p.softGradient = Gradient{{{Color::hex(0x221D30), 0.0}, {Color::hex(0x2A2342), 1.0}}};
  p.cardShadow = Shadow{Color::hex(0x000000, 0.20), 0, 8, 20};
  p.raisedShadow = Shadow{Color::hex(0x000000, 77.0 / 255.0), 0, 12, 24};
  return p;
}

}  // namespace

// Both sets are built on the first call and never change, so the returned reference stays valid
// while the program runs. Any value other than dark gets the light set.
const PaletteRoles& paletteFor(Brightness brightness) {
  static const PaletteRoles light = makeLight();
  static const PaletteRoles dark = makeDark();
  return brightness == Brightness::dark ? dark : light;
}

AppPalette& AppPalette::current() {
  // Allocated once and never freed, so references to it stay good even during shutdown. It starts
  // with the light roles until applyPalette is called.
  static auto* palette = [] {
    auto* p = new AppPalette();
    static_cast<PaletteRoles&>(*p) = paletteFor(Brightness::light);
    return p;
  }();
  return *palette;
}

void applyPalette(Brightness brightness) {
  auto& p = AppPalette::current();
  // The cast assigns only the role part of the object, so isDark has to be set separately or it
  // would disagree with the colours.
  static_cast<PaletteRoles&>(p) = paletteFor(brightness);
  p.isDark = brightness == Brightness::dark;
}

const char* colorRoleName(ColorRole role) {
  switch (role) {
    case ColorRole::pageBackground: return "pageBackground";
    case ColorRole::card: return "card";
    case ColorRole::softBackground: return "softBackground";
    case ColorRole::neutralFill: return "neutralFill";
    case ColorRole::text: return "text";
    case ColorRole::mutedText: return "mutedText";
    case ColorRole::subtleText: return "subtleText";
    case ColorRole::border: return "border";
    case ColorRole::strongBorder: return "strongBorder";
    case ColorRole::accentColor: return "accentColor";
    case ColorRole::accentSoft: return "accentSoft";
    case ColorRole::accentInk: return "accentInk";
    case ColorRole::successColor: return "successColor";
    case ColorRole::warningColor: return "warningColor";
    case ColorRole::dangerColor: return "dangerColor";
    case ColorRole::infoColor: return "infoColor";
    case ColorRole::badgeBackground: return "badgeBackground";
    case ColorRole::badgeForeground: return "badgeForeground";
    case ColorRole::white: return "white";
  }
  // Reached only by a value that has no case above; roleColor falls back to the same role.
  return "text";
}

// Reads the set it is given, not the current palette, so either brightness can be queried at any
// time.
Color roleColor(const PaletteRoles& p, ColorRole role) {
  switch (role) {
    case ColorRole::pageBackground: return p.pageBackground;
    case ColorRole::card: return p.card;
    case ColorRole::softBackground: return p.softBackground;
    case ColorRole::neutralFill: return p.neutralFill;
    case ColorRole::text: return p.text;
    case ColorRole::mutedText: return p.mutedText;
    case ColorRole::subtleText: return p.subtleText;
    case ColorRole::border: return p.border;
    case ColorRole::strongBorder: return p.strongBorder;
    case ColorRole::accentColor: return p.accentColor;
    case ColorRole::accentSoft: return p.accentSoft;
    case ColorRole::accentInk: return p.accentInk;
    case ColorRole::successColor: return p.successColor;
    case ColorRole::warningColor: return p.warningColor;
    case ColorRole::dangerColor: return p.dangerColor;
    case ColorRole::infoColor: return p.infoColor;
    case ColorRole::badgeBackground: return p.badgeBackground;
    case ColorRole::badgeForeground: return p.badgeForeground;
    // White is not a field of the role set: it is the same in both brightnesses.
    case ColorRole::white: return Color::hex(0xFFFFFF);
  }
  return p.text;
}

// The brand values stand outside the role sets, so applyPalette leaves them as they are. The
// middle stop at 0.55 puts the second colour just past the halfway point.
const Gradient brandGradient{{{Color::hex(0x3C168F), 0.0}, {Color::hex(0x6C35F2), 0.55}, {Color::hex(0x865CFF), 1.0}}};
const Shadow brandGlow{Color::hex(0x6C35F2, 0.278), 0, 6, 14};
const Shadow brandCardGlow{Color::hex(0x3C168F, 0.22), 0, 16, 30};

}  // namespace talvero
