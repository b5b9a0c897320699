// The words the Persian formatter adds to a figure.
#pragma once

namespace talvero::format_texts {

inline constexpr const char* kDaysSuffix = " روز";
inline constexpr const char* kTomanSuffix = " تومان";
inline constexpr const char* kRemainingSuffix = " مانده";
inline constexpr const char* kNoEndDate = "بدون تاریخ پایان";

}  // namespace talvero::format_texts
