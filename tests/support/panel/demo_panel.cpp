/*
 * Answers a demo panel's API from accounts, devices and sessions held in one shared Impl, which
 * the constructor loads from a state file or seeds. install() registers the handlers; most of them
 * take the mutex, resolve the bearer token to an account and device, and answer in JSON, saving
 * after lasting changes. A login yields a session token or, at the device limit, a pending token
 * that the free-device route trades for a session. The store, gift, organisation and backup routes
 * have their own installers and reach the accounts through callbacks built in install().
 */
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/ping_route.h"
#include "tests/support/panel/sealing.h"
#include "talvero/build_config.h"
#include "tests/support/panel/demo_panel_backup.h"
#include "tests/support/panel/demo_panel_gifts.h"
#include "tests/support/panel/demo_panel_org.h"
#include "tests/support/panel/demo_panel_services.h"
#include "tests/support/panel/demo_panel_store.h"

#include <glib.h>
#include <openssl/rand.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <stdexcept>

namespace talvero::testsupport {

using Json = nlohmann::ordered_json;

// Formats the current UTC time shifted by the offset; a negative offset lies in the past. At
// 12:00:00Z an offset of -7200 gives 10:00:00Z on the same day. The GDateTime objects and the text
// belong to the caller in GLib, so they are released here after the text is copied.
std::string isoFromNow(long long offsetSeconds) {
  GDateTime* now = g_date_time_new_now_utc();
  GDateTime* at = g_date_time_add_seconds(now, static_cast<gdouble>(offsetSeconds));
  gchar* text = g_date_time_format(at, "%Y-%m-%dT%H:%M:%SZ");
  std::string result(text);
  g_free(text);
  g_date_time_unref(at);
  g_date_time_unref(now);
  return result;
}

namespace {

constexpr long long kMinute = 60;
constexpr long long kHour = 3600;
constexpr long long kDay = 86400;

// Returns two hex digits per byte, high half first: the byte 0xa7 gives 10 and 7, hence "a7". A
// result of 24 bytes is therefore 48 characters long. It throws when OpenSSL cannot supply random
// bytes, so a token is not built from an unfilled buffer.
std::string randomHex(size_t bytes) {
  std::vector<unsigned char> raw(bytes);
  if (RAND_bytes(raw.data(), static_cast<int>(raw.size())) != 1) throw std::runtime_error("no random bytes");
  static const char* kDigits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : raw) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// An empty text counts as blank too, because find_first_not_of then finds nothing and returns
// npos.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n") == std::string::npos; }

// The body shape shared by the error answers here: an object with a single "error" text.
Json error(const std::string& text) { return Json{{"error", text}}; }

// ---- Sample catalogue

const char* kAssistantIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><circle cx=\"12\" cy=\"12\" r=\"10\" "
    "fill=\"#6C4CF1\"/><path d=\"M7 12h10M12 7v10\" stroke=\"#fff\" stroke-width=\"2\"/></svg>";
const char* kCodeIcon =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\"><rect x=\"2\" y=\"4\" width=\"20\" "
    "height=\"16\" rx=\"4\" fill=\"#1E88E5\"/><path d=\"M9 9l-3 3 3 3M15 9l3 3-3 3\" stroke=\"#fff\" "
    "stroke-width=\"2\" fill=\"none\"/></svg>";

// Impl builds this list once, so the relative date in it is fixed at construction. The rows differ
// in which optional fields they carry: this first one has a list price, two plans and two tiers,
// one of them the default. Prices are plain integers and durations are in days.
Json sampleProducts() {
  Json products = Json::array();
  products.push_back(Json{
      {"id", "p-assistant-plus"},
      {"slug", "assistant-plus"},
      {"name", "دستیار هوشمند پلاس"},
      {"description", "گفتگو با مدل\u200cهای پیشرفتهٔ هوش مصنوعی، بدون محدودیت روزانه."},
      {"iconSvg", kAssistantIcon},
      {"typeLabel", "اشتراک گفتگو"},
      {"price", 450000},
      {"listPrice", 520000},
      {"durationDays", 30},
      {"preorder", false},
      {"comingSoon", false},
      {"isFeature", false},
      {"plans", Json::array({Json{{"days", 30}, {"price", 450000}, {"label", "ماهانه"}},
                             Json{{"days", 90}, {"price", 1250000}, {"label", "سه\u200cماهه"}}})},
      {"tiers", Json::array({Json{{"id", "p-assistant-plus-shared"},
                                  {"title", "اشتراکی"},
                                  {"tagline", "مناسب استفادهٔ روزمره"},
                                  {"price", 450000},
                                  {"listPrice", 520000},
                                  {"durationDays", 30},
                                  {"isDefault", true}},
                             Json{{"id", "p-assistant-plus-solo"},
                                  {"title", "اختصاصی"},
                                  {"tagline", "حساب فقط برای شما"},
                                  {"price", 890000},
                                  {"durationDays", 30},
                                  {"isDefault", false}}})},
  });
  // Has plans and tiers as empty arrays and no listPrice, whereas the rows below leave plans and
  // tiers out altogether, so a client meets both forms of "none".
  products.push_back(Json{
      {"id", "p-code-helper"},
      {"slug", "code-helper"},
      {"name", "دستیار برنامه\u200cنویسی"},
      {"description", "پیشنهاد کد، توضیح خطا و بازنویسی در ویرایشگر شما."},
      {"iconSvg", kCodeIcon},
      {"typeLabel", "ابزار توسعه"},
      {"price", 380000},
      {"durationDays", 30},
      {"plans", Json::array()},
      {"tiers", Json::array()},
  });
  // A preorder row: presaleUntil lies 10 * 86400 = 864000 seconds after construction.
  products.push_back(Json{
      {"id", "p-image-studio"},
      {"slug", "image-studio"},
      {"name", "استودیو تصویرسازی"},
      {"description", "ساخت تصویر از متن با کیفیت بالا. پیش\u200cفروش تا پایان هفتهٔ آینده."},
      {"typeLabel", "تصویرسازی"},
      {"price", 600000},
      {"listPrice", 750000},
      {"durationDays", 30},
      {"preorder", true},
      {"presaleUntil", isoFromNow(10 * kDay)},
  });
  // Announced but not on sale: comingSoon is set although a price is present.
  products.push_back(Json{
      {"id", "p-video-lab"},
      {"slug", "video-lab"},
      {"name", "آزمایشگاه ویدیو"},
      {"description", "ساخت ویدیوی کوتاه از متن؛ به\u200cزودی."},
      {"typeLabel", "ویدیو"},
      {"price", 990000},
      {"durationDays", 30},
      {"comingSoon", true},
  });
  // The row with isFeature set to true; the first row carries the same key as false and the others
  // omit it.
  products.push_back(Json{
      {"id", "p-chat-backup"},
      {"slug", "chat-backup"},
      {"name", "پشتیبان گفتگوها"},
      {"description", "نگهداری و خواندن گفتگوهای پیشین."},
      {"typeLabel", "امکان"},
      {"price", 90000},
      {"durationDays", 30},
      {"isFeature", true},
  });
  return products;
}

// Returns a copy, so a subscription keeps its own snapshot of the product. An unknown id throws,
// and since seed() runs outside the constructor's try block, renaming a sample product without
// changing seed() makes constructing the panel fail.
Json productById(const Json& products, const std::string& id) {
  for (const auto& product : products) {
    if (product["id"] == id) return product;
  }
  throw std::logic_error("no sample product " + id);
}

// ---- State

struct Device {
  std::string id;
  std::string label;
  // What identifies the device at login: a key sent by the client, or "install:" plus its install
  // id. loginAnswer() compares it and the device-key route replaces it.
  std::string publicKey;
  std::string lastSeen;  // ISO text, empty: never seen
};

struct Account {
  std::string id;
  std::string phone;
  std::string password;  // empty: no password login
  std::optional<std::string> firstName, lastName, contactType, contactId;
  std::string createdAt;
  bool profileComplete = false;
  long long purchaseCount = 0;
  long long totalSpent = 0;
  std::vector<Device> devices;
  // A JSON array stored in the form the API sends it, and edited in place by the store through
  // storeAccounts().
  Json subscriptions = Json::array();
  // The number of gifts waiting, shown by inbox() and overwritten by setPendingGifts().
  long long gifts = 0;
  long long invites = 0;
  std::set<std::string> readAnnouncements;  // ids (as text) of announcements read
};

// Holds ids rather than pointers, because the account and device vectors move their elements when
// they grow or shrink.
struct SessionRef {
  std::string accountId;
  std::string deviceId;
};

// What freeDevice() needs to finish a login that found no slot. It is not written to the state
// file, so a login left pending is lost on restart.
struct PendingLogin {
  std::string accountId;
  std::string publicKey;
  std::string label;
};

Json optionalText(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

// Gives nullopt for a missing key and for a value that is not a string. save() writes an unset
// field as null, so it comes back here as unset.
std::optional<std::string> readOptional(const Json& j, const char* key) {
  if (j.contains(key) && j[key].is_string()) return j[key].get<std::string>();
  return std::nullopt;
}

// ---- Announcements and support contacts (with the odd rows a panel may send)

Json sampleAnnouncements() {
  return Json::array({
      Json{{"id", "a-101"},
           {"kind", "critical"},
           {"title", "به\u200cروزرسانی امنیتی برنامه"},
           {"body", "نسخهٔ تازهٔ برنامه منتشر شده است؛ لطفاً هر چه زودتر آن را نصب کنید."},
           {"publishedAt", isoFromNow(-2 * kHour)}},
      Json{{"id", "a-100"},
           {"kind", "warning"},
           {"title", "اختلال کوتاه در سرویس تصویرسازی"},
           {"body", "امشب از ساعت ۲ تا ۳ بامداد سرویس تصویرسازی در دسترس نیست."},
           {"publishedAt", isoFromNow(-1 * kDay)}},
      Json{{"id", 99},  // a numeric id
           {"kind", "info"},
           {"title", "تخفیف تمدید سه\u200cماهه"},
           {"body", "تا پایان ماه، تمدید سه\u200cماهه با ۱۰٪ تخفیف انجام می\u200cشود."},
           {"publishedAt", isoFromNow(-3 * kDay)}},
      Json{{"id", "a-98"},  // a kind the program does not know, and no date
           {"kind", "promo"},
           {"title", "محصول تازه: آزمایشگاه ویدیو"},
           {"body", "به\u200cزودی ساخت ویدیوی کوتاه از متن هم به فروشگاه اضافه می\u200cشود."}},
      Json{{"id", "a-97"},  // no kind, and a date that does not parse
           {"title", "خوش آمدید"},
           {"body", "از این صفحه خبرهای تالورو را دنبال کنید."},
           {"publishedAt", "چند روز پیش"}},
  });
}

// Contacts and social links whose rows do not agree on their keys: the name is under "label",
// "title" or "type", the address under "url" or "href", and one row has no address while another
// has an empty one.
Json sampleSupport() {
  Json contacts = Json::array({
      Json{{"label", "تلفن پشتیبانی"}, {"value", "021-91001234"}, {"kind", "phone"}, {"url", "tel:+982191001234"}},
      Json{{"label", "ایمیل"}, {"value", "support@talvero.localhost"}, {"url", "mailto:support@talvero.localhost"}},
      Json{{"title", "پشتیبانی در تلگرام"}, {"handle", "@talvero_support"}, {"href", "https://t.me/talvero_support"}},
      Json{{"label", "ساعات پاسخ\u200cگویی"}, {"value", "هر روز از ۹ تا ۲۱"}},  // no address: the card copies
      Json{{"label", "سایت"}, {"url", ""}},  // an empty address
  });
  Json social = Json::array({
      Json{{"label", "اینستاگرام"}, {"url", "https://www.instagram.com/talvero"}},
      Json{{"label", "آپارات"}, {"url", "https://www.aparat.com/talvero"}},
      Json{{"type", "bale"}, {"value", "@talvero"}, {"url", "https://ble.ir/talvero"}},
      Json{{"label", "ماستودون"}, {"kind", "mastodon"}, {"url", "https://mastodon.talvero.localhost/@talvero"}},
  });
  return Json{{"contacts", contacts}, {"social", social}};
}

// The id of an announcement as text ("id": 99 gives "99").
std::string announcementId(const Json& item) {
  // operator[] on a const value requires the key to exist, which holds because each sample row has
  // an id. dump() would put quotes around a string, so strings are taken out with get instead.
  const Json& id = item["id"];
  return id.is_string() ? id.get<std::string>() : id.dump();
}

}  // namespace

// The state behind the routes. Route members lock the mutex themselves, while the lookups,
// authenticate(), loginAnswer(), sessionAnswer() and save() expect the caller to hold it. The
// mutex is not recursive, so a member that locks must not be called from one that already has.
struct DemoPanel::Impl {
  Options options;
  mutable std::mutex mutex;
  DemoOrgSwitches org;  // set by install(), before any request
  // Initialised before the constructor body runs, which seed() relies on when it copies products
  // into subscriptions. The list is not saved; a restart builds it anew, while loaded
  // subscriptions keep their stored copies.
  Json products = sampleProducts();
  std::vector<Account> accounts;
  std::map<std::string, SessionRef> sessions;       // access token -> session
  std::map<std::string, PendingLogin> pending;      // pending token -> login waiting for a slot
  std::set<std::string> codesRequested;             // phones that asked for a code
  // One counter for new account and device ids, kept across restarts. From a fresh seed, the first
  // login of an unknown phone makes account u-3000 and then device d-3001.
  long long nextId = 1;
  std::shared_ptr<DemoGifts> gifts = makeDemoGifts();

