// Texts of the sealed proxy configuration.
#pragma once

#include <string_view>

namespace talvero {

// A string_view over a literal points at storage that lives as long as the program, so these texts
// can be passed around without a copy.
inline constexpr std::string_view kDeviceKeyMissingText = "کلید امنیتیِ دستگاه ساخته نشد";
inline constexpr std::string_view kConfigMissingText = "کانفیگ این سرور دریافت نشد";
inline constexpr std::string_view kSealFormatText = "قالبِ دادهٔ امن شناخته نشد؛ اپ را به‌روز کنید";
inline constexpr std::string_view kSealOpenText = "بازکردنِ دادهٔ امن ممکن نشد";

}  // namespace talvero
