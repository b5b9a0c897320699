/*
 * Reduces typed text to at most ten ASCII digits. The filter decodes UTF-8 one code point at a
 * time, maps three digit ranges to ASCII and drops the rest; the edit handler builds a fresh field
 * state around that result.
 */
#include "app/core/format/digits_only_formatter.h"

namespace talvero {

namespace {

// Decodes one code point at `pos` and advances; returns -1 for an invalid sequence
// (then `pos` moves past its first byte).
long nextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  std::size_t len = 0;
  long c = 0;
  if (b0 < 0x80) {
    ++pos;
    return b0;
  } else if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    c = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    c = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    c = b0 & 0x07;
  } else {
    ++pos;
    return -1;
  }
  if (pos + len > s.size()) {
    ++pos;
    return -1;
  }
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      // Only the lead byte is skipped, so the byte that broke the sequence is read again: 0xE2
      // followed by "7" still yields the 7.
      ++pos;
      return -1;
    }
    // Each continuation byte adds six bits: DB B5 gives 0x1B, then 0x6F5, which filter turns into
    // '5'.
    c = (c << 6) | (b & 0x3F);
  }
  pos += len;
  return c;
}

}  // namespace

std::string DigitsOnlyFormatter::filter(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size() && out.size() < kMaxLength) {
    const long c = nextCodePoint(text, pos);
    if (c >= '0' && c <= '9') {
      out += static_cast<char>(c);
    } else if (c >= 0x06F0 && c <= 0x06F9) {
      out += static_cast<char>('0' + (c - 0x06F0));
    } else if (c >= 0x0660 && c <= 0x0669) {
      out += static_cast<char>('0' + (c - 0x0660));
    }
  }
  return out;
}

TextEditingValue DigitsOnlyFormatter::formatEditUpdate(const TextEditingValue& /*oldValue*/,
                                                       const TextEditingValue& newValue) const {
  TextEditingValue out;
  out.text = filter(newValue.text);
  // Every kept digit is one byte, so the byte size is also the character offset.
  out.selectionBase = static_cast<long>(out.text.size());
  out.selectionExtent = out.selectionBase;
  out.affinity = TextAffinity::downstream;
  out.composingStart = -1;
  out.composingEnd = -1;
  return out;
}

}  // namespace talvero
