// Every user-visible text of the chat-backup reader.
#pragma once

namespace talvero::chat_backup_text {

inline constexpr const char* kTitle = "پشتیبان چت";
inline constexpr const char* kChangeSubscription = "تغییر اشتراک";
// Stands for a failed status, subscription or conversation-list request alike; opening one
// conversation fails with kConversationFailed instead.
inline constexpr const char* kLoadFailed = "خطا در دریافت بک‌آپ‌ها";
inline constexpr const char* kConversationFailed = "خطا در بارگذاری گفتگو";

inline constexpr const char* kPromoTitle = "قابلیت پشتیبان چت";
// Spells out the tab name «محصولات», which kGoToProducts repeats, so a renamed tab means changing
// both texts.
inline constexpr const char* kPromoMessage =
    "با تهیهٔ این اشتراک می‌توانید گفتگوهای ChatGPT خود را از داخل اپ بخوانید — روی هر دستگاهی و بدون باز کردن "
    "مرورگر. در تبِ «محصولات» آن را انتخاب و پکیج دلخواه را بخرید.";
inline constexpr const char* kGoToProducts = "رفتن به محصولات";

inline constexpr const char* kNoSubscriptionTitle = "اشتراک فعالی برای نمایش گفتگو ندارید";
inline constexpr const char* kNoSubscriptionMessage = "گفتگوها از اشتراکِ فعالِ ChatGPT خوانده می‌شوند.";

inline constexpr const char* kChooserTitle = "گفتگوهای کدام اشتراک؟";
inline constexpr const char* kChooserSubtitle = "برای هر اشتراکِ فعال، گفتگوهای همان اکانت خوانده می‌شود.";
// The leading space belongs to the text: it separates the suffix from the value put directly
// before it.
inline constexpr const char* kDaysLeftSuffix = " مانده";
inline constexpr const char* kNoEndDate = "بدون تاریخ پایان";

inline constexpr const char* kEmptyTitle = "گفتگویی برای نمایش نیست";
inline constexpr const char* kEmptyMessage = "هر گفتگویی که در مرورگر تالورو داشته باشید این‌جا قابل خواندن است.";
inline constexpr const char* kListSubtitle = "گفتگوهای شما، فقط برای خواندن.";
// Starts with a space for the same reason as kDaysLeftSuffix: 12 followed by this suffix reads "12
// پیام".
inline constexpr const char* kMessagesSuffix = " پیام";

// A conversation without a title.
inline constexpr const char* kUntitled = "گفتگو";
inline constexpr const char* kYou = "شما";
// The counterpart of kYou, for messages whose fromUser is false.
inline constexpr const char* kAssistant = "ChatGPT";

}  // namespace talvero::chat_backup_text
