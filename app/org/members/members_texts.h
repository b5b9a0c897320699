// Texts of the members list, the member options and the invitation prompt.
#pragma once

namespace talvero::members_texts {

// Starts with its own space so that it can follow a name directly; kDeniedSuffix does the same,
// while kSubtitleJoin brings a space on both sides.
inline constexpr const char* kOwnerSuffix = " (مدیر)";
inline constexpr const char* kSubtitleJoin = " · ";
inline constexpr const char* kAccountsJoin = "، ";
inline constexpr const char* kDeniedSuffix = " بخش غیرفعال";
inline constexpr const char* kActive = "عضو";
inline constexpr const char* kInvited = "در انتظار پاسخ";
inline constexpr const char* kDeclined = "ردشده";
inline constexpr const char* kOptions = "گزینه‌ها";
inline constexpr const char* kPermissions = "دسترسی‌ها";
inline constexpr const char* kRename = "تغییر نام";
inline constexpr const char* kMemberNamePrompt = "نام عضو";
inline constexpr const char* kInviteAgain = "دعوت دوباره";
inline constexpr const char* kRemoveFromOrg = "حذف از سازمان";
inline constexpr const char* kClearInvite = "پاک کردن دعوت";
// Ends with a space, so the text appended to it needs none of its own.
inline constexpr const char* kPermissionsTitlePrefix = "دسترسی‌های ";
inline constexpr const char* kPermissionsSubtitle =
    "بخش‌های خاموش برای این عضو نمایش داده نمی‌شود و قابل استفاده نیست. تغییر بلافاصله اعمال می‌شود.";
inline constexpr const char* kApplyToAll = "همین تنظیم برای همهٔ اعضا اعمال شود";
inline constexpr const char* kSave = "ذخیره";
inline constexpr const char* kInviteTitle = "دعوت اعضا";
inline constexpr const char* kInviteSubtitle =
    "در هر خط یک شماره وارد کنید؛ نوشتن نام پس از شماره اختیاری است. دعوت از طریق پیامک ارسال می‌شود و عضویت "
    "پس از پذیرش دعوت ثبت می‌گردد.";
inline constexpr const char* kSendInvites = "ارسال دعوت";
// Two sample lines for the two accepted forms, a number followed by a name and a number alone, as
// kInviteSubtitle explains.
inline constexpr const char* kInviteHint = "09123456789 کاربر نمونه\n09351234567";
// The limit of 50 is spelled out in Persian digits, so a change to the limit that inviteMembers
// applies has to be made here too.
inline constexpr const char* kTooManyNumbers = "هر بار حداکثر ۵۰ شماره.";

}  // namespace talvero::members_texts
