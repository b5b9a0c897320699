// Tones of pills and notices.
#pragma once

#include "app/ui/theme/palette.h"

namespace talvero {

enum class Tone { neutral, accent, brand, success, warning, danger, info };
// Listed by hand, so a new tone must be added here as well as to the enum.
inline constexpr Tone kAllTones[] = {Tone::neutral, Tone::accent, Tone::brand, Tone::success,
                                     Tone::warning, Tone::danger, Tone::info};

const char* toneName(Tone tone);  // "neutral", ...
ColorRole toneRole(Tone tone);
// The default is evaluated at each call, so it follows applyPalette.
Color toneColor(Tone tone, const PaletteRoles& roles = AppPalette::current());

}  // namespace talvero
