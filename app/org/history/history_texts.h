// Texts of the organisation's chat history.
#pragma once

namespace talvero::history_texts {

inline constexpr const char* kTitle = "تاریخچهٔ گفت‌وگوها";
inline constexpr const char* kSubtitle = "گفت‌وگوهای انجام‌شده روی اکانت‌های سازمان، به تفکیک هر کاربر.";
// Given to failureText with the exception; the result becomes the error state or a snack.
inline constexpr const char* kLoadFailed = "تاریخچه خوانده نشد";
inline constexpr const char* kSearchHint = "جست‌وجو در عنوان";
inline constexpr const char* kSearch = "جست‌وجو";
inline constexpr const char* kMore = "نمایش بیشتر";
inline constexpr const char* kEmptyTitle = "گفت‌وگویی یافت نشد";
inline constexpr const char* kEmptyText = "گفت‌وگوهای اعضا پس از نخستین پیام در اینجا نمایش داده می‌شوند.";
inline constexpr const char* kOpen = "مشاهده";
// Stands between member, account and date in a chat row, and between name and count on a chip.
inline constexpr const char* kJoin = " · ";

}  // namespace talvero::history_texts
