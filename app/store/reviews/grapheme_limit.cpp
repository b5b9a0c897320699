#include "app/store/reviews/grapheme_limit.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace talvero {

namespace {

struct BreakCloser {
  void operator()(UBreakIterator* it) const { ubrk_close(it); }
};
struct TextCloser {
  void operator()(UText* text) const { utext_close(text); }
};

// Calls visit(end offset) for every cluster until it returns false; returns
// false when ICU could not segment the text.
template <class Visit>
bool forEachCluster(std::string_view text, Visit&& visit) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, TextCloser> utext(utext_openUTF8(nullptr, text.data(), int64_t(text.size()), &status));
  if (U_FAILURE(status)) return false;
  std::unique_ptr<UBreakIterator, BreakCloser> it(ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status));
  if (U_FAILURE(status)) return false;
  ubrk_setUText(it.get(), utext.get(), &status);
  if (U_FAILURE(status)) return false;
  ubrk_first(it.get());
  for (int32_t end = ubrk_next(it.get()); end != UBRK_DONE; end = ubrk_next(it.get())) {
    if (!visit(std::size_t(end))) break;
  }
  return true;
}

}  // namespace

std::size_t graphemeCount(std::string_view text) {
  std::size_t count = 0;
  if (!forEachCluster(text, [&](std::size_t) { return ++count, true; })) return text.size();
  return count;
}

std::string truncateGraphemes(std::string_view text, std::size_t limit) {
  if (limit == 0) return "";
  std::size_t count = 0;
  std::size_t cut = text.size();
  bool ok = forEachCluster(text, [&](std::size_t end) {
    if (++count < limit) return true;
    cut = end;
    return false;
  });
  if (!ok) return std::string(text.substr(0, std::min(limit, text.size())));
  return std::string(text.substr(0, cut));
}

}  // namespace talvero
