// Every user-visible text of the products page and its cards.
#pragma once

namespace talvero::products_text {

inline constexpr const char* kTitle = "محصولات";
inline constexpr const char* kSubtitle =
    "سرویس موردنظرتان را انتخاب کنید. از هر سرویس می‌توانید چند اشتراک مستقل داشته باشید.";
// Passed to runLoad by ProductsViewModel::loadProducts, so one text covers a failed products
// request and a failed subscriptions request alike.
inline constexpr const char* kLoadFailed = "خطا در دریافت اطلاعات";
inline constexpr const char* kEmptyTitle = "هنوز محصولی تعریف نشده";
inline constexpr const char* kEmptyMessage = "به‌زودی اشتراک‌های قابل خرید در این صفحه نمایش داده می‌شوند.";
// Not the same string as kPillComingSoon and kComingSoon, which are written without the joiner, so
// replacing one wording does not reach the other.
inline constexpr const char* kComingSoonHeader = "به‌زودی";
inline constexpr const char* kComingSoonSubtitle = "این محصولات به‌زودی قابل خرید می‌شوند.";
inline constexpr const char* kReviewTooltip = "ثبت نظر و امتیاز";

// Active subscriptions strip: kOneActive, or the count + kManyActive.
inline constexpr const char* kOneActive = "یک اشتراک فعال از این سرویس دارید";
// The leading space separates the words from the count put before them; for a single subscription
// kOneActive spells the number out instead.
inline constexpr const char* kManyActive = " اشتراک فعال از این سرویس دارید";
inline constexpr const char* kManage = "مدیریت";

// Countdown strip.
inline constexpr const char* kPresaleEnds = "تا پایان پیش‌فروش";
// formatCountdown: days + kCountdownDays + clock.
inline constexpr const char* kCountdownDays = " روز و ";

// Pre-order notice of an untiered product: kPreorderNotice, then bold
// formatDays(days) + kPreorderBold, then kPreorderTail.
inline constexpr const char* kPreorderNotice =
    "این محصول پیش‌خرید است. پس از پرداخت، اکانت بلافاصله تحویل داده نمی‌شود؛ ابتدا اکانت توسط ما تست و تایید "
    "می‌شود و سپس به شما اختصاص می‌یابد. ";
// Starts with a space because the formatDays text goes directly before it.
inline constexpr const char* kPreorderBold = " اشتراک از لحظه‌ی تخصیص شروع می‌شود";
// Opens with the comma that closes the bold part, so nothing may be inserted between the two.
inline constexpr const char* kPreorderTail = "، نه از لحظه‌ی پرداخت.";

// Price block.
inline constexpr const char* kTierPrices = "قیمت پلن‌ها";
// Presale wording is about a special price before a deadline; pre-order wording (kPillPreorder,
// kPreorderNotice) is about delivery after payment. Keep the two terms apart when editing.
inline constexpr const char* kPresalePrice = "قیمت پیش‌فروش";
inline constexpr const char* kPrice = "قیمت";
// The trailing space keeps the text that follows apart from this word.
inline constexpr const char* kFrom = "از ";
inline constexpr const char* kDuration = "مدت";

// Status pills.
inline constexpr const char* kPillWaiting = "در صف انتظار";
inline constexpr const char* kPillComingSoon = "بزودی";
inline constexpr const char* kPillPresale = "پیش‌فروش";
inline constexpr const char* kPillPreorder = "پیش‌خرید";

// Waiting notice: prefix + text, bold, tail.
inline constexpr const char* kQueuedText =
    "پرداخت شما ثبت شد و در صف انتظار هستید. به‌محض آزاد شدن ظرفیت، اکانت تخصیص داده می‌شود و ";
// Needs no leading space: kQueuedText already ends in one, while kQueuedTail brings its own.
inline constexpr const char* kQueuedBold = "زمان اشتراک از همان لحظه شروع می‌شود";
inline constexpr const char* kQueuedTail = " (انتظار از اعتبار شما کم نمی‌کند).";
inline constexpr const char* kWaitingPreorderText =
    "پیش‌خرید شما ثبت و پرداخت شد. اکانت در حال آماده‌سازی و تست است؛ به‌محض تایید، برای شما فعال می‌شود و ";
// bold: formatDays(days) + kWaitingPreorderBold
inline constexpr const char* kWaitingPreorderBold = " اعتبار از همان لحظه شروع می‌شود";
// Begins with the full stop that ends the bold sentence, hence no space in front.
inline constexpr const char* kWaitingPreorderTail = ". مدت انتظار از اشتراک شما کم نمی‌شود.";
inline constexpr const char* kPrefixJoin = ": ";

// Action button.
inline constexpr const char* kBuyOtherTier = "خرید پلن دیگر";
// Goes with the pre-order wait, where the account is still being tested; kAwaitingAccount matches
// the queue for free capacity described in kQueuedText.
inline constexpr const char* kAwaitingDelivery = "در انتظار تایید و تحویل";
inline constexpr const char* kAwaitingAccount = "در انتظار تخصیص اکانت";
inline constexpr const char* kComingSoon = "بزودی";
inline constexpr const char* kBuyAnother = "خرید اشتراک دیگر";
inline constexpr const char* kPickTierAndBuy = "انتخاب پلن و خرید";
inline constexpr const char* kBuy = "خرید";
// Tiers and duration plans use different words on screen: kPickTierAndBuy and kBuyOtherTier name
// the tier, this one the duration package.
inline constexpr const char* kPickPlanAndBuy = "انتخاب پکیج و خرید";
inline constexpr const char* kPresaleBuy = "پیش‌خرید با قیمت ویژه";
inline constexpr const char* kPreorderBuy = "پیش‌خرید";

}  // namespace talvero::products_text
