// The panel's announcements: GET /announcements.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/records/date_time.h"

namespace talvero {

// The kinds the screen knows; any other text is shown like info.
enum class AnnouncementKind { info, warning, critical };
AnnouncementKind announcementKindOf(const std::string& kind);

struct Announcement {
  std::string id;
  std::string title;
  std::string body;
  std::string kind = "info";  // as the panel sent it
  std::optional<DateTime> publishedAt;
  bool unread = false;
};

struct AnnouncementFeed {
  std::int64_t unread = 0;  // the shell's badge
  std::vector<Announcement> items;  // in the panel's order
};

// Texts are the text form of any JSON value ("id": 7 gives "7"), empty when
// absent; kind "info" when absent; an unparsable date gives none; unread only
// for JSON true.
Announcement parseAnnouncement(const nlohmann::json& json);
// Throws TypeError unless the answer is an object whose "items" is absent,
// null or a list of objects, and whose "unread" is absent, null or a number.
AnnouncementFeed parseAnnouncementFeed(const nlohmann::json& json);

// The ids of the items that are unread (marked new until the next load).
std::set<std::string> unreadIdsOf(const AnnouncementFeed& feed);

}  // namespace talvero
