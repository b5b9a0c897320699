// The texts of paid calls.
#pragma once

namespace talvero {

// The lost-answer text of a screen whose own texts give none.
inline constexpr const char* kPaidCallLostAnswerText =
    "پاسخ سرور نرسید و شاید انجام شده باشد. پیش از تکرار، اپ را ببندید و دوباره باز کنید.";

}  // namespace talvero
