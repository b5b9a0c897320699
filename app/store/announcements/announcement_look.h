// How a card shows an announcement's kind: its icon and colour roles.
#pragma once

#include "app/ui/theme/icons.h"
#include "app/ui/theme/palette.h"
#include "app/core/records/date_time.h"
#include "app/store/announcements/announcements_records.h"

#include <optional>
#include <string>

namespace talvero {

struct AnnouncementLook {
  IconCode icon;
  ColorRole badgeBackground;
  double badgeBackgroundOpacity;
  ColorRole iconColor;
  ColorRole border;
  double borderOpacity;
};

// critical: danger colours; warning: warning colours; anything else: the
// badge colours and the border colour.
AnnouncementLook announcementLook(AnnouncementKind kind);

// The date line: the publication time in local Jalali date and time with
// Persian digits, or none when the date is unknown.
std::optional<std::string> announcementDateText(const Announcement& announcement);

}  // namespace talvero
