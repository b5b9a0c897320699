#include "app/shell/panel/shell_sections.h"

#include "app/shell/panel/shell_texts.h"

namespace talvero {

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

std::string sectionLabel(int index) {
  if (index < 0) index = 0;
  if (index < kMainSectionCount) return mainSections()[index].label;
  if (index >= kSectionCount) index = kSectionCount - 1;
  return secondarySections()[index - kMainSectionCount].label;
}

SectionBadge sectionBadge(int index, const BadgeInputs& inputs, ItemPlace place) {
  using Kind = SectionBadge::Kind;
  switch (index) {
    case section::gifts:
      if (inputs.inbox.gifts > 0) return {Kind::count, inputs.inbox.gifts};
      break;
    case section::organisation:
      if (inputs.inbox.invites > 0) return {Kind::count, inputs.inbox.invites};
      break;
    case section::announcements:
      if (inputs.unreadAnnouncements > 0) return {Kind::count, inputs.unreadAnnouncements};
      break;
    case section::proxy:
      if (inputs.proxyConnected && place != ItemPlace::railCompact) return {Kind::proxyOn, 0};
      break;
    default: break;
  }
  return {};
}

IconCode sectionIcon(int index, bool selected, bool proxyConnected) {
  if (index < kMainSectionCount) {
    const auto& s = mainSections()[index < 0 ? 0 : index];
    return selected ? s.selectedIcon : s.icon;
  }
  if (index == section::proxy && proxyConnected) return icons::proxyOn;
  return secondarySections()[(index >= kSectionCount ? kSectionCount - 1 : index) - kMainSectionCount].icon;
}

std::string sectionItemLabel(int index, ItemPlace place) {
  if (index == section::proxy && place == ItemPlace::railCompact) return shell_text::kProxyShort;
  return sectionLabel(index);
}

bool menuDot(const BadgeInputs& inputs) {
  return inputs.unreadAnnouncements > 0 || inputs.inbox.gifts > 0 || inputs.inbox.invites > 0;
}

}  // namespace talvero