  // Takes the state from the file if there is one, otherwise seeds it. A missing path or file goes
  // straight to seed().
  explicit Impl(Options o) : options(std::move(o)) {
    if (!options.statePath.empty() && std::filesystem::exists(options.statePath)) {
      try {
        load();
        return;
      } catch (const std::exception& e) {
        std::fprintf(stderr, "fake panel: state file %s unusable (%s); starting afresh\n",
                     options.statePath.c_str(), e.what());
        // load() may have stopped halfway. Whatever it added has to go first, or seed() would
        // append the demo accounts after the partial ones; nextId needs no reset because seed()
        // assigns it.
        accounts.clear();
        sessions.clear();
      }
    }
    seed();
  }

  // An active subscription of the sample product with `days` left, then the
  // fields of `more` in their order.
  Json runningSubscription(const std::string& id, const std::string& productId, long long days, const Json& more) const {
    // For 23 days the expiry is 23 * 86400 = 1987200 seconds ahead. daysRemaining is stored as a
    // plain number beside it and does not count down by itself.
    Json s{{"id", id},
           {"product", productById(products, productId)},
           {"expiresAt", isoFromNow(days * kDay)},
           {"status", "active"},
           {"isActive", true},
           {"daysRemaining", days}};
    // A key already present is overwritten in its place and a new one goes to the end, because
    // ordered_json keeps insertion order.
    for (const auto& [key, value] : more.items()) s[key] = value;
    return s;
  }

