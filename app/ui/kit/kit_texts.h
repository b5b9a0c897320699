// The kit's own texts: the back button, the error state, a logo's
// placeholder letter.
#pragma once

namespace talvero::kit_text {

inline constexpr const char* kBack = "بازگشت";
inline constexpr const char* kRetry = "تلاش مجدد";
inline constexpr const char* kLoadFailedTitle = "اطلاعات دریافت نشد";
// A service logo's letter when the name has none.
inline constexpr const char* kNoInitial = "؟";

}  // namespace talvero::kit_text
