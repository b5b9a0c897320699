/*
 * Derives the screen from status and profile, and the pulse from elapsed time alone, keeping no
 * state between calls.
 */
#include "app/shell/root/root_rules.h"

#include <cmath>

namespace talvero {

GateScreen gateScreenFor(AuthStatus status, const std::optional<UserProfile>& profile) {
  switch (status) {
    case AuthStatus::unknown: return GateScreen::splash;
    case AuthStatus::authenticated:
      if (!profile) return GateScreen::splashPreparing;
      return profile->profileComplete ? GateScreen::panelShell : GateScreen::profileCompletion;
    case AuthStatus::unauthenticated: return GateScreen::login;
    case AuthStatus::offline: return GateScreen::offline;
  }
  return GateScreen::splash;
}

SplashPulse splashPulseAt(double elapsedMs) {
  const double cycle = std::fmod(std::max(0.0, elapsedMs), 2.0 * kPulseMs);
  // Folds the 2200 ms cycle into a rise and a fall: 550 ms gives 0.5, 1100 gives 1, and 1650 gives
  // 2 - 1.5 = 0.5.
  const double value = cycle <= kPulseMs ? cycle / kPulseMs : 2.0 - cycle / kPulseMs;
  SplashPulse p;
  p.t = easeInOut(value);
  p.scale = 0.92 + 0.12 * p.t;
  p.shadowOpacity = 0.18 + 0.22 * p.t;
  p.shadowBlur = 24 + 26 * p.t;
  return p;
}

}  // namespace talvero