  // Creates two accounts with the same password. The first has an incomplete profile, one device,
  // and a running, a waiting and an expired subscription; the second has a complete profile, two
  // devices and two running subscriptions. Nothing is written here: the state file appears with
  // the first later save().
  void seed() {
    Account demo;
    demo.id = "u-1001";
    demo.phone = kDemoPhone;
    demo.password = options.password;
    demo.createdAt = isoFromNow(-40 * kDay);
    demo.purchaseCount = 3;
    demo.totalSpent = 1250000;
    demo.devices.push_back({"d-1001", "گوشی اندروید", "seed-key-android", isoFromNow(-2 * kDay)});
    demo.subscriptions = Json::array({
        runningSubscription("s-1001", "p-assistant-plus", 23,
                            {{"preorder", false},
                             {"renewPrice", 450000},
                             {"workspace", serviceWorkspace("assistant")},
                             {"planName", "ماهانه"},
                             {"planId", "plan-30"},
                             {"title", "دستیار پلاس من"},
                             {"canRenew", true}}),
        Json{{"id", "s-1002"},
             {"product", productById(products, "p-image-studio")},
             {"status", "waiting"},
             {"isActive", false},
             {"daysRemaining", 0},
             {"preorder", true}},
        Json{{"id", "s-1003"},
             {"product", productById(products, "p-code-helper")},
             {"expiresAt", isoFromNow(-5 * kDay)},
             {"status", "expired"},
             {"isActive", false},
             {"daysRemaining", 0},
             {"canRenew", true}},
    });
    demo.gifts = 1;
    // Two of the five sample announcements, so this account starts with three unread. The numeric
    // id 99 is listed as text, the form announcementId() gives.
    demo.readAnnouncements = {"99", "a-97"};
    accounts.push_back(demo);

    Account full;
    full.id = "u-1002";
    full.phone = kFullPhone;
    full.password = options.password;
    full.firstName = "سارا";
    full.lastName = "محمدی";
    full.contactType = "telegram";
    full.contactId = "@sara_m";
    full.profileComplete = true;
    full.createdAt = isoFromNow(-200 * kDay);
    full.purchaseCount = 7;
    full.totalSpent = 3900000;
    full.devices.push_back({"d-2001", "لپ\u200cتاپ محل کار", "seed-key-laptop", isoFromNow(-90 * kMinute)});
    full.devices.push_back({"d-2002", "گوشی سامسونگ", "seed-key-phone", isoFromNow(-30 * kHour)});
    full.subscriptions = Json::array({
        runningSubscription("s-2001", "p-assistant-plus", 12,
                            {{"workspace", serviceWorkspace("assistant")}, {"orgName", "شرکت نمونه"}}),
        // A delivered preorder.
        runningSubscription("s-2002", "p-image-studio", 27,
                            {{"preorder", false}, {"workspace", serviceWorkspace("image-studio")}, {"canRenew", true}}),
    });
    full.invites = 1;
    accounts.push_back(full);
    // Above the numbers used in the seeded ids, so a generated "u-" or "d-" id does not repeat one
    // of them.
    nextId = 3000;
  }

  // ---- Persistence (best effort; the demo keeps running when a write fails)

