// Every user-visible text of the my-subscriptions page.
#pragma once

namespace talvero::my_subscriptions_text {

// Heads both the error list and the content list and names the page frame.
inline constexpr const char* kTitle = "اشتراک من";
inline constexpr const char* kSubtitle =
    "اشتراک‌های فعال‌تان را از این‌جا باز کنید، وضعیتشان را ببینید و پیش از پایان تمدید کنید.";
// Handed to the load as its failure text; a silent reload swallows its failure and does not show
// it.
inline constexpr const char* kLoadFailed = "خطا در دریافت اشتراک‌ها";
// Shown in the info dialog when the subscription has no workspace.
inline constexpr const char* kCannotOpen = "این سرویس فعلاً در اپ باز نمی‌شود. صفحه را تازه کنید یا بعداً تلاش کنید.";

// Banners.
inline constexpr const char* kGiftBanner = "یک هدیه دارید";
inline constexpr const char* kGiftAction = "دیدن و فعال‌سازی";
inline constexpr const char* kInviteBanner = "به یک سازمان دعوت شده‌اید";
inline constexpr const char* kInviteAction = "دیدن دعوت";

// Appears under the grid only when at least one subscription is listed.
inline constexpr const char* kSpeedNote =
    "اگر سرعت پایین بود، اینترنت خود را تغییر دهید (وای‌فای / دیتای موبایل یا اپراتور دیگر)";

// The card.
inline constexpr const char* kOrdinalPrefix = "اشتراک ";
inline constexpr const char* kPaused = "متوقف";
inline constexpr const char* kQueued = "در صف تخصیص";
inline constexpr const char* kAwaitingDelivery = "در انتظار تحویل";
// Begins with a space so that it can be appended straight to other text.
inline constexpr const char* kDaysLeftSuffix = " مانده";
inline constexpr const char* kActive = "فعال";

// The waiting notice is one sentence in three pieces, with the middle one bold. Spaces at the
// seams belong to the pieces: the bold one begins with its own, and the tail needs none before its
// semicolon.
inline constexpr const char* kWaitingText = "به‌محض آزاد شدن ظرفیت، اکانت تخصیص داده می‌شود و";
inline constexpr const char* kWaitingBold = " زمان اشتراک از همان لحظه شروع می‌شود";
inline constexpr const char* kWaitingTail = "؛ انتظار از اعتبار شما کم نمی‌کند.";
// The page puts a space and the product's duration between this text and the bold tail, so the
// sentence reads correctly only with all the parts in that order.
inline constexpr const char* kPreorderText = "پیش‌خرید شما ثبت شده است. اکانت پس از تست و تایید فعال می‌شود و";
inline constexpr const char* kPreorderBoldTail = " اعتبار از همان لحظه شروع می‌شود";
inline constexpr const char* kPreorderTail = ".";
inline constexpr const char* kPausedNotice =
    "سازمان این اکانت را هنوز تمدید نکرده؛ روزهای باقی‌ماندهٔ شما محفوظ است و با تمدید برمی‌گردد.";

// These three label the button of a card that cannot be opened yet. Paused takes the first, a
// preorder the approval text, and other waiting cards the account text.
inline constexpr const char* kAwaitOrganisation = "منتظر تمدید سازمان";
inline constexpr const char* kAwaitAccount = "در انتظار تخصیص اکانت";
inline constexpr const char* kAwaitApproval = "در انتظار تایید و تحویل";
inline constexpr const char* kOpen = "ورود";
// The accessible name of "ورود": which service it opens ("ورود به " + name,
// then "، " + the ordinal pill's text on a card that has one).
inline constexpr const char* kOpenNamePrefix = "ورود به ";
// Carries the comma and the space itself; the ordinal prefix and the number follow directly.
inline constexpr const char* kOpenNameOrdinal = "، ";
inline constexpr const char* kRenew = "تمدید";

// The credit bar.
inline constexpr const char* kCreditUntil = "اعتبار تا ";
inline constexpr const char* kOrganisationAccess = "دسترسی مدیر سازمان";
inline constexpr const char* kCreditLeft = "اعتبار باقی‌مانده";

// The last tile.
inline constexpr const char* kBuyAnother = "خرید اشتراک جدید";
inline constexpr const char* kBuyFirst = "خرید اشتراک";
inline constexpr const char* kBuyAnotherText =
    "سرویس‌ها و پلن‌های دیگر را ببینید و اشتراک تازه بخرید؛ هر اشتراک روی اکانت جداگانه‌ی خودش فعال می‌شود.";
// The compiler joins the two literals, so the space that ends the first is the only gap between
// the words at the seam.
inline constexpr const char* kBuyFirstText =
    "هنوز اشتراک فعالی ندارید. سرویس هوش مصنوعی موردنظرتان را از بخش محصولات انتخاب کنید؛ پس از پرداخت، اشتراک "
    "همین‌جا نمایش داده می‌شود.";
inline constexpr const char* kShowProducts = "مشاهده‌ی محصولات";

}  // namespace talvero::my_subscriptions_text
