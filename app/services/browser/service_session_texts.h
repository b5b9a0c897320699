// The texts a service session closes with.
#pragma once

namespace talvero::service_texts {

inline constexpr const char* kLoginAgain = "دوباره وارد شوید.";
inline constexpr const char* kSetupFailed = "آماده‌سازی ممکن نشد. دوباره تلاش کنید.";
inline constexpr const char* kInactive = "اشتراک این سرویس دیگر فعال نیست.";
inline constexpr const char* kSessionEnded = "نشست این سرویس تمام شد. دوباره باز کنید.";

}  // namespace talvero::service_texts