  void load() {
    // An unreadable or empty file makes the parser throw, which the constructor turns into a fresh
    // seed. The same goes for a key read with at(); keys read with value() fall back to a default
    // when they are absent.
    std::ifstream in(options.statePath);
    Json state = Json::parse(in);
    for (const auto& a : state.at("accounts")) {
      Account account;
      account.id = a.at("id");
      account.phone = a.at("phone");
      // The file records whether the account has a password, not the password itself. The current
      // option supplies it, so starting with another password option changes the login of a
      // reloaded account.
      if (a.value("hasPassword", false)) account.password = options.password;
      account.firstName = readOptional(a, "firstName");
      account.lastName = readOptional(a, "lastName");
      account.contactType = readOptional(a, "contactType");
      account.contactId = readOptional(a, "contactId");
      account.createdAt = a.at("createdAt");
      account.profileComplete = a.value("profileComplete", false);
      account.purchaseCount = a.value("purchaseCount", 0LL);
      account.totalSpent = a.value("totalSpent", 0LL);
      for (const auto& d : a.at("devices")) {
        account.devices.push_back({d.at("id"), d.at("label"), d.at("publicKey"), d.value("lastSeen", "")});
      }
      account.subscriptions = a.at("subscriptions");
      account.gifts = a.value("gifts", 0LL);
      account.invites = a.value("invites", 0LL);
      for (const auto& id : a.value("readAnnouncements", Json::array())) account.readAnnouncements.insert(id.get<std::string>());
      accounts.push_back(std::move(account));
    }
    for (const auto& [token, s] : state.at("sessions").items()) {
      // Restoring the sessions lets access tokens issued before a restart keep working.
      sessions[token] = {s.at("accountId"), s.at("deviceId")};
    }
    nextId = state.value("nextId", 3000LL);
  }

  // Writes the accounts, the sessions and nextId; requested codes and pending logins stay in
  // memory. The caller holds the mutex, so the snapshot is consistent. Failures in the file steps
  // are reported on stderr and swallowed, so the request being served still gets its answer.
  void save() const {
    // Without a path the panel lives in memory alone.
    if (options.statePath.empty()) return;
    Json state;
    state["accounts"] = Json::array();
    for (const auto& a : accounts) {
      Json devices = Json::array();
      for (const auto& d : a.devices) {
        devices.push_back({{"id", d.id}, {"label", d.label}, {"publicKey", d.publicKey}, {"lastSeen", d.lastSeen}});
      }
      state["accounts"].push_back(Json{{"id", a.id},
                                       {"phone", a.phone},
                                       {"hasPassword", !a.password.empty()},
                                       {"firstName", optionalText(a.firstName)},
                                       {"lastName", optionalText(a.lastName)},
                                       {"contactType", optionalText(a.contactType)},
                                       {"contactId", optionalText(a.contactId)},
                                       {"createdAt", a.createdAt},
                                       {"profileComplete", a.profileComplete},
                                       {"purchaseCount", a.purchaseCount},
                                       {"totalSpent", a.totalSpent},
                                       {"devices", devices},
                                       {"subscriptions", a.subscriptions},
                                       {"gifts", a.gifts},
                                       {"invites", a.invites},
                                       {"readAnnouncements", a.readAnnouncements}});
    }
    state["sessions"] = Json::object();
    for (const auto& [token, s] : sessions) state["sessions"][token] = {{"accountId", s.accountId}, {"deviceId", s.deviceId}};
    state["nextId"] = nextId;
    try {
      namespace fs = std::filesystem;
      fs::path target(options.statePath);
      if (target.has_parent_path()) fs::create_directories(target.parent_path());
      fs::path tmp = target;
      // The text goes to a neighbour of the target, for example state.json.tmp for state.json, and
      // is then renamed over it. A write that fails midway thus leaves the previous state file as
      // it was.
      tmp += ".tmp";
      {
        // The inner block closes the stream before the rename, so the buffered text has been
        // handed over by then.
        std::ofstream out(tmp, std::ios::trunc);
        out << state.dump(2);
        if (!out) throw std::runtime_error("write failed");
      }
      fs::rename(tmp, target);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake panel: cannot save state: %s\n", e.what());
    }
  }

  // ---- Lookups (mutex held)

  Account* accountByPhone(const std::string& phone) {
    // A linear search that returns a pointer into the vector. Adding an account may move the
    // elements, so such a pointer must not be kept across a push_back or beyond the lock.
    for (auto& a : accounts) {
      if (a.phone == phone) return &a;
    }
    return nullptr;
  }

  Account* accountById(const std::string& id) {
    for (auto& a : accounts) {
      if (a.id == id) return &a;
    }
    return nullptr;
  }

  // The account and device of a request's bearer token.
  std::pair<Account*, Device*> authenticate(const RecordedRequest& request) {
    // Succeeds when the token is a known session, its account exists and the account still has the
    // session's device. The two pointers are both set or both null, so callers test the account
    // alone and may then use the device. They stay valid while the mutex is held and neither
    // vector changes.
    auto token = request.bearerToken();
    if (!token) return {nullptr, nullptr};
    auto it = sessions.find(*token);
    if (it == sessions.end()) return {nullptr, nullptr};
    Account* account = accountById(it->second.accountId);
    if (!account) return {nullptr, nullptr};
    for (auto& d : account->devices) {
      if (d.id == it->second.deviceId) return {account, &d};
    }
    return {nullptr, nullptr};
  }

  // Unset names and contacts appear as null rather than being left out. The password is not part
  // of the answer.
  Json profileJson(const Account& a) const {
    return Json{{"id", a.id},
                {"phone", a.phone},
                {"firstName", optionalText(a.firstName)},
                {"lastName", optionalText(a.lastName)},
                {"contactType", optionalText(a.contactType)},
                {"contactId", optionalText(a.contactId)},
                {"createdAt", a.createdAt},
                {"profileComplete", a.profileComplete},
                {"stats", {{"purchaseCount", a.purchaseCount}, {"totalSpent", a.totalSpent}}}};
  }

  // Sends null for a device that was not seen yet, and leaves the public key out.
  static Json deviceJson(const Device& d) {
    return Json{{"id", d.id}, {"label", d.label}, {"lastSeen", d.lastSeen.empty() ? Json(nullptr) : Json(d.lastSeen)}};
  }

  // Opens a session for a device the account already has, which is why callers add the device
  // first. The save() here also stores what they changed just before: a new account, a new device
  // or an updated lastSeen. The token is "tok-" and 48 hex digits.
  Answer sessionAnswer(Account& account, const std::string& deviceId) {
    std::string token = "tok-" + randomHex(24);
    sessions[token] = {account.id, deviceId};
    save();
    return Answer::json(200, Json{{"accessToken", token},
                                  {"user", {{"id", account.id}, {"phone", account.phone}, {"role", "user"}}},
                                  {"needProfile", !account.profileComplete}});
  }

