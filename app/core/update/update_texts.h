// Every user-visible text of the update check.
#pragma once

namespace talvero::update_text {

inline constexpr const char* kConfirmLabel = "دانلود از سایت";
inline constexpr const char* kTitle = "نسخهٔ تازهٔ اپ آمده";
// Message: kMessageStart + latest + kMessageMiddle + own version + kMessageEnd,
// the versions in Persian digits.
inline constexpr const char* kMessageStart = "نسخهٔ ";
inline constexpr const char* kMessageMiddle = " اپ تالورو منتشر شده است (نسخهٔ شما: ";
inline constexpr const char* kMessageEnd = "). برای امنیت و کارکردِ بهتر، نسخهٔ تازه را از سایت دانلود و نصب کنید.";

}  // namespace talvero::update_text
