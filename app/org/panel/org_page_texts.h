// Texts of the organisation page's widgets: the application's steps and
// prices, the wallet requirement, the administration section and its sheets.
#pragma once

namespace talvero::org_page_texts {

// Application.
inline constexpr const char* kStepsTitle = "مراحل فعال‌سازی پنل سازمانی";
// Start and End texts are two halves around a value; here makeApplicationSteps() puts the
// formatted minimum balance between them. The spaces at the inner edges belong to the sentence, as
// the joining code adds none. Two of these constants cannot be joined with + directly: one side
// has to be a std::string.
inline constexpr const char* kStep1Start = "کیف پول خود را حداقل تا ";
inline constexpr const char* kStep1End =
    " شارژ کنید تا امکان فعال‌سازی پلن سازمانی فراهم شود. این موجودی متعلق به شماست و برای پرداخت هزینهٔ "
    "اکانت‌های سازمانی قابل استفاده است.";
inline constexpr const char* kStep2 =
    "فرم درخواست را تکمیل کنید. نتیجهٔ بررسی از طریق پیامک و همین صفحه به شما اعلام می‌شود.";
inline constexpr const char* kStep3 =
    "پس از تأیید، هزینهٔ فعال‌سازی اکانت سازمانی را از کیف پول پرداخت کنید. هر اکانت به‌صورت اختصاصی متعلق به "
    "سازمان شماست؛ اطلاعات ورود اکانت تحویل داده نمی‌شود و اعضا از طریق پنل تالورو از آن استفاده می‌کنند.";
inline constexpr const char* kStep4 =
    "اعضای سازمان را با شمارهٔ موبایل دعوت کنید و پس از پذیرش دعوت، دسترسی هر عضو را به اکانت موردنظر فعال کنید.";
// The value between the halves comes from formatDays(), which has to bring the word for days, as
// neither half has it.
inline constexpr const char* kStep5Start = "حداقل مدت فعال‌سازی اشتراک برای هر عضو ";
inline constexpr const char* kStep5End = " است و اکانت سازمانی در پایان هر دوره قابل تمدید است.";
inline constexpr const char* kPricingTitle = "هزینهٔ فعال‌سازی هر اکانت سازمانی";
// Takes bare digits, unlike step 5, because the word for days is in the second half: a term of 30
// reads "برای ۳۰ روز، بر اساس نرخ روز".
inline constexpr const char* kPlanTermStart = "برای ";
inline constexpr const char* kPlanTermEnd = " روز، بر اساس نرخ روز";
// For prices written as bare digits. Amounts from formatToman() are used without it.
inline constexpr const char* kToman = " تومان";
inline constexpr const char* kPanelFee = "هزینهٔ یک‌بارهٔ فعال‌سازی پنل که هنگام تأیید از کیف پول کسر می‌شود: ";
// Follows the missing amount, so it starts with a space and cannot stand alone.
inline constexpr const char* kShortfallSuffix = " شارژ دیگر لازم است";
inline constexpr const char* kRequirementStart = "برای ثبت درخواست، کیف پول باید دست‌کم ";
inline constexpr const char* kRequirementEnd =
    " موجودی داشته باشد. این مبلغ مال خودتان می‌ماند و هزینهٔ اکانت‌های سازمانی از آن پرداخت می‌شود.";
inline constexpr const char* kRequirementBarName = "موجودی کیف پول نسبت به حداقل لازم";
// Joins the balance and the minimum in the bar's accessible description, hence a space on both
// sides.
inline constexpr const char* kOf = " از ";
// This label and the next are drawn as separate texts beside their values, in the lighter style of
// boldPair().
inline constexpr const char* kCurrentBalance = "موجودی فعلی: ";
inline constexpr const char* kMinimumBalance = "حداقل لازم: ";
inline constexpr const char* kTopUpWallet = "شارژ کیف پول";

// Administration.
inline constexpr const char* kWalletTile = "کیف پول";
inline constexpr const char* kNextBillTile = "تمدیدهای ماه";
inline constexpr const char* kActiveAccountsTile = "اکانت‌های فعال";
inline constexpr const char* kMembersTile = "اعضا";
inline constexpr const char* kAccountsHeader = "اکانت‌ها";
inline constexpr const char* kNewAccount = "اکانت جدید";
inline constexpr const char* kNoAccountsTitle = "هنوز اکانتی فعال نشده است";
inline constexpr const char* kNoAccountsText = "نخستین اکانت اختصاصی سازمان را فعال کنید؛ هزینه از کیف پول کسر می‌شود.";
// The same word as kMembersTile under its own name, so the heading and the tile can be worded
// separately.
inline constexpr const char* kMembersHeader = "اعضا";
inline constexpr const char* kInvite = "دعوت";
inline constexpr const char* kHistory = "تاریخچهٔ گفت‌وگوها";
inline constexpr const char* kOptions = "گزینه‌ها";
inline constexpr const char* kAccountMembers = "اعضای این اکانت";
inline constexpr const char* kEnterAccount = "ورود به اکانت";
inline constexpr const char* kNewAccountSheet = "اکانت اختصاصی جدید";
inline constexpr const char* kNoPlans = "در حال حاضر سرویسی برای سازمان‌ها ارائه نمی‌شود.";
// The thirty days are part of the wording here, in the two cost labels and in kAddSeatSubtitle.
// They do not follow the view's termDays, so a different term means editing each of these texts.
inline constexpr const char* kPlanFor30Days = " برای ۳۰ روز";
inline constexpr const char* kLabelField = "نام دلخواه";
inline constexpr const char* kLabelHint = "برای نمونه: واحد فروش";
inline constexpr const char* kAccountCost = "هزینهٔ اکانت، ۳۰ روز";
inline constexpr const char* kMemberCost = "هزینهٔ هر کاربر، ۳۰ روز";
inline constexpr const char* kCapacity = "ظرفیت";
inline constexpr const char* kUsers = " کاربر";
inline constexpr const char* kContinue = "ادامه";
// Opens the quotation mark that kAddSeatSheetEnd closes; use the two together.
inline constexpr const char* kAddSeatSheetStart = "افزودن عضو به «";
inline constexpr const char* kAddSeatSheetEnd = "»";
inline constexpr const char* kMemberPriceStart = "هزینهٔ هر کاربر ";
// Ends with a full stop and a space, so that another sentence can follow directly.
inline constexpr const char* kMemberPriceEnd = " است. ";
inline constexpr const char* kAddSeatSubtitle =
    "دسترسی هر عضو ۳۰ روز است و ظرفیت او تا پایان این دوره قابل جابه‌جایی نیست.";
inline constexpr const char* kSave = "ذخیره";

}  // namespace talvero::org_page_texts