  // The device identity of a login: its public key, else its install id.
  static std::string deviceKeyOf(const RecordedRequest& request, const Json& body) {
    if (body.contains("devicePublicKey") && body["devicePublicKey"].is_string()) {
      return body["devicePublicKey"].get<std::string>();
    }
    // Used when the client sends no key or one that is not a string. The prefix marks the value as
    // an install id: "abc" becomes "install:abc".
    return "install:" + request.header("X-Install-Id").value_or("");
  }

  // The common end of the code and the password login. A device with the same key is reused and
  // takes no new slot; otherwise a device is added while the account is below the limit; at the
  // limit the client gets its devices and a pending token to choose which one to drop.
  Answer loginAnswer(Account& account, const RecordedRequest& request, const Json& body) {
    std::string key = deviceKeyOf(request, body);
    for (auto& d : account.devices) {
      if (d.publicKey == key) {
        d.lastSeen = isoFromNow(0);
        return sessionAnswer(account, d.id);
      }
    }
    const std::string label = "رایانهٔ لینوکس";
    // The cast avoids comparing the unsigned size with the int limit. A device is added while the
    // count is below the limit, so the account can reach the limit but not pass it here.
    if (static_cast<int>(account.devices.size()) < kDeviceLimit) {
      Device device{"d-" + std::to_string(nextId++), label, key, isoFromNow(0)};
      account.devices.push_back(device);
      return sessionAnswer(account, device.id);
    }
    std::string pendingToken = "pend-" + randomHex(24);
    // Keyed by a token of its own in a separate map: it works for freeDevice() but authenticate()
    // does not know it, so it opens no other route. No save() follows, since pending logins are
    // not stored.
    pending[pendingToken] = {account.id, key, label};
    Json devices = Json::array();
    for (const auto& d : account.devices) devices.push_back(deviceJson(d));
    return Answer::json(200, Json{{"needDeviceSlot", true}, {"pendingToken", pendingToken}, {"devices", devices}});
  }

  // ---- Routes

  static std::optional<Json> bodyObject(const RecordedRequest& request) {
    // Text that does not parse and JSON that is not an object, such as an array, both give
    // nullopt, so handlers need a single check before they look up fields.
    try {
      Json body = request.json();
      if (body.is_object()) return body;
    } catch (const std::exception&) {
    }
    return std::nullopt;
  }

  static std::optional<std::string> stringField(const Json& body, const char* key) {
    // contains() comes first because operator[] on a const value must not be given a missing key.
    // A number or null counts as absent.
    if (body.contains(key) && body[key].is_string()) return body[key].get<std::string>();
    return std::nullopt;
  }

  static bool validPhone(const std::string& phone) {
    // Eleven digits starting with 09 and nothing around them, so an international form with +98 is
    // refused. The expression is compiled once, on first use.
    static const std::regex kPhone("^09[0-9]{9}$");
    return std::regex_match(phone, kPhone);
  }

  Answer requestCode(const RecordedRequest& request) {
    auto body = bodyObject(request);
    auto phone = body ? stringField(*body, "phone") : std::nullopt;
    if (!phone || !validPhone(*phone)) return Answer::json(400, error("شماره موبایل معتبر نیست."));
    std::lock_guard lock(mutex);
    // Remembers the phone whether or not an account exists for it; verifyCode() creates the
    // account later. Asking twice leaves one entry, as this is a set.
    codesRequested.insert(*phone);
    return Answer::json(200, Json{{"ok", true}, {"ttl", kCodeTtlSeconds}});
  }

  Answer verifyCode(const RecordedRequest& request) {
    auto body = bodyObject(request);
    if (!body) return Answer::json(400, error("درخواست نامعتبر است."));
    auto phone = stringField(*body, "phone");
    auto code = stringField(*body, "code");
    if (!phone || !code) return Answer::json(400, error("درخواست نامعتبر است."));
    std::lock_guard lock(mutex);
    // The three checks run from the request to the code, and a wrong code leaves the phone in the
    // set, so the client can try again without asking for a new one.
    if (!codesRequested.count(*phone)) return Answer::json(400, error("ابتدا کد تأیید را درخواست کنید."));
    if (*code != options.smsCode) return Answer::json(400, error("کد تأیید نادرست است."));
    // A correct code uses up the request: the next login by code has to start at requestCode()
    // again.
    codesRequested.erase(*phone);
    Account* account = accountByPhone(*phone);
    if (!account) {
      Account created;
      created.id = "u-" + std::to_string(nextId++);
      created.phone = *phone;
      created.createdAt = isoFromNow(0);
      // push_back may move the accounts, so the pointer is taken from the stored copy afterwards.
      // The new account has no password and an incomplete profile, which makes the answer carry
      // needProfile as true.
      accounts.push_back(created);
      account = &accounts.back();
    }
    return loginAnswer(*account, request, *body);
  }

  Answer passwordLogin(const RecordedRequest& request) {
    auto body = bodyObject(request);
    if (!body) return Answer::json(400, error("درخواست نامعتبر است."));
    auto phone = stringField(*body, "phone");
    auto password = stringField(*body, "password");
    std::lock_guard lock(mutex);
    Account* account = phone ? accountByPhone(*phone) : nullptr;
    // An unknown phone, a missing or wrong password and an account without a password get the same
    // answer, so the reply does not tell which it was. The null check has to stay first because
    // the later terms read the account.
    if (!account || !password || account->password.empty() || *password != account->password) {
      return Answer::json(401, error("شماره موبایل یا رمز عبور نادرست است."));
    }
    return loginAnswer(*account, request, *body);
  }

