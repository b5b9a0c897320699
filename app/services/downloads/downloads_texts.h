// Every user-visible text of the in-app downloads.
#pragma once

namespace talvero::downloads_text {

inline constexpr const char* kNotDownloadable = "این فایل در اپ دانلود نمی‌شود.";
inline constexpr const char* kBusy = "یک دانلود در جریان است؛ کمی صبر کنید.";
inline constexpr const char* kDownloading = "در حال دانلود…";
inline constexpr const char* kTooBig = "این فایل برای دانلود در اپ خیلی بزرگ است؛ از نسخهٔ وب بگیرید.";
inline constexpr const char* kUnsupported = "ذخیرهٔ فایل در این نسخه پشتیبانی نمی‌شود.";
inline constexpr const char* kFailed = "دانلود نشد. دوباره تلاش کنید.";
// Followed by the saved path.
inline constexpr const char* kSavedPrefix = "ذخیره شد: ";
inline constexpr const char* kOpenAction = "باز کردن";

}  // namespace talvero::downloads_text
