// Every user-visible text of the in-app browser.
#pragma once

namespace talvero::browser_text {

inline constexpr const char* kNewTab = "تب جدید";
inline constexpr const char* kCloseTab = "بستنِ تب";
// The accessible names of the strip's controls that the texts above repeat.
inline constexpr const char* kCloseNewTab = "بستنِ تب جدید";
inline constexpr const char* kOpenNewTab = "باز کردنِ تب جدید";
inline constexpr const char* kReload = "بارگذاری مجدد";
inline constexpr const char* kOptions = "گزینه‌ها";
inline constexpr const char* kCloseThisTab = "بستنِ این تب";
inline constexpr const char* kBackToPanel = "بازگشت به پنل";
inline constexpr const char* kPickService = "یک سرویس انتخاب کنید";
inline constexpr const char* kTooManyHead = "حداکثر ";
inline constexpr const char* kTooManyTail = " سرویس همزمان باز می‌شود؛ اول یکی را ببندید.";
inline constexpr const char* kNotReadyYet = "صفحهٔ این سرویس هنوز آماده نیست؛ چند لحظهٔ دیگر دوباره بزنید.";
inline constexpr const char* kReplaceTitle = "باز کردنِ ";
inline constexpr const char* kReplaceMiddle = " جای تبِ ";
inline constexpr const char* kReplaceTail = " باز می‌شود و صفحهٔ فعلیِ آن تب بسته می‌شود.";
inline constexpr const char* kOpen = "باز کردن";
inline constexpr const char* kProxyChanged = "اتصالِ پروکسی عوض شد؛ سرویس را دوباره باز کنید.";
inline constexpr const char* kPickerHeading = "کدام سرویس را باز کنم؟";
inline constexpr const char* kPickerNone = "اشتراکِ فعالی برای باز کردن ندارید.";
inline constexpr const char* kPickerOpen = "باز است";
inline constexpr const char* kPickerReplace = "جای ";
inline constexpr const char* kPickerNoRoom = "جا نیست";
inline constexpr const char* kPickerFailed = "فهرستِ اشتراک‌ها دریافت نشد.";
inline constexpr const char* kRetry = "تلاش مجدد";
inline constexpr const char* kClose = "بستن";
inline constexpr const char* kSetupFailedTitle = "باز نشد";
inline constexpr const char* kLoadFailedTitle = "صفحه باز نشد";
inline constexpr const char* kLoadFailedMessage = "اتصال برقرار نشد. اینترنت را بررسی کنید و دوباره تلاش کنید.";
inline constexpr const char* kLoading = "در حال بارگذاری…";
inline constexpr const char* kLoadingLabel = "در حال بارگذاری";
// Between a tab's title and its days left in the options menu, and between
// a closed tab's title and the reason it closed in the snack.
inline constexpr const char* kMenuHeaderSeparator = " · ";
inline constexpr const char* kClosedTabSeparator = ": ";

}  // namespace talvero::browser_text
