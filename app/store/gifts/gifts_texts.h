// Every user-visible text of the gifts.
#pragma once

namespace talvero::gifts_text {

// Page and header.
inline constexpr const char* kTitle = "هدیه";
inline constexpr const char* kSubtitle = "برای دوستتان اشتراک بخرید؛ با پیامک خبردار می‌شود و خودش فعالش می‌کند.";
inline constexpr const char* kLoadError = "خطا در دریافت هدیه‌ها";

// A pending received gift.
inline constexpr const char* kSentToYouSuffix = " برای شما هدیه فرستاده";  // after fromName
// The blanks on both sides belong to the text, so the parts are joined without adding any.
inline constexpr const char* kTitleSeparator = " · ";
// Starts with a blank because it follows a number directly: 30 gives "30 days" in Persian.
inline constexpr const char* kDaySuffix = " روز";
inline constexpr const char* kClaimDeadlinePrefix = "مهلت فعال‌سازی: ";
inline constexpr const char* kClaim = "فعال‌سازی";
inline constexpr const char* kExtend = "اضافه به اشتراک فعلی";

// Giving a gift.
inline constexpr const char* kGiveTitle = "هدیه بده";
inline constexpr const char* kGiveSubtitle = "سرویس را انتخاب کنید، شمارهٔ دوستتان را بنویسید و پرداخت کنید.";
inline constexpr const char* kNoPlansTitle = "فعلاً اشتراکی برای هدیه دادن آماده نیست";
inline constexpr const char* kNoPlansMessage = "به‌محض باز شدن ظرفیت، همین‌جا نمایش داده می‌شود.";
// Brings its own separator, the same as kTitleSeparator, so it is appended without another one.
inline constexpr const char* kPreorderSuffix = " · پیش‌خرید";
inline constexpr const char* kPhoneLabel = "شمارهٔ موبایل گیرنده";
// A sample of 11 digits, one more than kGiftPhoneMinDigits asks for.
inline constexpr const char* kPhoneHint = "09121234567";
inline constexpr const char* kPhoneNote = "لازم نیست قبلاً در تالورو ثبت‌نام کرده باشد.";
inline constexpr const char* kFromNameLabel = "نام شما";
inline constexpr const char* kFromNameNote = "در پیامک و کارت هدیه نوشته می‌شود.";
inline constexpr const char* kMessageLabel = "پیام (اختیاری)";
inline constexpr const char* kChoosePlan = "انتخاب سرویس";
inline constexpr const char* kPayPrefix = "پرداخت ";  // then the price
inline constexpr const char* kGiveNote =
    "زمان اشتراک از لحظه‌ای شروع می‌شود که گیرنده فعالش کند. اگر در مهلت فعال نکند، کل مبلغ به کیف پولتان برمی‌گردد.";

// Buying.
inline constexpr const char* kPhoneIncomplete = "شمارهٔ موبایل گیرنده را کامل بنویسید.";
inline constexpr const char* kMethodSheetTitlePrefix = "هدیهٔ ";  // then the product name
inline constexpr const char* kSent = "هدیه فرستاده شد.";
inline constexpr const char* kBackAfterPaying = "پس از پرداخت به اپ برگردید.";
// Does not say that the purchase failed, since it may have gone through before the answer was
// lost. The quoted heading has to stay equal to kHistoryTitle, and "right below" holds only while
// the history sits under the form.
inline constexpr const char* kLostAnswer =
    "پاسخ سرور نرسید. پیش از خریدِ دوباره، «سابقهٔ هدیه‌ها» را همین پایین ببینید.";
inline constexpr const char* kBuyFailed = "خرید هدیه ناموفق بود.";
inline constexpr const char* kPaidAndSent = "پرداخت انجام شد و هدیه فرستاده شد.";

// Cancelling.
inline constexpr const char* kCancel = "لغو";
inline constexpr const char* kCancelTitle = "لغو هدیه";
// Begins with a blank and carries the verb, so the amount before it needs its currency but no
// further words.
inline constexpr const char* kCancelMessageSuffix =
    " به کیف پول شما برمی‌گردد و گیرنده دیگر نمی‌تواند هدیه را فعال کند.";  // after the amount
inline constexpr const char* kCancelConfirm = "لغو هدیه";
inline constexpr const char* kCancelled = "هدیه لغو شد و مبلغ به کیف پولتان برگشت.";
inline constexpr const char* kCancelFailed = "لغو هدیه ناموفق بود.";

// Activating.
inline constexpr const char* kConfirm = "تأیید";
inline constexpr const char* kClaimTitle = "فعال‌سازی هدیه";
// The sentence is productName, this, the days and kClaimMessageSuffix. The suffix has no word for
// days, so the middle part must bring it, as kDaySuffix does.
inline constexpr const char* kClaimFor = " برای ";  // productName + this + days
inline constexpr const char* kClaimMessageSuffix = " فعال می‌شود و زمانش از همین حالا شروع می‌شود.";
inline constexpr const char* kExtendTitle = "اضافه به اشتراک فعلی";
// Here the days come first: 30 days, this, the product name, then kExtendMessageSuffix. Swapping
// the two values as in the claim sentence would break the meaning.
inline constexpr const char* kExtendTo = " به اشتراک ";  // days + this + productName
inline constexpr const char* kExtendMessageSuffix = " شما اضافه می‌شود.";
inline constexpr const char* kClaimedExtended = "روزهای هدیه به اشتراکتان اضافه شد.";
// For the state "queued": the time starts when a place becomes free, not at the claim, unlike what
// kClaimMessageSuffix announces.
inline constexpr const char* kClaimedQueued =
    "هدیه ثبت شد. با آزاد شدن اولین جا فعال می‌شود و زمانش از همان لحظه شروع می‌شود.";
// For the state "preorder": here the time starts at delivery, once the account is ready.
inline constexpr const char* kClaimedPreorder =
    "هدیه ثبت شد و بعد از آماده شدن اکانت تحویل می‌شود؛ زمانش از همان لحظه شروع می‌شود.";
// Also fits a claim answer without a state, which the repository reports as "active".
inline constexpr const char* kClaimedActive = "هدیه فعال شد؛ از «اشتراک من» وارد شوید.";
inline constexpr const char* kClaimFailed = "فعال‌سازی هدیه ناموفق بود.";

// History.
inline constexpr const char* kHistoryTitle = "سابقهٔ هدیه‌ها";
inline constexpr const char* kSentTo = " برای ";    // productName + this + phone
inline constexpr const char* kReceivedFrom = " از ";  // productName + this + fromName
inline constexpr const char* kPillWaitingUntil = "منتظر تا ";  // then the deadline
// Stands without a date, for a waiting gift whose claimBy is none; kPillWaitingUntil ends in a
// blank and needs one after it.
inline constexpr const char* kPillWaiting = "منتظر";
inline constexpr const char* kPillClaimed = "فعال شد";
// Differs from kPillCancelled in the cause only: both say that the money went back, and
// closeReason tells them apart.
inline constexpr const char* kPillExpired = "فعال نشد؛ مبلغ برگشت";
inline constexpr const char* kPillCancelled = "لغو شد؛ مبلغ برگشت";
inline constexpr const char* kPillReceived = "هدیه گرفتید";

}  // namespace talvero::gifts_text
