/*
 * Reads the support answer into one flat list of contacts and sorts their kinds into icons.
 * Missing fields fall back to other keys or to the address, so parsing a contact settles its kind
 * before supportIconOf is asked.
 */
#include "app/store/support/support_records.h"

#include <glib.h>

#include "app/core/records/json_read.h"

namespace talvero {

namespace jr = json_read;

namespace {

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

}  // namespace

std::string inferContactKind(std::string_view url) {
  // The length is passed because a string_view need not end in a null byte. The result belongs to
  // GLib's allocator, hence the copy and g_free.
  gchar* lowered = g_ascii_strdown(url.data(), static_cast<gssize>(url.size()));
  const std::string u(lowered);
  g_free(lowered);
  // Schemes are tested before names: a mailto address containing "telegram" is still email.
  if (u.starts_with("tel:")) return "phone";
  if (u.starts_with("mailto:")) return "email";
  if (contains(u, "t.me") || contains(u, "telegram")) return "telegram";
  if (contains(u, "instagram")) return "instagram";
  if (contains(u, "youtube") || contains(u, "youtu.be")) return "youtube";
  if (contains(u, "aparat")) return "aparat";
  if (contains(u, "ble.ir") || contains(u, "bale")) return "bale";
  if (contains(u, "wa.me") || contains(u, "whatsapp")) return "whatsapp";
  return "link";
}

SupportContact parseSupportContact(const nlohmann::json& json) {
  SupportContact contact;
  contact.label = jr::firstText(json, "label", "title").value_or("");
  const std::string urlText = jr::firstText(json, "url", "href").value_or("");
  if (!urlText.empty()) contact.url = urlText;
  // With only a url of "tel:123", the value becomes "tel:123" and the kind phone. An empty "value"
  // that is present stays empty and hides the copy button.
  contact.value = jr::firstText(json, "value", "handle").value_or(urlText);
  auto kind = jr::firstText(json, "kind", "type");
  contact.kind = kind ? std::move(*kind) : inferContactKind(urlText);
  return contact;
}

std::vector<SupportContact> parseSupportContacts(const nlohmann::json& body) {
  jr::requireObject(body, "support");
  auto contacts = jr::list(body, "contacts", parseSupportContact);
  auto social = jr::list(body, "social", parseSupportContact);
  contacts.insert(contacts.end(), std::make_move_iterator(social.begin()), std::make_move_iterator(social.end()));
  return contacts;
}

// "tel" and "mail" are accepted because a kind sent by the panel is not normalised; "Telegram"
// with a capital falls through to link.
SupportIcon supportIconOf(std::string_view kind) {
  if (kind == "telegram") return SupportIcon::telegram;
  if (kind == "instagram") return SupportIcon::instagram;
  if (kind == "youtube") return SupportIcon::youtube;
  if (kind == "aparat") return SupportIcon::aparat;
  if (kind == "whatsapp") return SupportIcon::whatsapp;
  if (kind == "bale") return SupportIcon::bale;
  if (kind == "phone" || kind == "tel") return SupportIcon::phone;
  if (kind == "email" || kind == "mail") return SupportIcon::email;
  return SupportIcon::link;
}

}  // namespace talvero
