// Every user-visible text of the proxy page.
#pragma once

namespace talvero::proxy_page_text {

// Holds the page's Persian texts as plain constants, used by the page for titles and labels and by
// the view model for the status line and the advice. Some are whole sentences; others are pieces
// that ProxyPageViewModel joins with a server label or a time, and the spaces and brackets at
// their edges are part of the result.
inline constexpr const char* kTitle = "اتصال با پروکسی";
inline constexpr const char* kSubtitle =
    "اگر پنل یا فضای کاری برایت کند باز می‌شود، اتصال با پروکسی را روشن کن و سروری که پینگِ کمتری دارد را انتخاب کن. "
    "فضای کاری مثل قبل از پنل باز می‌شود؛ فقط مسیرِ دستگاهِ تو تا پنل عوض می‌شود.";

// Status card.
inline constexpr const char* kConnecting = "در حال وصل شدن…";
inline constexpr const char* kOff = "خاموش — اتصالِ مستقیم";
// Keeps its trailing space: the server's label, or kChosenServer when there is none, follows
// directly.
inline constexpr const char* kConnectedVia = "وصل از راهِ ";
inline constexpr const char* kChosenServer = "سرورِ انتخاب‌شده";

// Server list.
inline constexpr const char* kServersTitle = "سرورها";
inline constexpr const char* kServersSubtitle =
    "پینگ از اینترنتِ خودت، از راهِ هر سرور تا سرورِ تالورو. کم‌پینگ‌ترین بالای فهرست است.";
inline constexpr const char* kMeasure = "پینگ دوباره";
inline constexpr const char* kMeasuring = "در حال پینگ…";
inline constexpr const char* kDirectTitle = "اتصالِ مستقیم";
inline constexpr const char* kDirectSubtitle = "بدونِ پروکسی";
inline constexpr const char* kEmptyTitle = "سروری تعریف نشده";
inline constexpr const char* kEmptyMessage = "فعلاً سروری برای اتصال با پروکسی تعریف نشده است.";

// Advice card.
inline constexpr const char* kNoRoute = "هیچ مسیری پاسخ نداد؛ اینترنتِ دستگاه را بررسی کن و دوباره پینگ بگیر.";
// Left open here: advice() adds the Persian digits and " ms)", so 85 ends as (۸۵ ms).
inline constexpr const char* kDirectFasterTitle = "اتصالِ مستقیم برای تو سریع‌تر است (";
inline constexpr const char* kDirectFasterText = "هیچ سروری مسیرِ تو را کوتاه‌تر نمی‌کند؛ پروکسی را خاموش بگذار.";
inline constexpr const char* kTurnOff = "پروکسی را خاموش کن";
inline constexpr const char* kBestRouteTitle = "بهترین مسیر برای تو: ";
inline constexpr const char* kDirectSilentText = "اتصالِ مستقیم پاسخ نداد؛ از راهِ این سرور وصل شو.";
// Stands before the direct time, with kFasterThanDirectTail after it; that tail already closes the
// bracket.
inline constexpr const char* kFasterThanDirect = "از اتصالِ مستقیم (";
inline constexpr const char* kFasterThanDirectTail = " ms) سریع‌تر است.";
inline constexpr const char* kConnectVia = "از راهِ ";
inline constexpr const char* kConnectViaTail = " وصل شو";

}  // namespace talvero::proxy_page_text
