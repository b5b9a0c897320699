/*
 * Makes the random install identifier and measures the length of a stored one, so that a caller
 * can tell whether it has the expected 32 units.
 */
#include "app/core/settings/install_id.h"

#include <sys/random.h>

#include <cerrno>
#include <system_error>

namespace talvero {

std::string generateInstallId() {
  unsigned char bytes[kInstallIdLength / 2];
  std::size_t filled = 0;
  // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
  // continues at the first unfilled byte.
  while (filled < sizeof bytes) {
    const ssize_t got = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id;
  id.reserve(kInstallIdLength);
  for (unsigned char b : bytes) {
    // High half first: the byte 0xAF gives "af", so 16 bytes always give 32 digits.
    id.push_back(kHex[b >> 4]);
    id.push_back(kHex[b & 0x0F]);
  }
  return id;
}

namespace settings_detail {

std::size_t utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Continuation bytes add nothing. The two bytes of "é" count 1, and a four-byte emoji counts
    // 2.
    if ((c & 0xC0) != 0x80) ++units;  // a lead byte starts a code point
    if (c >= 0xF0) ++units;           // outside the BMP: a surrogate pair
  }
  return units;
}

}  // namespace settings_detail

}  // namespace talvero