  Answer freeDevice(const RecordedRequest& request) {
    auto body = bodyObject(request);
    auto deviceId = body ? stringField(*body, "deviceId") : std::nullopt;
    std::lock_guard lock(mutex);
    auto token = request.bearerToken();
    // The bearer token here is the pending one from loginAnswer(), not a session token. A request
    // without a token is sent to end() as well, so one test covers both cases.
    auto it = token ? pending.find(*token) : pending.end();
    if (it == pending.end()) return Answer::json(401, error("درخواست ورود منقضی شده است. دوباره وارد شوید."));
    Account* account = accountById(it->second.accountId);
    if (!account) return Answer::json(401, error("درخواست ورود منقضی شده است. دوباره وارد شوید."));
    // From here on a bad request leaves the pending login in place, and the client can repeat it
    // with another device id. A set deviceId also means there is a body, which the code below
    // dereferences.
    if (!deviceId) return Answer::json(400, error("دستگاه مشخص نشده است."));
    auto device = std::find_if(account->devices.begin(), account->devices.end(),
                               [&](const Device& d) { return d.id == *deviceId; });
    if (device == account->devices.end()) return Answer::json(404, error("دستگاه یافت نشد."));
    // The freed device's sessions end with it.
    for (auto s = sessions.begin(); s != sessions.end();) {
      // erase() returns the following element, so the loop moves on either way without touching an
      // erased iterator. Without this, tokens of the dropped device would stay in the map and in
      // the state file.
      s = (s->second.accountId == account->id && s->second.deviceId == *deviceId) ? sessions.erase(s) : std::next(s);
    }
    account->devices.erase(device);
    // A key in this request wins; otherwise the one remembered from the login attempt is used. One
    // device leaves and one enters, so the account's device count is unchanged.
    std::string key = stringField(*body, "devicePublicKey").value_or(it->second.publicKey);
    Device added{"d-" + std::to_string(nextId++), it->second.label, key, isoFromNow(0)};
    account->devices.push_back(added);
    // Comes after the label and key were read through the iterator, which this invalidates. It
    // also makes the pending token good for one exchange.
    pending.erase(it);
    return sessionAnswer(*account, added.id);
  }

  Answer logout(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    // Repeating a logout or sending an unknown token still answers ok; the state file is rewritten
    // just when a session was really removed. The device keeps its slot.
    if (auto token = request.bearerToken()) {
      if (sessions.erase(*token)) save();
    }
    return Answer::json(200, Json{{"ok", true}});
  }

  static Answer unauthorized() { return Answer::json(401, error("نشست نامعتبر است. دوباره وارد شوید.")); }

  Answer heartbeat(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    // Changed in memory only; the new time reaches the state file with whichever save() comes
    // next.
    device->lastSeen = isoFromNow(0);
    auto id = request.query.find("subscriptionId");
    // Without a subscription id this is a plain sign of life. With one, the answer describes that
    // subscription from the account's own list, or is a 404.
    if (id == request.query.end() || id->second.empty()) return Answer::json(200, Json{{"ok", true}});
    for (const auto& s : account->subscriptions) {
      if (s["id"] == id->second) {
        return Answer::json(200, Json{{"ok", true},
                                      {"id", s["id"]},
                                      {"status", s.value("status", "")},
                                      {"daysRemaining", s.value("daysRemaining", 0)},
                                      {"sessionId", "hb-" + randomHex(8)},
                                      {"subscription", {{"isActive", s.value("isActive", false)}}}});
      }
    }
    return Answer::json(404, error("اشتراک یافت نشد."));
  }

  Answer getProfile(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    return Answer::json(200, profileJson(*account));
  }

  Answer patchProfile(const RecordedRequest& request) {
    auto body = bodyObject(request);
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    // The token is checked before the body, so a caller with no session gets 401 even when the
    // body is malformed.
    if (!account) return unauthorized();
    if (!body) return Answer::json(400, error("درخواست نامعتبر است."));
    auto first = stringField(*body, "firstName");
    auto last = stringField(*body, "lastName");
    auto type = stringField(*body, "contactType");
    auto contact = stringField(*body, "contactId");
    // All four fields are needed despite the PATCH method, and they are checked before the first
    // assignment, so a rejected request leaves the profile as it was.
    if (!first || isBlank(*first) || !last || isBlank(*last)) return Answer::json(422, error("نام و نام خانوادگی را وارد کنید."));
    if (!type || (*type != "telegram" && *type != "bale")) return Answer::json(422, error("پیام\u200cرسان پشتیبانی نمی\u200cشود."));
    if (!contact || isBlank(*contact)) return Answer::json(422, error("آیدی پیام\u200cرسان را وارد کنید."));
    account->firstName = *first;
    account->lastName = *last;
    account->contactType = *type;
    account->contactId = *contact;
    account->profileComplete = true;
    save();
    return Answer::json(200, profileJson(*account));
  }

  // Needs no session, unlike the profile and subscription routes.
  Answer getProducts(const RecordedRequest&) {
    std::lock_guard lock(mutex);
    return Answer::json(200, products);
  }

  Answer mySubscriptions(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    // Works on a copy: the organisation's rows are added for this answer and do not end up in the
    // account or the state file.
    Json list = account->subscriptions;
    for (auto& sub : org.subscriptionsOf(account->phone)) list.push_back(sub);
    return Answer::json(200, withServicePort(list, request));
  }

  std::optional<DemoCaller> giftCaller(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    Account* account = authenticate(request).first;
    if (!account) return std::nullopt;
    std::string name = account->firstName.value_or("");
    // The space is added just when a first name precedes it: "A" and "B" give "A B", while "B"
    // alone gives "B". With neither set the name is empty.
    if (account->lastName) name += (name.empty() ? "" : " ") + *account->lastName;
    return DemoCaller{account->phone, name};
  }

  void setPendingGifts(const std::string& phone, long long pending) {
    std::lock_guard lock(mutex);
    // Replaces the count rather than adding to it. An unknown phone is ignored, and an unchanged
    // count skips the file write.
    if (Account* account = accountByPhone(phone); account && account->gifts != pending) {
      account->gifts = pending;
      save();
    }
  }

  Answer inbox(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    return Answer::json(200, Json{{"gifts", account->gifts}, {"invites", account->invites}});
  }

  // ---- Announcements, support and the latest version

  Answer announcements(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    Json items = sampleAnnouncements();
    long long unread = 0;
    for (auto& item : items) {
      // Read state belongs to the account, not to the list, which is built afresh for this
      // request. The seeded first account has read 99 and a-97 of five, so it gets unread 3.
      const bool isUnread = !account->readAnnouncements.count(announcementId(item));
      item["unread"] = isUnread;
      unread += isUnread;
    }
    return Answer::json(200, Json{{"unread", unread}, {"items", items}});
  }

