// Every user-visible text of the profile-completion page and the account page.
#pragma once

namespace talvero::profile_texts {

// Profile completion.
inline constexpr const char* kEyebrow = "فقط یک قدم مانده";
inline constexpr const char* kTitle = "تکمیل پروفایل";
inline constexpr const char* kSubtitle = "برای تکمیل ثبت‌نام اطلاعات زیر را وارد کنید";
inline constexpr const char* kFirstName = "نام";
inline constexpr const char* kLastName = "نام خانوادگی";
inline constexpr const char* kMessenger = "پیام‌رسان";
inline constexpr const char* kTelegram = "تلگرام";
inline constexpr const char* kBale = "بله";
// contactLabel() picks this label only while the messenger value is "telegram"; any other value
// gets kBaleId.
inline constexpr const char* kTelegramId = "آیدی تلگرام";
inline constexpr const char* kBaleId = "آیدی بله";
inline constexpr const char* kContactHint = "@username";
inline constexpr const char* kSave = "ذخیره و ادامه";
inline constexpr const char* kLogout = "خروج";
// Handed to fail() together with the exception when saving or reloading throws, unless that
// failure ended the session.
inline constexpr const char* kSaveFailed = "خطا در ذخیره پروفایل.";

// Account page.
inline constexpr const char* kAccountTitle = "حساب کاربری";
inline constexpr const char* kAccountSubtitle = "اطلاعات حساب و خلاصهٔ خریدهای شما.";
inline constexpr const char* kDefaultName = "کاربر تالورو";
// The trailing space matters: accountView() appends the date directly, so without it word and date
// would run together.
inline constexpr const char* kMemberSince = "عضو از ";
inline constexpr const char* kPhone = "شماره موبایل";
inline constexpr const char* kJoined = "تاریخ عضویت";
inline constexpr const char* kPurchaseCount = "تعداد خرید";
inline constexpr const char* kPurchaseTotal = "مجموع خرید";
// Replaces a phone or contact id that is absent; one that is present but empty is shown as it is.
inline constexpr const char* kNone = "—";

}  // namespace talvero::profile_texts
