// Every user-visible text of the login page and the device-limit dialog.
#pragma once

namespace talvero::login_texts {

// Header row and hero.
inline constexpr const char* kProductName = "تالورو";
inline constexpr const char* kEyebrow = "پنل اشتراکی تالورو";
inline constexpr const char* kTitle = "ورود یا ثبت‌نام";
inline constexpr const char* kSubtitleSms = "برای ورود، شماره موبایل خود را وارد کنید";
inline constexpr const char* kSubtitlePassword = "شماره موبایل و رمز عبور خود را وارد کنید";
// Names five digits, as do the five dashes of kCodeHint and the message kCodeLength; a different
// code length means editing all three.
inline constexpr const char* kSubtitleCode = "کد ۵ رقمی پیامک‌شده را وارد کنید";

// Phone step.
inline constexpr const char* kPhoneLabel = "شماره موبایل";
inline constexpr const char* kPhoneHint = "09xxxxxxxxx";
inline constexpr const char* kPasswordLabel = "رمز عبور";
// Serves as the eye button's tooltip and, through setButton, as its accessible name, so it has to
// make sense without the icon. The same holds for kHidePassword.
inline constexpr const char* kShowPassword = "نمایش رمز";
inline constexpr const char* kHidePassword = "پنهان کردن رمز";
inline constexpr const char* kContinue = "ادامه";
inline constexpr const char* kLogin = "ورود";
inline constexpr const char* kUsePassword = "ورود با رمز عبور";
inline constexpr const char* kUseSms = "ورود با کد پیامکی";

// Code step.
inline constexpr const char* kCodeLabel = "کد تأیید";
inline constexpr const char* kCodeHint = "-----";
// The trailing space parts it from the phone number, which the page puts right after it in a
// separate label with no box spacing.
inline constexpr const char* kSentTo = "ارسال‌شده به ";
inline constexpr const char* kChangeNumber = "تغییر شماره";
inline constexpr const char* kResend = "ارسال مجدد کد";
// The seconds go between this and kResendWaitAfter, so the one ends and the other begins with a
// space.
inline constexpr const char* kResendWaitBefore = "ارسال مجدد کد تا ";
inline constexpr const char* kResendWaitAfter = " ثانیه دیگر";

// VPN panel.
inline constexpr const char* kVpnTitle = "VPN روشن است";
inline constexpr const char* kVpnText =
    "برای استفاده از تالورو باید VPN را خاموش کنی. سرویس ما خودش اتصال امن را برقرار می‌کند و با VPN روشن کار "
    "نمی‌کند.";
inline constexpr const char* kVpnRecheck = "خاموش کردم، بررسی کن";

// Failures (snack bar).
inline constexpr const char* kVpnFirst = "ابتدا VPN را خاموش کن.";
// The text writes its digits in Persian, while the phone field holds ASCII digits once
// acceptDigits has run.
inline constexpr const char* kBadPhone = "شماره موبایل باید با ۰۹ شروع شود و ۱۱ رقم باشد.";
inline constexpr const char* kSendFailed = "خطا در ارسال کد.";
// This is a message; the kCodeLength that the page passes to set_max_length is a number from
// outside this namespace.
inline constexpr const char* kCodeLength = "کد ۵ رقمی را وارد کنید.";
inline constexpr const char* kLoginFailed = "خطا در ورود.";
inline constexpr const char* kEmptyPassword = "رمز عبور را وارد کنید.";
inline constexpr const char* kFreeDeviceFailed = "خارج کردن دستگاه انجام نشد.";

// Device-limit dialog.
inline constexpr const char* kDeviceLimitTitle = "سقف دستگاه‌ها پر است";
inline constexpr const char* kDeviceLimitIntro =
    "حسابت روی دستگاه‌های زیر فعال است. برای ورود با این گوشی، یکی را خارج کن.";
// Takes the place of the tiles when the slot lists no devices.
inline constexpr const char* kNoDevices = "دستگاهی برای نمایش نیست.";
inline constexpr const char* kSignOutDevice = "خروج از این دستگاه";
inline constexpr const char* kCancel = "انصراف";
inline constexpr const char* kLastActivityUnknown = "آخرین فعالیت: نامشخص";
inline constexpr const char* kActiveNow = "همین حالا فعال";
// Ends in a space, and the three units below begin with one, so a number fits between: this, 5,
// kMinutesAgo.
inline constexpr const char* kLastActivity = "آخرین فعالیت: ";
inline constexpr const char* kMinutesAgo = " دقیقه پیش";
inline constexpr const char* kHoursAgo = " ساعت پیش";
inline constexpr const char* kDaysAgo = " روز پیش";

}  // namespace talvero::login_texts
