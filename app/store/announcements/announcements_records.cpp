/*
 * Turns the panel's JSON answer into announcement records. The feed's unread count is read from
 * its own field and not derived from the items' flags, so the two can differ.
 */
#include "app/store/announcements/announcements_records.h"

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

AnnouncementKind announcementKindOf(const std::string& kind) {
  // The match is exact and case-sensitive: "Warning" gives info.
  if (kind == "critical") return AnnouncementKind::critical;
  if (kind == "warning") return AnnouncementKind::warning;
  return AnnouncementKind::info;
}

Announcement parseAnnouncement(const nlohmann::json& json) {
  Announcement a;
  a.id = jr::textOr(json, "id", "");
  a.title = jr::textOr(json, "title", "");
  a.body = jr::textOr(json, "body", "");
  // Kept as text; the card maps it to an AnnouncementKind when it is built.
  a.kind = jr::textOr(json, "kind", "info");
  a.publishedAt = jr::date(json, "publishedAt");
  a.unread = jr::isTrue(json, "unread");
  return a;
}

AnnouncementFeed parseAnnouncementFeed(const nlohmann::json& json) {
  jr::requireObject(json, "announcements");
  AnnouncementFeed feed;
  feed.unread = jr::integer(json, "unread", 0);
  feed.items = jr::list(json, "items", parseAnnouncement);
  return feed;
}

std::set<std::string> unreadIdsOf(const AnnouncementFeed& feed) {
  std::set<std::string> ids;
  for (const auto& item : feed.items) {
    // Being a set, it holds one entry for unread items that share an id.
    if (item.unread) ids.insert(item.id);
  }
  return ids;
}

}  // namespace talvero
