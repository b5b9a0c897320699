// Display-free rules of the root screens: which screen the session calls
// for, and the splash's pulse.
#pragma once

#include <optional>

#include "app/core/records/user_profile.h"
#include "app/core/session/auth_controller.h"
#include "app/ui/theme/easing.h"

namespace talvero {

enum class GateScreen { splash, splashPreparing, profileCompletion, panelShell, login, offline };

GateScreen gateScreenFor(AuthStatus status, const std::optional<UserProfile>& profile);

// One pulse runs forward over kPulseMs, then backward, without end.
inline constexpr int kPulseMs = 1100;

struct SplashPulse {
  double t = 0;              // eased controller value
  double scale = 0.92;       // 0.92 + 0.12 t
  double shadowOpacity = 0.18;  // 0.18 + 0.22 t
  double shadowBlur = 24;    // 24 + 26 t
};

// The pulse at a time since the animation started.
SplashPulse splashPulseAt(double elapsedMs);

}  // namespace talvero
