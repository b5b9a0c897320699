// Texts the records fall back on when the panel leaves a field out.
#pragma once

namespace talvero::records_texts {

inline constexpr const char* kUnknownDevice = "دستگاه ناشناس";
inline constexpr const char* kDefaultProductName = "محصول";

}  // namespace talvero::records_texts
