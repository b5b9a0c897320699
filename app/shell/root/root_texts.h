// Every user-visible text of the root screens.
#pragma once

namespace talvero::root_text {

inline constexpr const char* kAppTitle = "پنل اشتراکی تالورو";
inline constexpr const char* kProductName = "تالورو";
// Splash message while the session is authenticated but has no profile yet.
inline constexpr const char* kPreparing = "در حال آماده‌سازی…";
inline constexpr const char* kOfflineTitle = "اتصال به اینترنت برقرار نیست";
inline constexpr const char* kOfflineHint = "اتصال اینترنتت را بررسی کن. اگر VPN روشن است آن را خاموش کن و دوباره تلاش کن.";
inline constexpr const char* kRetry = "تلاش مجدد";
// Takes the place of kRetry on the button while the offline screen is busy.
inline constexpr const char* kChecking = "در حال بررسی…";

}  // namespace talvero::root_text
