#include "app/ui/theme/icons.h"

#include <glib.h>

namespace talvero {

namespace {
// Chosen by role: the bundled font has none of these code points with the
// same meaning.
const IconGlyph kTable[] = {
    {0xF02BD, 0xE648, "wifi_off"},  // offline
    {0xF00E9, 0xE5D5, "refresh"},  // retry
    {0xF647, 0xE5CD, "close"},  // close
    {0xF68A, 0xE3C6, "crop_square"},  // maximise
    {0xF75C, 0xE3E0, "filter_none"},  // restore
    {0xF00F1, 0xE15B, "remove"},  // minimise
    {0xEF9F, 0xE51C, "dark_mode"},  // switch-to-dark
    {0xF162, 0xE518, "light_mode"},  // switch-to-light
    {0xF379, 0xE9E0, "shield"},  // proxy-off
    {0xE596, 0xE8E8, "verified_user"},  // proxy-on
    {0xF3BD, 0xE871, "dashboard"},  // panel
    {0xF157, 0xE9B0, "grid_view"},  // subscriptions
    {0xF847, 0xE9B0, "grid_view"},  // subscriptions-selected
    {0xF0027, 0xE7F4, "notifications"},  // bell
    {0xF4A1, 0xE8F4, "visibility"},  // show-password
    {0xF4A0, 0xE8F5, "visibility_off"},  // hide-password
    {0xF57A, 0xEA77, "login"},  // login
    {0xE6C8, 0xE62F, "vpn_lock"},  // vpn-detected
    {0xF6A8, 0xE1B1, "devices"},  // device-limit
    {0xF636, 0xE86C, "check_circle"},  // save-continue
    {0xF0071, 0xE7FD, "person"},  // account-selected
    {0xF006C, 0xE7FF, "person_outline"},  // account
    {0xF007F, 0xE32C, "smartphone"},  // mobile
    {0xF55F, 0xE0B7, "chat"},  // messenger
    {0xF02F, 0xE878, "event"},  // joined-date
    {0xF37D, 0xF1CC, "shopping_bag"},  // purchase-count
    {0xF266, 0xEF63, "payments"},  // purchase-total
    {0xF634, 0xE86C, "check_circle"},  // notice-success
    {0xF02A0, 0xE002, "warning"},  // notice-warning
    {0xEF28, 0xE000, "error"},  // notice-danger
    {0xF815, 0xE88E, "info"},  // notice-info
    {0xF63B, 0xE5CC, "chevron_right"},  // chevron
    {0xF64E, 0xE2C1, "cloud_off"},  // error-state
    {0xF0D7, 0xEA12, "storefront"},  // products
    {0xF7C4, 0xEA12, "storefront"},  // products-selected
    {0xEE33, 0xE850, "account_balance_wallet"},  // wallet
    {0xF520, 0xE850, "account_balance_wallet"},  // wallet-selected
    {0xF61A, 0xE8F6, "card_giftcard"},  // gifts
    {0xF5F8, 0xEA40, "apartment"},  // organisation
    {0xEFAE, 0xEF6E, "receipt_long"},  // invoices
    {0xF67C, 0xE870, "credit_card"},  // payments
    {0xEF27, 0xEF49, "campaign"},  // announcements
    {0xEEB6, 0xE0BF, "forum"},  // chat-backup
    {0xF404, 0xF0E2, "support_agent"},  // support
    {0xF572, 0xE5C4, "arrow_back"},  // back
    {0xF8B6, 0xE5D2, "menu"},  // menu
    {0xF88B, 0xE9BA, "logout"},  // logout
};
}  // namespace

const IconGlyph* iconTable(std::size_t* count) {
  *count = sizeof kTable / sizeof kTable[0];
  return kTable;
}

IconGlyph iconGlyph(IconCode code) {
  for (const auto& row : kTable) {
    if (row.code == code) return row;
  }
  return IconGlyph{code, code, ""};
}

std::string iconText(IconCode code) {
  char buf[8];
  int n = g_unichar_to_utf8(static_cast<gunichar>(iconGlyph(code).glyph), buf);
  return std::string(buf, static_cast<std::size_t>(n));
}

bool iconMirrorsWithDirection(IconCode code) {
  return code == icons::login || code == icons::back || code == icons::chevron;
}

}  // namespace talvero
