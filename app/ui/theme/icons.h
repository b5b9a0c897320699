// Icons by the Material Icons code points the screens name, mapped to the
// glyphs of the bundled Material Icons font.
#pragma once

#include <cstdint>
#include <string>

namespace talvero {

using IconCode = std::uint32_t;

// The font family of the icon glyphs and of the brand logos.
inline constexpr const char* kIconFontFamily = "Material Icons";
inline constexpr const char* kBrandFontFamily = "FontAwesome";

namespace icons {
inline constexpr IconCode offline = 0xF02BD;
inline constexpr IconCode retry = 0xF00E9;
inline constexpr IconCode close = 0xF647;
inline constexpr IconCode maximise = 0xF68A;
inline constexpr IconCode restore = 0xF75C;
inline constexpr IconCode minimise = 0xF00F1;
inline constexpr IconCode switchToDark = 0xEF9F;
inline constexpr IconCode switchToLight = 0xF162;
inline constexpr IconCode proxyOff = 0xF379;
inline constexpr IconCode proxyOn = 0xE596;
inline constexpr IconCode panel = 0xF3BD;
inline constexpr IconCode subscriptions = 0xF157;
inline constexpr IconCode subscriptionsSelected = 0xF847;
inline constexpr IconCode bell = 0xF0027;
inline constexpr IconCode showPassword = 0xF4A1;
inline constexpr IconCode hidePassword = 0xF4A0;
inline constexpr IconCode login = 0xF57A;
inline constexpr IconCode vpnDetected = 0xE6C8;
inline constexpr IconCode deviceLimit = 0xF6A8;
inline constexpr IconCode saveContinue = 0xF636;
inline constexpr IconCode accountSelected = 0xF0071;
inline constexpr IconCode account = 0xF006C;
inline constexpr IconCode mobile = 0xF007F;
inline constexpr IconCode messenger = 0xF55F;
inline constexpr IconCode joinedDate = 0xF02F;
inline constexpr IconCode purchaseCount = 0xF37D;
inline constexpr IconCode purchaseTotal = 0xF266;
inline constexpr IconCode noticeSuccess = 0xF634;
inline constexpr IconCode noticeWarning = 0xF02A0;
inline constexpr IconCode noticeDanger = 0xEF28;
inline constexpr IconCode noticeInfo = 0xF815;
inline constexpr IconCode chevron = 0xF63B;
inline constexpr IconCode errorState = 0xF64E;
inline constexpr IconCode products = 0xF0D7;
inline constexpr IconCode productsSelected = 0xF7C4;
inline constexpr IconCode wallet = 0xEE33;
inline constexpr IconCode walletSelected = 0xF520;
inline constexpr IconCode gifts = 0xF61A;
inline constexpr IconCode organisation = 0xF5F8;
inline constexpr IconCode invoices = 0xEFAE;
inline constexpr IconCode payments = 0xF67C;
inline constexpr IconCode announcements = 0xEF27;
inline constexpr IconCode chatBackup = 0xEEB6;
inline constexpr IconCode support = 0xF404;
inline constexpr IconCode back = 0xF572;
inline constexpr IconCode menu = 0xF8B6;
inline constexpr IconCode logout = 0xF88B;

// Code points of the bundled font itself (drawn as they are).
inline constexpr IconCode star = 0xE838;
inline constexpr IconCode starOutline = 0xE83A;
inline constexpr IconCode balanceWallet = 0xE850;
inline constexpr IconCode redeem = 0xE8B1;
inline constexpr IconCode addCircle = 0xE147;
inline constexpr IconCode openInNew = 0xE89E;
inline constexpr IconCode southWest = 0xF1E3;
inline constexpr IconCode northEast = 0xF1E1;
inline constexpr IconCode history = 0xE889;
inline constexpr IconCode schedule = 0xE8B5;
inline constexpr IconCode layers = 0xE53B;
inline constexpr IconCode call = 0xE0B0;
inline constexpr IconCode email = 0xE0BE;
inline constexpr IconCode link = 0xE157;
inline constexpr IconCode chatBubble = 0xE0CA;
inline constexpr IconCode copy = 0xE14D;
inline constexpr IconCode timer = 0xE425;
inline constexpr IconCode hourglass = 0xE88B;
inline constexpr IconCode checkCircle = 0xE86C;
inline constexpr IconCode localOffer = 0xE54E;
inline constexpr IconCode globe = 0xE80B;
inline constexpr IconCode add = 0xE145;
inline constexpr IconCode brokenLink = 0xE16F;
inline constexpr IconCode more = 0xE5D4;
}  // namespace icons

struct IconGlyph {
  IconCode code;       // as named by the screens
  std::uint32_t glyph; // code point in the bundled font
  const char* name;    // the glyph's ligature name in the bundled font
};

// The glyph for a code point; an unknown code point maps to itself.
IconGlyph iconGlyph(IconCode code);
// UTF-8 text of the glyph.
std::string iconText(IconCode code);
// Icons that point along the reading direction and are drawn mirrored in
// right to left.
bool iconMirrorsWithDirection(IconCode code);
// Every mapped code point, for tests.
const IconGlyph* iconTable(std::size_t* count);

}  // namespace talvero
