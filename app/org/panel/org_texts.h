// Texts of the organisation panel: loads, actions, confirmations, the page's
// states, the application form, the accounts and the seats.
#pragma once

#include "app/core/paid/paid_call.h"

namespace talvero::org_texts {

// Loads and action outcomes.
inline constexpr const char* kLoadFailed = "خطا در دریافت اطلاعات سازمان";
// Borrows the paid call's own constant, so the wording for a lost answer is kept in one place;
// edit it there, or the panel's text parts from it.
inline constexpr const char* kNoAnswer = kPaidCallLostAnswerText;

// Invite summary pieces (after the count).
inline constexpr const char* kInvitedSuffix = " دعوت ارسال شد";
inline constexpr const char* kAlreadySuffix = " نفر پیش‌تر عضو شده‌اند";
// One count covers two causes, invited a short while ago or invitation declined, so the reader
// can't tell from it which of them applies.
inline constexpr const char* kTooSoonSuffix = " نفر به‌تازگی دعوت شده یا دعوت را نپذیرفته‌اند";
inline constexpr const char* kBadSuffix = " شماره نادرست بود";
// The Persian comma with its space goes between pieces. They carry no closing full stop, so they
// can be chained: "۳ دعوت ارسال شد، ۱ شماره نادرست بود".
inline constexpr const char* kSummaryJoin = "، ";

// Wallet shortfall dialog.
inline constexpr const char* kShortfallTitle = "موجودی کیف پول کافی نیست";
// The sentence runs start, amount needed, middle, balance, end; swapping the two amounts would
// reverse its meaning. The spaces are in the pieces, but no piece names a currency, so the amounts
// must bring their unit.
inline constexpr const char* kShortfallTextStart = "این کار ";
inline constexpr const char* kShortfallTextMiddle = " لازم دارد و موجودی شما ";
inline constexpr const char* kShortfallTextEnd = " است.";
inline constexpr const char* kShortfallButtonPrefix = "شارژ ";
inline constexpr const char* kWalletPageTitle = "کیف پول";

// Success texts of the actions.
inline constexpr const char* kApplied = "درخواست ثبت شد.";
inline constexpr const char* kInviteAccepted = "عضویت شما در سازمان ثبت شد.";
inline constexpr const char* kInviteDeclined = "دعوت رد شد.";
inline constexpr const char* kLeft = "از سازمان خارج شدید.";
inline constexpr const char* kRemoved = "حذف شد.";
inline constexpr const char* kSaved = "ذخیره شد.";
inline constexpr const char* kPermissionsSaved = "دسترسی‌ها ذخیره شد.";
// Speaks of an account in preparation, not an active one, in line with the confirmation, where the
// 30 days start only once the account is ready.
inline constexpr const char* kAccountRequested = "درخواست ثبت شد و اکانت در حال آماده‌سازی است.";
inline constexpr const char* kAutoRenewOn = "تمدید خودکار روشن شد.";
inline constexpr const char* kAutoRenewOff = "تمدید خودکار خاموش شد.";
// Reports the refund along with the cancellation, so it fits only when the money has gone back as
// well.
inline constexpr const char* kRequestCancelled = "درخواست لغو و مبلغ بازگردانده شد.";
inline constexpr const char* kAccountRenewed = "اکانت تمدید شد.";
inline constexpr const char* kSeatAdded = "دسترسی عضو فعال شد.";
inline constexpr const char* kSeatExtended = "تمدید شد.";
inline constexpr const char* kSeatRevoked = "دسترسی قطع شد.";
inline constexpr const char* kSeatRestored = "دسترسی برقرار شد.";

// Confirmations.
inline constexpr const char* kLeaveTitlePrefix = "خروج از ";
inline constexpr const char* kLeaveMessage = "دسترسی شما به اکانت‌های این سازمان بلافاصله قطع می‌شود.";
inline constexpr const char* kLeaveLabel = "خروج";
inline constexpr const char* kRemoveTitlePrefix = "حذف ";
// Two effects with different timing: access ends at once, while the member's capacity stays taken
// until the 30-day period is over. The invitation's message below warns of neither.
inline constexpr const char* kRemoveActiveMessage =
    "دسترسی این عضو به همهٔ اکانت‌های سازمان بلافاصله قطع می‌شود. ظرفیت او تا پایان دورهٔ ۳۰ روزه آزاد نمی‌شود.";
inline constexpr const char* kRemoveInviteMessage = "دعوت پاک می‌شود.";
inline constexpr const char* kRemoveLabel = "حذف";
inline constexpr const char* kRequestAccountTitlePrefix = "اکانت ";
// Starts with a space because the price comes before it. It tells the buyer three terms: the 30
// days run from readiness and not from payment, automatic renewal starts switched on, and the
// login details are not handed over. It has to change whenever those terms do.
inline constexpr const char* kRequestAccountMessageSuffix =
    " از کیف پول کسر می‌شود. دورهٔ ۳۰ روزه از زمان آماده‌شدن اکانت آغاز می‌شود و تمدید خودکار فعال است. "
    "اطلاعات ورود اکانت تحویل داده نمی‌شود.";
inline constexpr const char* kRequestAccountLabel = "پرداخت و ثبت";
inline constexpr const char* kCancelRequestTitle = "لغو درخواست";
inline constexpr const char* kCancelRequestMessage = "درخواست لغو و کل مبلغ به کیف پول شما بازگردانده می‌شود.";
inline constexpr const char* kCancelRequestLabel = "لغو درخواست";
// The quotation marks are split over prefix and suffix, with the account's name between them;
// using one without the other leaves a mark unpaired.
inline constexpr const char* kRenewTitlePrefix = "تمدید «";
inline constexpr const char* kRenewTitleSuffix = "»";
// Renewal has two meanings. An expired account starts a fresh 30 days once it is ready, while an
// active one has 30 days added, so 5 days left become 35. The suffix must match the account's
// state.
inline constexpr const char* kRenewExpiredMessageSuffix =
    " از کیف پول کسر می‌شود و دورهٔ ۳۰ روزه از زمان آماده‌شدن اکانت آغاز می‌شود.";
inline constexpr const char* kRenewActiveMessageSuffix = " از کیف پول کسر و ۳۰ روز به مدت اکانت افزوده می‌شود.";
inline constexpr const char* kRenewLabel = "تمدید";
// Member first, then account: prefix, member, middle, account, suffix. Only the account's name
// stands in quotation marks.
inline constexpr const char* kAddSeatTitlePrefix = "افزودن ";
inline constexpr const char* kAddSeatTitleMiddle = " به «";
inline constexpr const char* kAddSeatTitleSuffix = "»";
// Ends in "and", so it can't close a message: the price goes before it and a full sentence after
// it, such as kAddSeatMessage or kExtendSeatMessage. Those two also read correctly alone, when
// there is no price to name.
inline constexpr const char* kPriceDeductedPart = " از کیف پول کسر و ";
inline constexpr const char* kAddSeatMessage = "دسترسی ۳۰ روزهٔ این عضو از همین لحظه آغاز می‌شود.";
inline constexpr const char* kAddSeatLabel = "تأیید";
inline constexpr const char* kExtendSeatTitlePrefix = "تمدید ";
inline constexpr const char* kExtendSeatMessage = "۳۰ روز به مدت اشتراک این عضو افزوده می‌شود.";
inline constexpr const char* kExtendSeatLabel = "تمدید";
inline constexpr const char* kRevokeTitlePrefix = "قطع دسترسی ";
// A date goes between start and end, and the end refers back to it as "that date", the limit for
// restoring the access.
inline constexpr const char* kRevokeMessageStart = "دسترسی این عضو بلافاصله قطع می‌شود. ظرفیت او تا ";
inline constexpr const char* kRevokeMessageEnd = " آزاد نمی‌شود و تا آن تاریخ می‌توانید دسترسی را دوباره برقرار کنید.";
// Fills the date's place in the revoke message when no date is known; it is worded so that the
// sentence around it still reads.
inline constexpr const char* kRevokeNoDate = "پایان دورهٔ او";
inline constexpr const char* kRevokeLabel = "قطع دسترسی";

// The page by state.
inline constexpr const char* kPageTitle = "پنل سازمانی";
inline constexpr const char* kHeaderSubtitle = "اکانت اختصاصی هوش مصنوعی برای سازمان شما، با مدیریت کامل دسترسی اعضا.";
inline constexpr const char* kPendingTitle = "درخواست شما در حال بررسی است";
// Builds start, organisation name, closing mark, " در ", date, end. Without a date,
// kPendingTextDate has to go too, and the end then follows the closing mark directly.
inline constexpr const char* kPendingTextStart = "درخواست «";
inline constexpr const char* kPendingTextName = "»";
inline constexpr const char* kPendingTextDate = " در ";
inline constexpr const char* kPendingTextEnd = " ثبت شد. نتیجهٔ بررسی در همین صفحه و از طریق پیامک به شما اعلام می‌شود.";
inline constexpr const char* kRejectedTitle = "درخواست شما تأیید نشد";
// The leading space lets it follow another sentence. It carries the request to correct and
// resubmit, so that part isn't needed in the text before it.
inline constexpr const char* kRejectedTextEnd = " لطفاً اطلاعات را اصلاح و درخواست را دوباره ثبت کنید.";
inline constexpr const char* kSuspendedTitle = "پنل سازمانی شما موقتاً متوقف است";
inline constexpr const char* kSuspendedTextEnd =
    " دسترسی اعضا تا رفع توقف غیرفعال است و روزهای باقی‌ماندهٔ آنان محفوظ می‌ماند. لطفاً با پشتیبانی تماس بگیرید.";

// Invitations and memberships.
inline constexpr const char* kInviteEyebrow = "دعوت به سازمان";
// Tells the invited person, before accepting, what the manager will see (name, number and the
// conversations on the organisation's account) and can switch off. Keep it in step with what the
// panel really reveals.
inline constexpr const char* kInviteText =
    "با پذیرش دعوت، از اکانت اختصاصی این سازمان استفاده خواهید کرد. مدیر سازمان نام و شمارهٔ شما و همهٔ "
    "گفت‌وگوهایی را که روی اکانت سازمان انجام می‌دهید می‌بیند و می‌تواند بخش‌هایی را برای شما غیرفعال کند. "
    "اشتراک‌های شخصی شما در دسترس سازمان نیست.";
inline constexpr const char* kAcceptInvite = "پذیرش دعوت";
inline constexpr const char* kDeclineInvite = "رد دعوت";
inline constexpr const char* kMembershipsHeader = "عضویت‌های من";
inline constexpr const char* kLeaveButton = "خروج";
// Opens with the colon and no space, so it attaches straight to the text before it; kSeatUntil
// brings a space on both sides instead.
inline constexpr const char* kSeatPausedSuffix = ": متوقف تا زمان تمدید سازمان";
inline constexpr const char* kSeatUntil = " تا ";
inline constexpr const char* kSeatsJoin = " · ";
inline constexpr const char* kNoSeats = "هنوز دسترسی به اکانتی برای شما تعریف نشده است";
inline constexpr const char* kMembershipNote = "مدیر سازمان گفت‌وگوهای شما روی اکانت سازمان را می‌بیند.";
// The leading space makes it run on after a finished sentence, such as kMembershipNote.
inline constexpr const char* kDeniedPrefix = " بخش‌های غیرفعال: ";

// Application.
// The form's rows, in form order.
inline constexpr const char* kFieldName = "نام سازمان / شرکت";
inline constexpr const char* kFieldNationalId = "شناسهٔ ملی / شمارهٔ ثبت";
inline constexpr const char* kFieldActivity = "حوزهٔ فعالیت";
inline constexpr const char* kFieldCity = "شهر";
inline constexpr const char* kFieldContactName = "نام مسئول";
inline constexpr const char* kFieldContactRole = "سمت مسئول";
inline constexpr const char* kFieldContactTel = "شمارهٔ تماس";
inline constexpr const char* kFieldHeadcount = "تعداد کاربران";
// The optional mark is part of the label for this row and the website; the eight rows above carry
// none.
inline constexpr const char* kFieldEmail = "ایمیل (اختیاری)";
inline constexpr const char* kFieldWebsite = "وب‌سایت (اختیاری)";
inline constexpr const char* kApplyClosedTitle = "ثبت درخواست در حال حاضر امکان‌پذیر نیست";
inline constexpr const char* kApplyClosedText = "به‌زودی امکان ثبت درخواست دوباره فراهم می‌شود.";
inline constexpr const char* kApplyFormTitle = "درخواست پنل سازمانی";
inline constexpr const char* kWalletEnough = "موجودی کیف پول شما برای ثبت درخواست کافی است.";
inline constexpr const char* kUsageLabel = "کاربرد موردنظر سازمان";
inline constexpr const char* kUsageHelp = "سرویس‌های موردنیاز، تعداد کاربران و نوع استفاده را شرح دهید.";
inline constexpr const char* kSubmitApplication = "ثبت درخواست";
// The label of the empty field goes between the marks, as in "لطفاً «شهر» را وارد کنید.", so
// rewording a label rewords this message too.
inline constexpr const char* kMissingFieldStart = "لطفاً «";
inline constexpr const char* kMissingFieldEnd = "» را وارد کنید.";
inline constexpr const char* kUsageTooShort = "لطفاً کاربرد موردنظر سازمان را کامل‌تر شرح دهید.";

// Accounts and seats.
inline constexpr const char* kAccountActive = "فعال";
inline constexpr const char* kAccountPreparing = "در حال آماده‌سازی";
inline constexpr const char* kAccountExpired = "پایان‌یافته";
inline constexpr const char* kAccountRejected = "رد شد؛ مبلغ برگشت";
// Names no unit, so the text before it must bring one: "۵ روز" gives "۵ روز مانده".
inline constexpr const char* kDaysLeftSuffix = " مانده";
inline constexpr const char* kRequestedLine =
    "پرداخت انجام شد. اکانت در حال آماده‌سازی است و دورهٔ ۳۰ روزه از زمان آماده‌شدن آن آغاز می‌شود.";
inline constexpr const char* kExpiredNotice =
    "دسترسی اعضا متوقف شده و روزهای باقی‌ماندهٔ آنان محفوظ است؛ با تمدید، دسترسی دوباره برقرار می‌شود.";
// Unlike kSeatUntil it has no leading space, as it opens a text and doesn't continue one.
inline constexpr const char* kUntilPrefix = "تا ";
inline constexpr const char* kDot = " · ";
inline constexpr const char* kAutoRenewPrefix = "تمدید خودکار: ";
inline constexpr const char* kOn = "روشن";
inline constexpr const char* kOff = "خاموش";
inline constexpr const char* kAddSeatButton = "افزودن عضو";
inline constexpr const char* kCapacityFull = "ظرفیت پر است";
inline constexpr const char* kSeatAutoSuffix = " · خودکار";
// Prefix and suffix enclose the days being kept, as in "متوقف · ۵ روز محفوظ"; the pause doesn't
// use them up.
inline constexpr const char* kSeatPausedPrefix = "متوقف · ";
inline constexpr const char* kSeatKeptSuffix = " محفوظ";
// Needs a date after it; kSeatCut is the form that stands without one.
inline constexpr const char* kSeatCutUntil = "قطع تا ";
inline constexpr const char* kSeatCut = "قطع";
inline constexpr const char* kExtend30 = "تمدید ۳۰ روز";
// These two name the change a press makes, not the present state: "turn on" belongs to a seat
// whose renewal is off.
inline constexpr const char* kAutoRenewTurnOn = "روشن کردن تمدید خودکار";
inline constexpr const char* kAutoRenewTurnOff = "خاموش کردن تمدید خودکار";
inline constexpr const char* kRestoreSeat = "برقراری دوبارهٔ دسترسی";
inline constexpr const char* kRename = "تغییر نام";
inline constexpr const char* kAccountNamePrompt = "نام اکانت";
inline constexpr const char* kWalletShort = "موجودی کافی نیست";
inline constexpr const char* kAutoDeduct = "کسر خودکار از کیف پول";
inline constexpr const char* kInvitesPendingSuffix = " دعوت در انتظار";
inline constexpr const char* kAccessPrefix = "دسترسی: ";
// A complete text of its own; after kAccessPrefix it would say "access" twice.
inline constexpr const char* kNoAccess = "بدون دسترسی";
inline constexpr const char* kAllMembersSeated = "همهٔ اعضا به این اکانت دسترسی دارند؛ ابتدا عضو جدید دعوت کنید.";
inline constexpr const char* kFree = "رایگان";

}  // namespace talvero::org_texts