  Answer readAnnouncements(const RecordedRequest& request) {
    std::lock_guard lock(mutex);
    auto [account, device] = authenticate(request);
    if (!account) return unauthorized();
    long long marked = 0;
    // insert() reports true for an id that was not there yet, so the sum counts the newly read
    // ones: 3 for the seeded first account, then 0 when called again, which also skips the save.
    for (const auto& item : sampleAnnouncements()) marked += account->readAnnouncements.insert(announcementId(item)).second;
    if (marked) save();
    return Answer::json(200, Json{{"marked", marked}});
  }

  Answer support(const RecordedRequest&) { return Answer::json(200, sampleSupport()); }

  // What the store (demo_panel_store.cpp) reaches of the accounts.
  static DemoStoreAccounts storeAccounts(const std::shared_ptr<Impl>& self) {
    // The callbacks hold a shared_ptr, so the state lives as long as the store keeps them. Each
    // one locks by itself and must therefore be called without the mutex held.
    return {[self](const RecordedRequest& r) -> std::optional<std::string> {
              std::lock_guard lock(self->mutex);
              Account* account = self->authenticate(r).first;
              return account ? std::optional(account->id) : std::nullopt;
            },
            [self] { std::lock_guard lock(self->mutex); return self->products; },
            [self](const std::string& id, const std::function<void(Json&)>& edit) {
              std::lock_guard lock(self->mutex);
              if (Account* account = self->accountById(id)) edit(account->subscriptions), self->save();
            }};
  }

