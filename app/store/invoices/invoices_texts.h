// Every user-visible text of the invoices list.
#pragma once

namespace talvero::invoices_text {

inline constexpr const char* kTitle = "فاکتورها";
inline constexpr const char* kSubtitle = "سابقهٔ خریدها و وضعیت پرداخت هرکدام.";
inline constexpr const char* kEmptyTitle = "هنوز فاکتوری ندارید";
inline constexpr const char* kEmptyMessage = "پس از اولین خرید، فاکتور آن در این صفحه نمایش داده می‌شود.";
inline constexpr const char* kLoadError = "خطا در دریافت سفارش‌ها";

// Status pills.
inline constexpr const char* kPaid = "پرداخت‌شده";
inline constexpr const char* kPending = "در انتظار پرداخت";
inline constexpr const char* kFailed = "ناموفق";
inline constexpr const char* kCanceled = "لغوشده";
inline constexpr const char* kUnknown = "نامشخص";

// The card's meta row (the payments card uses them too).
inline constexpr const char* kAmount = "مبلغ";
inline constexpr const char* kDate = "تاریخ";
inline constexpr const char* kNoDate = "—";

}  // namespace talvero::invoices_text
