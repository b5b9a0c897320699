// The install identifier: 16 random bytes as 32 lowercase hexadecimal digits,
// made once and kept in the settings file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvero {

inline constexpr std::size_t kInstallIdLength = 32;

// 16 bytes of the operating system's secure random source as 32 lowercase
// hexadecimal digits.
std::string generateInstallId();

namespace settings_detail {

// Length in UTF-16 code units, as the identifier's length is defined.
std::size_t utf16Length(std::string_view utf8);

}  // namespace settings_detail

}  // namespace talvero
