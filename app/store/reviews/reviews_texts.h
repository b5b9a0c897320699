// Every user-visible text of product reviews.
#pragma once

namespace talvero::reviews_text {

// kDialogTitle + the product's name.
inline constexpr const char* kDialogTitle = "نظر دربارهٔ ";
inline constexpr const char* kCommentHint = "تجربه‌ات را بنویس… (اختیاری)";
inline constexpr const char* kCancel = "انصراف";
inline constexpr const char* kSubmit = "ثبت";
inline constexpr const char* kThanks = "نظرت ثبت شد. ممنون!";

}  // namespace talvero::reviews_text
