// The panel's sections, the layout by window width and the badge rules of
// the rail and the phone menu (display-free).
#pragma once

#include <array>
#include <optional>
#include <string>

#include "app/core/notifiers/notifiers.h"
#include "app/ui/theme/icons.h"

namespace talvero {

enum class ScreenKind { phone, tablet, desktop };

inline constexpr int kDesktopMinWidth = 1040;
inline constexpr int kTabletMinWidth = 680;

// desktop from 1040, tablet from 680, else phone.
ScreenKind screenKindOf(int width);

inline constexpr int kSectionCount = 12;
inline constexpr int kMainSectionCount = 4;

namespace section {
inline constexpr int subscriptions = 0, products = 1, wallet = 2, account = 3, gifts = 4, organisation = 5,
                     invoices = 6, payments = 7, announcements = 8, chatBackup = 9, proxy = 10, support = 11;
}  // namespace section

struct MainSection {
  IconCode icon;
  IconCode selectedIcon;
  const char* label;
};

struct SecondarySection {
  IconCode icon;
  const char* label;
};

// Sections 0 to 3.
const std::array<MainSection, kMainSectionCount>& mainSections();
// Sections 4 to 11.
const std::array<SecondarySection, kSectionCount - kMainSectionCount>& secondarySections();

// The label of a section (any index above 10 is the support section).
std::string sectionLabel(int index);

// Where a section item is drawn: the rail (compact or wide) or the phone menu.
enum class ItemPlace { railCompact, railWide, phoneMenu };

// What an item shows beside its label.
struct SectionBadge {
  enum class Kind { none, count, proxyOn };
  Kind kind = Kind::none;
  int count = 0;
  bool operator==(const SectionBadge&) const = default;
};

struct BadgeInputs {
  InboxCounts inbox;
  int unreadAnnouncements = 0;
  bool proxyConnected = false;
  bool operator==(const BadgeInputs&) const = default;
};

// The badge of a section's item: the gift, invitation and unread counts when
// above 0; the proxy's "روشن" while connected (not in the compact rail).
SectionBadge sectionBadge(int index, const BadgeInputs& inputs, ItemPlace place);
// The icon of a secondary item (the proxy's changes while connected), or a
// main item's icon by its selection.
IconCode sectionIcon(int index, bool selected, bool proxyConnected);
// The label of a rail or menu item ("پروکسی" for the proxy in the compact rail).
std::string sectionItemLabel(int index, ItemPlace place);
// The phone menu button's dot: something unread or pending.
bool menuDot(const BadgeInputs& inputs);

// The phone menu's order of the secondary sections.
inline constexpr std::array<int, 8> kMenuOrder{section::gifts,       section::organisation, section::invoices,
                                               section::announcements, section::payments,   section::chatBackup,
                                               section::proxy,       section::support};

}  // namespace talvero
