// Text length in user-perceived characters (extended grapheme clusters).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talvero {

// Grapheme clusters of UTF-8 text (invalid bytes count as characters).
std::size_t graphemeCount(std::string_view text);
// The text cut after its first `limit` grapheme clusters; shorter text is
// returned unchanged. A cluster (an emoji sequence, a letter with its marks)
// is never split.
std::string truncateGraphemes(std::string_view text, std::size_t limit);

}  // namespace talvero
