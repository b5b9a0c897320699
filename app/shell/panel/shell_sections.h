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

// The panel's sections in their order: the four main ones, then the
// secondary ones.
enum class Section {
  subscriptions,
  products,
  wallet,
  account,
  gifts,
  organisation,
  invoices,
  payments,
  announcements,
  chatBackup,
  proxy,
  support,
};
static_assert(static_cast<int>(Section::support) == kSectionCount - 1);

// A section's place in the order (0 to 11).
constexpr int sectionIndex(Section section) { return static_cast<int>(section); }
// The section at a place: any index above 10 is the support section, one
// below 0 the first.
constexpr Section sectionAt(int index) {
  return static_cast<Section>(index < 0 ? 0 : index >= kSectionCount ? kSectionCount - 1 : index);
}
constexpr bool isMainSection(Section section) { return sectionIndex(section) < kMainSectionCount; }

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

// The label of a section.
std::string sectionLabel(Section section);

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
SectionBadge sectionBadge(Section section, const BadgeInputs& inputs, ItemPlace place);
// The icon of a secondary item (the proxy's changes while connected), or a
// main item's icon by its selection.
IconCode sectionIcon(Section section, bool selected, bool proxyConnected);
// The label of a rail or menu item ("پروکسی" for the proxy in the compact rail).
std::string sectionItemLabel(Section section, ItemPlace place);
// The phone menu button's dot: something unread or pending.
bool menuDot(const BadgeInputs& inputs);

// The phone menu's order of the secondary sections.
inline constexpr std::array<Section, 8> kMenuOrder{Section::gifts,         Section::organisation, Section::invoices,
                                                   Section::announcements, Section::payments,     Section::chatBackup,
                                                   Section::proxy,         Section::support};

}  // namespace talvero
