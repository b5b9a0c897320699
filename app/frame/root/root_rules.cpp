/*
 * Chooses the root screen from the login state and computes the splash animation from elapsed
 * time, keeping no state.
 */
#include "app/frame/root/root_rules.h"

#include <cmath>

namespace talvero {

GateScreen gateScreenFor(AuthStatus status, const std::optional<UserProfile>& profile) {
  switch (status) {
    case AuthStatus::unknown: return GateScreen::splash;
    case AuthStatus::authenticated:
      // Logged in but without a profile yet, so neither page can be chosen.
      if (!profile) return GateScreen::splashPreparing;
      return profile->profileComplete ? GateScreen::panelShell : GateScreen::profileCompletion;
    case AuthStatus::unauthenticated: return GateScreen::login;
    case AuthStatus::offline: return GateScreen::offline;
  }
  return GateScreen::splash;
}

double easeInOut(double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  constexpr double x1 = 0.42, y1 = 0, x2 = 0.58, y2 = 1;
  auto bez = [](double t, double a, double b) {
    const double u = 1 - t;
    return 3 * u * u * t * a + 3 * u * t * t * b + t * t * t;
  };
  // Bisects for the t whose curve x equals the input, which works because x rises with t; the
  // result is y there.
  double lo = 0, hi = 1, t = x;
  for (int i = 0; i < 48; ++i) {
    t = (lo + hi) / 2;
    if (bez(t, x1, x2) < x) lo = t; else hi = t;
  }
  return bez(t, y1, y2);
}

SplashPulse splashPulseAt(double elapsedMs) {
  const double cycle = std::fmod(std::max(0.0, elapsedMs), 2.0 * kPulseMs);
  // Runs 0 to 1, then back: 1.25 kPulseMs gives 0.75, and so does 3.25.
  const double value = cycle <= kPulseMs ? cycle / kPulseMs : 2.0 - cycle / kPulseMs;
  SplashPulse p;
  p.t = easeInOut(value);
  p.scale = 0.92 + 0.12 * p.t;
  p.shadowOpacity = 0.18 + 0.22 * p.t;
  p.shadowBlur = 24 + 26 * p.t;
  return p;
}

}  // namespace talvero
