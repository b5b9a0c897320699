// Texts of opening a service from a page that only knows its id.
#pragma once

namespace talvero {

inline constexpr const char* kOpenInAppUnavailableText = "این اکانت اکنون در اپ باز نمی‌شود.";
inline constexpr const char* kOpenInAppFailedText = "اکانت باز نشد؛ دوباره امتحان کنید.";

}  // namespace talvero
