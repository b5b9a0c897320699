// Every user-visible text of the purchase and renewal flow.
#pragma once

namespace talvero::purchase_text {

// Titles of the payment-method sheet: kPreorder or kBuy, " ", the name; or
// kRenewPrefix + the subscription's name.
inline constexpr const char* kBuy = "خرید";
inline constexpr const char* kPreorder = "پیش‌خرید";
inline constexpr const char* kRenewPrefix = "تمدید ";

// Payment-method sheet.
inline constexpr const char* kAmountDue = "مبلغ قابل پرداخت: ";
inline constexpr const char* kGatewayTitle = "درگاه پرداخت";
inline constexpr const char* kGatewaySubtitle = "پرداخت اینترنتی با کارت بانکی";
inline constexpr const char* kWalletTitle = "کیف پول";
inline constexpr const char* kWalletBalance = "موجودی: ";
inline constexpr const char* kWalletAfter = " — پس از پرداخت: ";
inline constexpr const char* kWalletShort = " — کافی نیست؛ از بخش «کیف پول» شارژ کنید";

// Duration picker: kPlanPickerTitle + the product's name.
inline constexpr const char* kPlanPickerTitle = "انتخاب پکیج ";
inline constexpr const char* kPlanPickerSubtitle = "مدت اشتراک را انتخاب کنید.";
inline constexpr const char* kDaysPackage = " روزه";
inline constexpr const char* kDays = " روز";
inline constexpr const char* kToman = " تومان";

// Tier picker: kTierPickerTitle + the product's name.
inline constexpr const char* kTierPickerTitle = "انتخاب پلن ";
inline constexpr const char* kTierPickerSubtitle = "پلن موردنظرتان را انتخاب کنید.";
inline constexpr const char* kSubtitleJoin = " · ";
inline constexpr const char* kComingSoon = "بزودی";
inline constexpr const char* kWaiting = "در انتظار";

// Pre-order confirmation: the tier's title + kPreorderText, then bold
// formatDays(days) + kPreorderBold, then kPreorderTail.
inline constexpr const char* kPreorderText =
    " پیش‌خرید است. پس از پرداخت، اکانت بلافاصله تحویل داده نمی‌شود؛ ابتدا اکانت توسط ما تست و تایید می‌شود و "
    "سپس به شما اختصاص می‌یابد. ";
inline constexpr const char* kPreorderBold = " اشتراک از لحظه‌ی تخصیص شروع می‌شود";
inline constexpr const char* kPreorderTail = "، نه از لحظه‌ی پرداخت.";
inline constexpr const char* kContinuePreorder = "ادامه پیش‌خرید";
inline constexpr const char* kCancel = "انصراف";

// The info dialog's button.
inline constexpr const char* kOk = "باشه";

// Results. kLostAnswer also for a renewal: the request left and no
// readable answer came.
inline constexpr const char* kLostAnswer =
    "پاسخ سرور نرسید و معلوم نیست خرید انجام شده یا نه. پیش از خریدِ دوباره، «اشتراک من» و موجودیِ «کیف پول» را "
    "ببینید.";
inline constexpr const char* kGatewayOpenFailed = "باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کن.";
// kOrderRecordedStart + formatToman(amount) + kOrderRecordedEnd.
inline constexpr const char* kOrderRecordedStart = "سفارش ثبت شد (مبلغ ";
inline constexpr const char* kOrderRecordedEnd = ").\nدرگاه پرداخت به‌زودی فعال می‌شود.";
inline constexpr const char* kRefunded = "پرداخت انجام شد و مبلغ به کیف پولت برگشت.";
inline constexpr const char* kNotCompleted = "پرداخت کامل نشد. در صورت کسر وجه، تا ۷۲ ساعت برمی‌گردد.";
inline constexpr const char* kSuccessQueued =
    "پرداخت انجام شد ✅ ظرفیت فعلاً پر است؛ در صف هستی و با خالی شدنِ جا، اشتراکت خودکار فعال می‌شود.";
inline constexpr const char* kSuccessPreorder = "پرداخت انجام شد ✅ پیش‌خریدت ثبت شد و پس از تأیید فعال می‌شود.";
inline constexpr const char* kSuccessGift = "پرداخت انجام شد ✅ هدیه ثبت شد.";
inline constexpr const char* kSuccess = "پرداخت با موفقیت انجام شد. اشتراکت فعال شد ✅";

}  // namespace talvero::purchase_text
