/*
 * Decides, without widgets, the layout for a width and the label, icon and badge of each section.
 * The section's index picks the table: 0 to 3 read mainSections(), and higher ones read
 * secondarySections() after 4 is taken off. Both tables must therefore keep the order of the
 * Section enum.
 */
#include "app/shell/panel/shell_sections.h"

#include "app/shell/panel/shell_texts.h"

namespace talvero {

// Tests the wider limit first: 1040 is desktop, 1039 and 680 are tablet, 679 is phone.
ScreenKind screenKindOf(int width) {
  if (width >= kDesktopMinWidth) return ScreenKind::desktop;
  if (width >= kTabletMinWidth) return ScreenKind::tablet;
  return ScreenKind::phone;
}

const std::array<MainSection, kMainSectionCount>& mainSections() {
  using namespace shell_text;
  static const std::array<MainSection, kMainSectionCount> table{{
      {icons::subscriptions, icons::subscriptionsSelected, kSubscriptions},
      {icons::products, icons::productsSelected, kProducts},
      {icons::wallet, icons::walletSelected, kWallet},
      {icons::account, icons::accountSelected, kAccount},
  }};
  return table;
}

const std::array<SecondarySection, kSectionCount - kMainSectionCount>& secondarySections() {
  using namespace shell_text;
  static const std::array<SecondarySection, kSectionCount - kMainSectionCount> table{{
      {icons::gifts, kGifts},
      {icons::organisation, kOrganisation},
      {icons::invoices, kInvoices},
      {icons::payments, kPayments},
      {icons::announcements, kAnnouncements},
      {icons::chatBackup, kChatBackup},
      {icons::proxyOff, kProxy},
      {icons::support, kSupport},
  }};
  return table;
}

std::string sectionLabel(Section section) {
  const int index = sectionIndex(section);
  if (index < kMainSectionCount) return mainSections()[index].label;
  // Payments has index 7, so it reads entry 3 of the secondary table.
  return secondarySections()[index - kMainSectionCount].label;
}

// A count of 0 falls through to the empty badge, so no item shows a zero.
SectionBadge sectionBadge(Section section, const BadgeInputs& inputs, ItemPlace place) {
  using Kind = SectionBadge::Kind;
  switch (section) {
    case Section::gifts:
      if (inputs.inbox.gifts > 0) return {Kind::count, inputs.inbox.gifts};
      break;
    case Section::organisation:
      if (inputs.inbox.invites > 0) return {Kind::count, inputs.inbox.invites};
      break;
    case Section::announcements:
      if (inputs.unreadAnnouncements > 0) return {Kind::count, inputs.unreadAnnouncements};
      break;
    case Section::proxy:
      if (inputs.proxyConnected && place != ItemPlace::railCompact) return {Kind::proxyOn, 0};
      break;
    default: break;
  }
  return {};
}

// Secondary sections ignore selected, and sections other than the proxy ignore proxyConnected.
IconCode sectionIcon(Section section, bool selected, bool proxyConnected) {
  const int index = sectionIndex(section);
  if (index < kMainSectionCount) {
    const auto& s = mainSections()[index];
    return selected ? s.selectedIcon : s.icon;
  }
  if (section == Section::proxy && proxyConnected) return icons::proxyOn;
  return secondarySections()[index - kMainSectionCount].icon;
}

std::string sectionItemLabel(Section section, ItemPlace place) {
  if (section == Section::proxy && place == ItemPlace::railCompact) return shell_text::kProxyShort;
  return sectionLabel(section);
}

// A connected proxy does not light the dot, although its menu item carries a badge.
bool menuDot(const BadgeInputs& inputs) {
  return inputs.unreadAnnouncements > 0 || inputs.inbox.gifts > 0 || inputs.inbox.invites > 0;
}

}  // namespace talvero
