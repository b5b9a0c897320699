#pragma once
// A text-input filter for amount fields: keeps digits only, turning Persian
// (U+06F0..U+06F9) and Arabic-Indic (U+0660..U+0669) digits into ASCII, and
// keeps at most 10 of them. The entry widget applies it to every edit.

#include <string>
#include <string_view>

namespace talvero {

enum class TextAffinity { upstream, downstream };

// The state of a text field. Offsets count characters (code points);
// -1 means none.
struct TextEditingValue {
  std::string text;
  long selectionBase = -1;
  long selectionExtent = -1;
  TextAffinity affinity = TextAffinity::downstream;
  long composingStart = -1;
  long composingEnd = -1;
};

class DigitsOnlyFormatter {
 public:
  static constexpr std::size_t kMaxLength = 10;

  // The filtered new value with a collapsed selection at its end and no
  // composing range. The old value is not consulted.
  TextEditingValue formatEditUpdate(const TextEditingValue& oldValue,
                                    const TextEditingValue& newValue) const;

  // The filter alone: UTF-8 in, at most kMaxLength ASCII digits out.
  // Bytes that do not form a valid UTF-8 sequence are dropped.
  static std::string filter(std::string_view text);
};

}  // namespace talvero
