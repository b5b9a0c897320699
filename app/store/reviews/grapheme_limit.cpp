#include "app/store/reviews/grapheme_limit.h"

#include <dlfcn.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <memory>

namespace talvero {

namespace {

// ICU is opened with the first text to segment, not with the program: its
// library holds about 0.6 MB once mapped and relocated, and nothing at start
// uses it. Its entry points carry its major version (unicode/urename.h), so
// the names below expand to those of the headers built against.
#define TALVERO_ICU_TEXT(name) TALVERO_ICU_TEXT_OF(name)
#define TALVERO_ICU_TEXT_OF(name) #name

struct Icu {
  decltype(&utext_openUTF8) openUtf8;
  decltype(&utext_close) closeText;
  decltype(&ubrk_open) open;
  decltype(&ubrk_close) close;
  decltype(&ubrk_setUText) setText;
  decltype(&ubrk_first) first;
  decltype(&ubrk_next) next;
};

template <class F>
F symbol(void* library, const char* name) {
  return reinterpret_cast<F>(dlsym(library, name));
}

// Null when the library cannot be opened.
const Icu* icu() {
  static const Icu* const loaded = []() -> const Icu* {
    void* library = dlopen("libicuuc.so." TALVERO_ICU_TEXT(U_ICU_VERSION_MAJOR_NUM), RTLD_NOW | RTLD_LOCAL);
    if (!library) return nullptr;
    const Icu functions{
        symbol<decltype(Icu::openUtf8)>(library, TALVERO_ICU_TEXT(utext_openUTF8)),
        symbol<decltype(Icu::closeText)>(library, TALVERO_ICU_TEXT(utext_close)),
        symbol<decltype(Icu::open)>(library, TALVERO_ICU_TEXT(ubrk_open)),
        symbol<decltype(Icu::close)>(library, TALVERO_ICU_TEXT(ubrk_close)),
        symbol<decltype(Icu::setText)>(library, TALVERO_ICU_TEXT(ubrk_setUText)),
        symbol<decltype(Icu::first)>(library, TALVERO_ICU_TEXT(ubrk_first)),
        symbol<decltype(Icu::next)>(library, TALVERO_ICU_TEXT(ubrk_next)),
    };
    if (!functions.openUtf8 || !functions.closeText || !functions.open || !functions.close || !functions.setText ||
        !functions.first || !functions.next) {
      return nullptr;
    }
    return new Icu(functions);  // for the process, like the library
  }();
  return loaded;
}

// Calls visit(end offset) for every cluster until it returns false; returns
// false when ICU could not segment the text.
template <class Visit>
bool forEachCluster(std::string_view text, Visit&& visit) {
  const Icu* lib = icu();
  if (!lib) return false;
  const auto closeText = [lib](UText* t) { lib->closeText(t); };
  const auto closeBreaks = [lib](UBreakIterator* it) { lib->close(it); };
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UText, decltype(closeText)> utext(lib->openUtf8(nullptr, text.data(), int64_t(text.size()), &status),
                                                    closeText);
  if (U_FAILURE(status)) return false;
  std::unique_ptr<UBreakIterator, decltype(closeBreaks)> it(lib->open(UBRK_CHARACTER, "", nullptr, 0, &status),
                                                            closeBreaks);
  if (U_FAILURE(status)) return false;
  lib->setText(it.get(), utext.get(), &status);
  if (U_FAILURE(status)) return false;
  lib->first(it.get());
  for (int32_t end = lib->next(it.get()); end != UBRK_DONE; end = lib->next(it.get())) {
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
