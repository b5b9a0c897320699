// Texts of the proxy core: a missing or failed core and an unsupported link.
#pragma once

#include <string_view>

namespace talvero::CoreLauncher {

inline constexpr std::string_view kCoreMissingText = "هستهٔ پروکسی یافت نشد";
inline constexpr std::string_view kCoreFailedText = "هستهٔ پروکسی اجرا نشد";
inline constexpr std::string_view kLocalPortText = "اتصال پروکسی محلی برقرار نشد";
inline constexpr std::string_view kPortTimeoutText = "xray محلی بالا نیامد (timeout)";
inline constexpr std::string_view kUnsupportedLinkText = "فقط لینک vless:// یا vmess:// پشتیبانی میشود";

}  // namespace talvero::CoreLauncher
