// Texts of the proxy controller: connection failures and ping badges.
#pragma once

#include <string_view>

namespace talvero {

// Thrown as a ProxyTextError before anything is fetched, so it reaches error() unchanged.
inline constexpr std::string_view kProxyUnavailableText = "اتصال با پروکسی روی این دستگاه در دسترس نیست";
inline constexpr std::string_view kSealedConfigFailedText = "دریافتِ امنِ تنظیمات ممکن نشد؛ یک بار از حساب خارج و دوباره وارد شوید.";
inline constexpr std::string_view kConnectFailedText = "اتصال برقرار نشد؛ سرورِ دیگری را امتحان کنید.";
inline constexpr std::string_view kSavedServerGoneText = "سرورِ قبلی دیگر در فهرست نیست؛ یکی دیگر انتخاب کنید";
// Used when a round fails without a more specific pingError.
inline constexpr std::string_view kPingIncompleteText = "پینگ کامل نشد؛ دوباره امتحان کنید.";

inline constexpr std::string_view kNoAnswerText = "بی\u200cپاسخ";

}  // namespace talvero
