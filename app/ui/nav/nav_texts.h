// The dialogs' own texts.
#pragma once

namespace talvero::nav_text {

inline constexpr const char* kLoading = "در حال بارگذاری";
inline constexpr const char* kCancel = "انصراف";

}  // namespace talvero::nav_text
