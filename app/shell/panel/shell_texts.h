// Every user-visible text of the panel shell and its chrome.
#pragma once

namespace talvero::shell_text {

// Section labels, in the sections' order.
inline constexpr const char* kSubscriptions = "اشتراک من";
inline constexpr const char* kProducts = "محصولات";
inline constexpr const char* kWallet = "کیف پول";
inline constexpr const char* kAccount = "حساب کاربری";
inline constexpr const char* kGifts = "هدیه";
inline constexpr const char* kOrganisation = "پنل سازمانی";
inline constexpr const char* kInvoices = "فاکتورها";
inline constexpr const char* kPayments = "پرداخت‌ها";
inline constexpr const char* kAnnouncements = "اطلاعیه‌ها";
inline constexpr const char* kChatBackup = "پشتیبان چت";
inline constexpr const char* kProxy = "اتصال با پروکسی";
inline constexpr const char* kSupport = "پشتیبانی";

// The proxy item in the compact rail.
inline constexpr const char* kProxyShort = "پروکسی";
// The proxy's pill while connected.
inline constexpr const char* kProxyOn = "روشن";

inline constexpr const char* kBack = "بازگشت";
inline constexpr const char* kMenu = "منو";
inline constexpr const char* kLogout = "خروج";
// The user's name when the profile has none.
inline constexpr const char* kDefaultUserName = "کاربر تالورو";

}  // namespace talvero::shell_text
