// Every user-visible text of the payments list.
#pragma once

namespace talvero::payments_text {

inline constexpr const char* kTitle = "پرداخت‌ها";
inline constexpr const char* kSubtitle = "تراکنش‌های ثبت‌شده روی حساب شما.";
inline constexpr const char* kEmptyTitle = "پرداختی ثبت نشده است";
inline constexpr const char* kEmptyMessage =
    "هر تراکنشی که از طریق درگاه انجام دهید، همراه با کد پیگیری اینجا ثبت می‌شود.";
inline constexpr const char* kLoadError = "خطا در دریافت پرداخت‌ها";

// A payment without a product name.
inline constexpr const char* kDefaultProductName = "محصول";

// Methods.
inline constexpr const char* kWallet = "کیف پول";
inline constexpr const char* kGateway = "درگاه";
inline constexpr const char* kManual = "دستی";

// Status pills.
inline constexpr const char* kSuccess = "موفق";
inline constexpr const char* kFailed = "ناموفق";

inline constexpr const char* kTrackingCode = "کد پیگیری";

}  // namespace talvero::payments_text
