// The session's texts: the end of a device's access and the profile's
// required fields.
#pragma once

namespace talvero::session_texts {

inline constexpr const char* kDeviceAccessEnded =
    "دسترسی این دستگاه پایان یافت. اگر از پنل وب دستگاه را حذف کرده‌اید، دوباره وارد شوید.";

inline constexpr const char* kFirstNameMissing = "نام را وارد کنید";
inline constexpr const char* kLastNameMissing = "نام خانوادگی را وارد کنید";
inline constexpr const char* kContactIdMissing = "آیدی را وارد کنید";

}  // namespace talvero::session_texts
