/*
 * Turns a tone into a name or a palette role. The colour goes through the role, so a tone has no
 * colour values of its own and follows whichever roles are passed in.
 */
#include "app/ui/theme/tone.h"

namespace talvero {

const char* toneName(Tone tone) {
  switch (tone) {
    case Tone::neutral: return "neutral";
    case Tone::accent: return "accent";
    case Tone::brand: return "brand";
    case Tone::success: return "success";
    case Tone::warning: return "warning";
    case Tone::danger: return "danger";
    case Tone::info: return "info";
  }
  // Reached only by a value outside the enum; without a default case, compilers can warn about a
  // tone missing above.
  return "neutral";
}

ColorRole toneRole(Tone tone) {
  switch (tone) {
    case Tone::neutral: return ColorRole::mutedText;
    case Tone::accent: return ColorRole::accentInk;
    case Tone::brand: return ColorRole::white;
    case Tone::success: return ColorRole::successColor;
    case Tone::warning: return ColorRole::warningColor;
    case Tone::danger: return ColorRole::dangerColor;
    case Tone::info: return ColorRole::infoColor;
  }
  return ColorRole::mutedText;
}

Color toneColor(Tone tone, const PaletteRoles& roles) { return roleColor(roles, toneRole(tone)); }

}  // namespace talvero