  Answer version(const RecordedRequest& request) {
    auto platform = request.query.find("platform");
    if (platform == request.query.end() || platform->second.empty()) {
      return Answer::json(400, error("پلتفرم مشخص نشده است."));
    }
    // A platform other than linux is a valid question with no release to offer, hence null with
    // status 200 rather than an error.
    if (platform->second != "linux") return Answer::json(200, Json{{"latest", nullptr}});
    return Answer::json(200, Json{{"latest", options.latestVersion}});
  }
};

// ---- Proxy mode: the server list, the device key, sealed configurations
// and the latency probes' /ping. Every server's link leads the core back to
// this panel, except the last one, whose server does not answer.

namespace {

// The answers flag selects the port: this panel's own when true, the silent one when false.
struct DemoProxy {
  const char* id;
  const char* label;
  const char* country;
  bool answers;
};
constexpr DemoProxy kDemoProxies[] = {
    {"px-de", "فرانکفورت", "DE", true},
    {"px-nl", "آمستردام", "NL", true},
    {"px-fi", "هلسینکی", "FI", true},
    {"px-tr", "استانبول", "TR", false},
};
constexpr int kSilentProxyPort = 9;  // discard: nothing listens on loopback

void installProxyRoutes(const std::shared_ptr<DemoPanel::Impl>& impl, FakePanel& panel) {
  // Read once and copied into the handlers, so the panel must have its port before the routes are
  // installed.
  const int port = panel.port();
  panel.onApi("GET", "/proxies", FakePanel::Handler([impl, port](const RecordedRequest& request) {
                std::lock_guard lock(impl->mutex);
                if (!impl->authenticate(request).first) return DemoPanel::Impl::unauthorized();
                Json list = Json::array();
                for (const auto& p : kDemoProxies) {
                  list.push_back({{"id", p.id}, {"label", p.label}, {"host", "127.0.0.1"},
                                  {"port", p.answers ? port : kSilentProxyPort}, {"country", p.country}});
                }
                return Answer::json(200, list);
              }));
  panel.onApi("POST", "/me/device-key", FakePanel::Handler([impl](const RecordedRequest& request) {
                auto body = DemoPanel::Impl::bodyObject(request);
                std::lock_guard lock(impl->mutex);
                auto [account, device] = impl->authenticate(request);
                if (!account) return DemoPanel::Impl::unauthorized();
                auto key = body ? DemoPanel::Impl::stringField(*body, "devicePublicKey") : std::nullopt;
                if (!key || isBlank(*key)) return Answer::json(400, error("کلید دستگاه نامعتبر است."));
                // loginAnswer() finds devices by this key, so a later login with the new key
                // returns to the same device instead of taking another slot, and one with the old
                // key no longer matches.
                device->publicKey = *key;
                impl->save();
                return Answer::json(200, Json{{"ok", true}});
              }));
  panel.onApi("POST", "/proxies/config", FakePanel::Handler([impl, port](const RecordedRequest& request) {
                auto body = DemoPanel::Impl::bodyObject(request);
                std::lock_guard lock(impl->mutex);
                auto [account, device] = impl->authenticate(request);
                if (!account) return DemoPanel::Impl::unauthorized();
                // A missing body, a missing field and a non-string all become an empty id, which
                // matches no server and falls through to the 404 below.
                const std::string id = body ? DemoPanel::Impl::stringField(*body, "proxyId").value_or("") : "";
                for (const auto& p : kDemoProxies) {
                  if (id != p.id) continue;
                  // Checked after the id matched, so an unknown server gives 404 even to a device
                  // without a key.
                  if (device->publicKey.empty()) return Answer::json(400, error("کلید دستگاه ثبت نشده است."));
                  // The port follows the same rule as the server list: px-de leads to the panel's
                  // port and px-tr to port 9. The part after # is the server's id.
                  const std::string link = "vless://5d1c2b7e-9a40-4e0f-8d6b-2c3a4f5e6d70@127.0.0.1:" +
                                           std::to_string(p.answers ? port : kSilentProxyPort) +
                                           "?type=tcp&security=none#" + p.id;
                  try {
                    // The last argument joins the label and the server id, so the text differs
                    // between px-de and px-nl. The device-key route checks just for blank keys; a
                    // key that makes sealing throw shows up here and becomes a 400.
                    return Answer::json(
                        200, Json{{"sealed", sealFor(device->publicKey, link, std::string(build::kSealAadLabel) + id)}});
                  } catch (const std::exception&) {
                    return Answer::json(400, error("کلید دستگاه نامعتبر است."));
                  }
                }
                return Answer::json(404, error("سرور یافت نشد."));
              }));
  PingRoute(panel, impl->options.pingDelay);
}

}  // namespace

DemoPanel::DemoPanel() : DemoPanel(Options{}) {}

DemoPanel::DemoPanel(Options options) : impl_(std::make_shared<Impl>(std::move(options))) {}

DemoPanel::~DemoPanel() = default;

// The reference points into Impl and must not outlive it.
const DemoPanel::Options& DemoPanel::options() const { return impl_->options; }

void DemoPanel::install(FakePanel& panel) {
  // The handlers copy this shared_ptr, so the state outlives the DemoPanel object for as long as
  // the panel keeps them.
  std::shared_ptr<Impl> impl = impl_;
  installProxyRoutes(impl, panel);
  auto route = [&](const char* method, const char* path, Answer (Impl::*member)(const RecordedRequest&)) {
    // impl and member are captured by value, since the handler runs after install() has returned
    // and its locals are gone.
    panel.onApi(method, path, FakePanel::Handler([impl, member](const RecordedRequest& r) { return ((*impl).*member)(r); }));
  };
  route("POST", "/auth/request-code", &Impl::requestCode);
  route("POST", "/auth/verify-code", &Impl::verifyCode);
  route("POST", "/auth/password-login", &Impl::passwordLogin);
  route("POST", "/auth/free-device", &Impl::freeDevice);
  route("POST", "/auth/logout", &Impl::logout);
  route("GET", "/me/heartbeat", &Impl::heartbeat);
  route("GET", "/profile", &Impl::getProfile);
  route("PATCH", "/profile", &Impl::patchProfile);
  route("GET", "/products", &Impl::getProducts);
  route("GET", "/subscriptions/me", &Impl::mySubscriptions);
  route("GET", "/inbox", &Impl::inbox);
  // Announcements, support and the latest version.
  route("GET", "/announcements", &Impl::announcements);
  route("POST", "/announcements/read", &Impl::readAnnouncements);
  route("GET", "/support", &Impl::support);
  route("GET", "/version", &Impl::version);
  // Has to come before the gift routes: the callbacks below copy the wallet, grant, extend and
  // purchases links it returns.
  DemoStoreLinks store = installDemoStore(panel, Impl::storeAccounts(impl), impl->options.statePath);
  // Gifts and their payments, paid from and returned to the store's wallet;
  // the store's orders and the gift orders in one list; an activated gift
  // becomes a subscription through the store.
  auto accountIdOf = [impl](const std::string& phone) -> std::optional<std::string> {
    // The lock ends with this lookup, before the store's functions run with the id. Those may use
    // the storeAccounts() callbacks, which take the same mutex.
    std::lock_guard lock(impl->mutex);
    const Account* account = impl->accountByPhone(phone);
    return account ? std::optional(account->id) : std::nullopt;
  };
  auto giftWallet = [accountIdOf, wallet = store.wallet](const std::string& phone, long long delta,
                                                         const std::string& kind,
                                                         const std::string& title) -> std::optional<long long> {
    // The gift side knows people by phone and the store by account id, so the phone is translated
    // first. nullopt here means there is no such account, and the wallet is not touched.
    auto accountId = accountIdOf(phone);
    if (!accountId) return std::nullopt;
    return wallet(*accountId, delta, kind, title);
  };
  auto giftGrant = [accountIdOf, grant = store.grant](const std::string& phone, const DemoGrant& gift) {
    if (auto accountId = accountIdOf(phone)) grant(*accountId, gift);
  };
  auto giftExtend = [accountIdOf, extend = store.extend](const std::string& phone, const std::string& productId,
                                                         long long days) {
    if (auto accountId = accountIdOf(phone)) extend(*accountId, productId, days);
  };
  installDemoGifts(panel, impl->gifts,
                   {[impl](const RecordedRequest& r) { return impl->giftCaller(r); },
                    [impl](const std::string& phone, long long pending) { impl->setPendingGifts(phone, pending); },
                    giftWallet, store.purchases, giftGrant, giftExtend});
  installDemoServicePages(panel);
  // Identifies a caller by phone, the key that mySubscriptions() also uses to ask the organisation
  // for its rows. The organisation and backup routes share it, and it locks by itself.
  DemoOrgCaller caller = [impl](const RecordedRequest& r) -> std::optional<std::string> {
    std::lock_guard lock(impl->mutex);
    Account* account = impl->authenticate(r).first;
    return account ? std::optional<std::string>(account->phone) : std::nullopt;
  };
  impl->org = installDemoOrgRoutes(panel, caller);
  installDemoBackupRoutes(panel, caller);
}

// Returns copies, so the result stays usable after the lock is released. An unknown phone gives an
// empty list, as does an account without devices.
std::vector<DemoPanel::DeviceView> DemoPanel::devicesOf(const std::string& phone) const {
  std::lock_guard lock(impl_->mutex);
  std::vector<DeviceView> result;
  if (Account* account = impl_->accountByPhone(phone)) {
    for (const auto& d : account->devices) result.push_back({d.id, d.label, d.publicKey});
  }
  return result;
}

std::optional<nlohmann::ordered_json> DemoPanel::profileOf(const std::string& phone) const {
  std::lock_guard lock(impl_->mutex);
  if (Account* account = impl_->accountByPhone(phone)) return impl_->profileJson(*account);
  return std::nullopt;
}

// What installDemoOrgRoutes() returned; before install() it is a default-constructed value.
DemoOrgSwitches DemoPanel::organisation() const { return impl_->org; }

// Counts as announcements() does, without a request. An unknown phone gives 0, the same as an
// account that has read everything.
int DemoPanel::unreadAnnouncementsOf(const std::string& phone) const {
  std::lock_guard lock(impl_->mutex);
  Account* account = impl_->accountByPhone(phone);
  if (!account) return 0;
  int unread = 0;
  for (const auto& item : sampleAnnouncements()) unread += !account->readAnnouncements.count(announcementId(item));
  return unread;
}

// Looks for the token alone, while authenticate() also needs the account and device to exist.
// freeDevice() removes the sessions of the device it drops, which keeps the two in agreement.
bool DemoPanel::isSessionValid(const std::string& accessToken) const {
  std::lock_guard lock(impl_->mutex);
  return impl_->sessions.count(accessToken) > 0;
}

}  // namespace talvero::testsupport
