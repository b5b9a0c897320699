// Every user-visible text of the support contacts.
#pragma once

namespace talvero::support_text {

inline constexpr const char* kTitle = "پشتیبانی";
inline constexpr const char* kSubtitle = "برای هر سؤال یا مشکلی از یکی از راه‌های زیر با ما در تماس باشید.";
inline constexpr const char* kContactsHeader = "راه‌های ارتباطی";
inline constexpr const char* kEmptyTitle = "راه ارتباطی ثبت نشده";
inline constexpr const char* kEmptyMessage = "به‌زودی راه‌های تماس با پشتیبانی در این صفحه نمایش داده می‌شوند.";
// The load failed with something other than an ApiError.
inline constexpr const char* kLoadFailed = "دریافت راه‌های ارتباط ممکن نشد.";
inline constexpr const char* kOpenFailed = "باز کردن این لینک ممکن نشد.";
inline constexpr const char* kCopy = "کپی";
inline constexpr const char* kCopied = "کپی شد";

}  // namespace talvero::support_text
