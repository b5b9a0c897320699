// Texts as the tests write them: the program's texts carry zero-width
// non-joiners (U+200C) where Persian needs them; tests compare without them.
#pragma once

#include <string>
#include <string_view>

namespace talvero::testsupport {

inline std::string withoutZwnj(std::string_view text) {
  static constexpr std::string_view kZwnj = "\u200c";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.substr(i, kZwnj.size()) == kZwnj) {
      i += kZwnj.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace talvero::testsupport
