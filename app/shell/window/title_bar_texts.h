// The title bar's texts.
#pragma once

namespace talvero::titlebar_text {

inline constexpr const char* kTipClose = "بستن";
inline constexpr const char* kTipMaximise = "تمام‌صفحه";
inline constexpr const char* kTipRestore = "اندازهٔ قبلی";
inline constexpr const char* kTipMinimise = "کوچک کردن";
inline constexpr const char* kTipDarkMode = "حالت تیره";
inline constexpr const char* kTipLightMode = "حالت روشن";
inline constexpr const char* kTipAnnouncements = "اطلاعیه‌ها";
// The unread count in the tooltip: kTipAnnouncements + head + count + tail.
inline constexpr const char* kTipAnnouncementsUnreadHead = " (";
inline constexpr const char* kTipAnnouncementsUnreadTail = " خوانده‌نشده)";
inline constexpr const char* kTipProxyOff = "اتصال با پروکسی";
inline constexpr const char* kTipProxyOn = "اتصال با پروکسی: روشن";
inline constexpr const char* kProductName = "تالورو";
inline constexpr const char* kSwitchPanel = "پنل";
inline constexpr const char* kSwitchServices = "سرویس‌ها";
// A count or a state read after an item's name: "هدیه، ۲ مورد".
inline constexpr const char* kBadgeSeparator = "، ";
inline constexpr const char* kCountTail = " مورد";

}  // namespace talvero::titlebar_text
