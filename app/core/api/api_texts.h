// The API client's own texts: what a screen shows when a call fails before
// or without an answer the panel worded.
#pragma once

namespace talvero {

inline constexpr const char* kApiConnectionErrorText = "ارتباط با سرور برقرار نشد. اتصال خود را بررسی کنید.";
inline constexpr const char* kApiSessionInvalidText = "نشستِ شما معتبر نیست. دوباره وارد شوید.";
inline constexpr const char* kApiUnknownErrorText = "خطای ناشناخته رخ داد.";

}  // namespace talvero
