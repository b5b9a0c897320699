// Every user-visible text of the wallet and its top-up.
#pragma once

#include "app/core/paid/paid_call.h"

namespace talvero::wallet_text {

inline constexpr const char* kTitle = "کیف پول";
inline constexpr const char* kSubtitle = "موجودی خود را شارژ کنید و هنگام خرید، بدون رفتن به درگاه پرداخت کنید.";
// The text loadWallet hands to runLoad for a failed load; a silent load swallows its failure, so
// it stays unseen there.
inline constexpr const char* kLoadFailed = "خطا در دریافت کیف پول";
inline constexpr const char* kHistoryHeader = "گردش حساب";
inline constexpr const char* kEmptyTitle = "هنوز تراکنشی ندارید";
inline constexpr const char* kEmptyMessage =
    "پس از اولین شارژ یا اولین بازگشت وجه، گردش حساب شما اینجا نمایش داده می‌شود.";

// Balance card.
inline constexpr const char* kBalanceLabel = "موجودی کیف پول";
inline constexpr const char* kReturnsLabel = "مجموع بازگشت وجه و پاداش";
inline constexpr const char* kReturnsLine = "آنچه تا امروز از خریدها و معرفی‌ها به کیف پول شما برگشته";

// How-it-works card.
inline constexpr const char* kHowTitle = "چطور شارژ می‌شود؟";
// Names no percentage, so it needs no figures from the panel.
inline constexpr const char* kHowGeneral =
    "از خریدهایی که با درگاه پرداخت انجام می‌دهید و از خریدِ کسانی که با کد معرف شما ثبت‌نام می‌کنند، بخشی به "
    "کیف پول شما برمی‌گردد.";
// With both percentages: kHowStart, cashback + kPercentSign (bold), kHowMiddle,
// referral + kPercentSign (bold), kHowEnd.
inline constexpr const char* kHowStart = "از هر خریدی که با درگاه پرداخت انجام دهید، ";
// Keeps a space at both ends because the pieces are joined as they stand: with 5 and 10 the line
// reads kHowStart, 5٪, this text, 10٪, kHowEnd.
inline constexpr const char* kHowMiddle =
    " مبلغ به کیف پول شما برمی‌گردد. هر کسی هم که با کد معرف شما ثبت‌نام کند، از هر خرید او ";
// Limits both rewards to purchases paid through the gateway; a change of that rule must change
// kHowStart and kHowGeneral too.
inline constexpr const char* kHowEnd =
    " به کیف پول شما اضافه می‌شود — آن خرید هم باید از درگاه پرداخت انجام شده باشد.";
// The Arabic percent sign, not the ASCII one.
inline constexpr const char* kPercentSign = "٪";

// Top-up card.
inline constexpr const char* kTopUpTitle = "افزایش موجودی";
inline constexpr const char* kAmountLabel = "مبلغ (تومان)";
inline constexpr const char* kDefaultHint = "100000";
inline constexpr const char* kRangeFrom = "از ";
// Carries the spaces on both sides of the word; kRangeFrom ends with its own.
inline constexpr const char* kRangeTo = " تا ";
inline constexpr const char* kPayAndTopUp = "پرداخت و شارژ";
inline constexpr const char* kEnterAmount = "مبلغ را وارد کنید.";
// kMinStart + formatToman(min) + kBoundEnd; the same with kMaxStart.
inline constexpr const char* kMinStart = "حداقل مبلغ شارژ ";
inline constexpr const char* kMaxStart = "حداکثر مبلغ شارژ ";
// Starts with the space that parts it from the formatted amount before it.
inline constexpr const char* kBoundEnd = " است.";
// Thrown by topUpAnswer when the panel's answer holds no payment address.
inline constexpr const char* kGatewayFailed = "اتصال به درگاه پرداخت ناموفق بود.";
// A top-up whose answer was lost: the wallet reloads.
inline constexpr const char* kLostAnswer = kPaidCallLostAnswerText;
// The top-up request succeeded here, but opening the payment page threw.
inline constexpr const char* kOpenFailed = "باز کردن درگاه پرداخت ممکن نشد. دوباره تلاش کنید.";
// Shown for six seconds once the page was opened; the poll starts on the return to the app.
inline constexpr const char* kReturnAfterPaying = "پس از پرداخت به اپ برگردید؛ موجودی چند لحظه بعد به‌روز می‌شود.";
inline constexpr const char* kCharged = "کیف پول شما شارژ شد.";

// Transaction row: "موجودی: " + balance after.
inline constexpr const char* kBalanceAfter = "موجودی: ";

}  // namespace talvero::wallet_text
