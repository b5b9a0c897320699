// Texts as written without zero-width non-joiners, for comparing the
// program's Persian texts with their plain form.
#pragma once

#include <string>

namespace talvero::windowtest {

inline std::string withoutZwnj(std::string text) {
  static const std::string zwnj = "\u200c";
  for (auto at = text.find(zwnj); at != std::string::npos; at = text.find(zwnj, at)) text.erase(at, zwnj.size());
  return text;
}

}  // namespace talvero::windowtest
