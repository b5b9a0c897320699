/*
 * Maps an announcement's kind to the icon, colour roles and opacities its card paints with, and
 * its publication time to a date line, if it has one.
 */
#include "app/store/announcements/announcement_look.h"

#include "app/core/format/persian_format.h"

namespace talvero {

AnnouncementLook announcementLook(AnnouncementKind kind) {
  switch (kind) {
    case AnnouncementKind::critical:
      return {icons::noticeDanger, ColorRole::dangerColor, 0.10, ColorRole::dangerColor, ColorRole::dangerColor, 0.35};
    case AnnouncementKind::warning:
      return {icons::noticeWarning, ColorRole::warningColor, 0.10, ColorRole::warningColor, ColorRole::warningColor,
              0.30};
    case AnnouncementKind::info:
      break;
  }
  // The border role at full opacity is the pair AnnouncementCard::on_draw tests for to leave the
  // stylesheet's border as it is.
  return {icons::announcements, ColorRole::badgeBackground, 1.0, ColorRole::badgeForeground, ColorRole::border, 1.0};
}

std::optional<std::string> announcementDateText(const Announcement& announcement) {
  if (!announcement.publishedAt) return std::nullopt;
  return formatDateTime(*announcement.publishedAt);
}

}  // namespace talvero
