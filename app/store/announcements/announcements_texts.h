// Every user-visible text of the announcements.
#pragma once

namespace talvero::announcements_text {

inline constexpr const char* kTitle = "اطلاعیه‌ها";
inline constexpr const char* kSubtitle = "اطلاع‌رسانی‌های تالورو؛ همهٔ اطلاعیه‌های قبلی هم اینجا می‌مانند";
inline constexpr const char* kEmptyTitle = "فعلاً اطلاعیه‌ای نیست";
inline constexpr const char* kEmptyMessage = "هر خبری که لازم باشد بدانید، همین‌جا برایتان می‌آید.";
// The pill of an announcement that was unread when the screen loaded.
inline constexpr const char* kNew = "جدید";
// A failed load without a message of the panel.
inline constexpr const char* kLoadFailed = "خطا در دریافت اطلاعیه‌ها";

}  // namespace talvero::announcements_text
