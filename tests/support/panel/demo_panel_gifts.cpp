/*
 * Serves the demo panel's gift subscriptions, payment list and purchase list, plus a page that
 * plays the payment gateway. One shared DemoGifts holds the data behind a single mutex, and Routes
 * pairs it with the DemoGiftsLink callbacks for sessions, wallets and subscriptions. A gift paid
 * from the wallet is sent at once, while a gateway gift stays pending until its page is opened; a
 * sent gift can then be cancelled by its sender or claimed by its receiver. Handlers that change
 * gifts gather the new inbox counts under the lock and report them after releasing it.
 */
#include "tests/support/panel/demo_panel_gifts.h"

#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/panel/demo_panel.h"

namespace talvero::testsupport {

using Json = nlohmann::ordered_json;

namespace {

constexpr long long kDaySeconds = 86400;
// Sets claimBy for bought gifts only, 7 * 86400 = 604800 seconds after the purchase; the sample
// gifts carry their own dates.
constexpr long long kClaimDays = 7;
// The wallet transactions of a gift bought from the wallet and of its cancel.
const std::string kGiftPurchaseTitle = "خرید هدیهٔ ";
// Both titles end in a space because the product name is appended to them directly.
const std::string kGiftRefundTitle = "برگشت هدیهٔ ";

// ISO 8601 (UTC) of now plus `seconds`.
std::string isoAt(long long seconds) {
  std::time_t at = std::time(nullptr) + seconds;
  std::tm utc{};
  // gmtime_r writes into the local utc, where gmtime would use a static buffer shared between
  // threads.
  gmtime_r(&at, &utc);
  // The format yields 20 characters for a four-digit year, so 32 bytes leave room for the
  // terminator.
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

Answer refuse(unsigned status, const std::string& text) { return Answer::json(status, Json{{"error", text}}); }

// A typed number in the panel's form "09xxxxxxxxx" (Persian and Arabic-Indic
// digits read as digits, everything else dropped); "" when it is not a mobile number.
std::string normalisePhone(const std::string& typed) {
  std::string digits;
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(typed[i]);
    if (b0 >= '0' && b0 <= '9') {
      digits += static_cast<char>(b0);
    } else if ((b0 == 0xD9 || b0 == 0xDB) && i + 1 < typed.size()) {
      // These digits are two bytes in UTF-8: D9 A0 to D9 A9 for Arabic-Indic, DB B0 to DB B9 for
      // Persian. DB B5, for example, gives '0' + 5 = '5'. The second byte needs no skipping: on
      // the next turn it matches neither branch and is dropped.
      const auto b1 = static_cast<unsigned char>(typed[i + 1]);
      if (b0 == 0xD9 && b1 >= 0xA0 && b1 <= 0xA9) digits += static_cast<char>('0' + (b1 - 0xA0));
      if (b0 == 0xDB && b1 >= 0xB0 && b1 <= 0xB9) digits += static_cast<char>('0' + (b1 - 0xB0));
    }
  }
  // Adds the leading zero to a number typed without it: 9121234567 becomes 09121234567.
  if (digits.size() == 10 && digits[0] == '9') digits = "0" + digits;
  // Swaps the country code for the zero: "+98 912 123 4567" has been reduced to 989121234567,
  // loses its first two digits and becomes 09121234567.
  if (digits.size() == 12 && digits.rfind("989", 0) == 0) digits = "0" + digits.substr(2);
  if (digits.size() != 11 || digits.rfind("09", 0) != 0) return "";
  return digits;
}

// One gift offer. Several plans may share a productId and differ in days and price, as the 30 and
// 90 day assistant plans do, so a plan is looked up by id and a held subscription by productId.
struct Plan {
  std::string id;
  std::string productId;
  std::string productName;
  std::string type;
  long long price;
  long long days;
  bool preorder;
};

// A function-local static, so the pointers planById returns into it stay valid; the list must stay
// unchanged for that to hold.
const std::vector<Plan>& samplePlans() {
  static const std::vector<Plan> plans{
      {"gp-assistant-30", "p-assistant-plus", "دستیار هوشمند پلاس", "assistant-plus", 450000, 30, false},
      {"gp-assistant-90", "p-assistant-plus", "دستیار هوشمند پلاس", "assistant-plus", 1250000, 90, false},
      {"gp-code-30", "p-code-helper", "دستیار برنامه\u200cنویسی", "code-helper", 380000, 30, false},
      {"gp-image-60", "p-image-studio", "استودیو تصویرسازی", "image-studio", 600000, 60, true},
  };
  return plans;
}

// Gives nullptr for an unknown id. That covers a missing planId too, which text() turns into an
// empty string that no plan uses.
const Plan* planById(const std::string& id) {
  for (const auto& plan : samplePlans()) {
    if (plan.id == id) return &plan;
  }
  return nullptr;
}

// Products each sample account holds a current subscription of (a gift of
// those can add its days to it).
const std::map<std::string, std::set<std::string>>& currentProducts() {
  // giftJson (canExtend) and the extend check in claim both read this table, so what the list
  // offers and what a claim accepts agree. A number without an entry holds nothing.
  static const std::map<std::string, std::set<std::string>> held{
      {DemoPanel::kDemoPhone, {"p-assistant-plus"}},
      {DemoPanel::kFullPhone, {"p-assistant-plus", "p-image-studio"}},
  };
  return held;
}

// A gift as stored for both sides. On the gateway page its status goes from pending to sent or
// failed, and POST /gifts takes it from sent to claimed or canceled; refunded and closed occur
// only in the samples. The plan's details are copied in, so a row needs no plan lookup later.
struct GiftRow {
  std::string id;
  std::string productId;
  std::string productName;
  std::string type;
  std::string fromPhone;
  std::string toPhone;
  std::string fromName;
  Json message;  // string or null
  std::string status;  // "pending" until the gateway page is paid; hidden then
  Json closeReason;    // string or null
  Json sentAt, claimBy, claimedAt;  // ISO text or null
  long long days = 0;
  long long amount = 0;
  bool preorder = false;
};

}  // namespace

// Shared state of the gift routes. Its methods take no lock themselves: whoever reads or changes
// the members once the object is shared must hold mutex. The constructor seeds without it, as
// nothing else can reach the object yet.
class DemoGifts {
 public:
  DemoGifts() { seed(); }

  std::mutex mutex;
  // New rows go in at the front, which can move the others, so a pointer from giftById must not be
  // used after an insert or after the lock is released.
  std::vector<GiftRow> gifts;                // newest first
  std::map<std::string, Json> payments;      // phone -> list, newest first
  std::map<std::string, Json> purchases;     // phone -> list, newest first
  // One counter for gifts, payments, orders and gateway references, starting above the sample ids.
  // On fresh state a wallet purchase takes g-7000, pay-7001 and o-7002-g-7000.
  long long nextId = 7000;

  // Counts the gifts waiting to be claimed by this number, each match adding 1. Unpaid, claimed
  // and cancelled gifts do not count; with the sample data the demo account has 2, g-6001 and
  // g-6004.
  long long pendingFor(const std::string& phone) const {
    long long pending = 0;
    for (const auto& gift : gifts) pending += gift.toPhone == phone && gift.status == "sent";
    return pending;
  }

  // phone is the receiver's number in both lists; the sender appears only through fromName.
  Json giftJson(const GiftRow& gift, bool received) const {
    Json json{{"id", gift.id},          {"productName", gift.productName}, {"type", gift.type},
              {"phone", gift.toPhone},  {"fromName", gift.fromName},       {"status", gift.status},
              {"durationDays", gift.days}, {"amount", gift.amount},        {"message", gift.message},
              {"closeReason", gift.closeReason}, {"sentAt", gift.sentAt},  {"claimBy", gift.claimBy},
              {"claimedAt", gift.claimedAt}};
    // Only the receiver's list gets canExtend, since it tells about the receiver's own
    // subscriptions. For the demo account g-6001 gives true and g-6004, a product it does not
    // hold, gives false.
    if (received) {
      auto held = currentProducts().find(gift.toPhone);
      json["canExtend"] = held != currentProducts().end() && held->second.count(gift.productId) > 0;
    }
    return json;
  }

  // Builds the whole GET /gifts answer. The caller must hold the mutex and passes the wallet
  // balance in, as this class does not know it.
  Json overview(const DemoCaller& caller, long long wallet) const {
    Json plans = Json::array();
    for (const auto& plan : samplePlans()) {
      plans.push_back(Json{{"id", plan.id},
                           {"productName", plan.productName},
                           {"type", plan.type},
                           {"price", plan.price},
                           {"durationDays", plan.days},
                           {"preorder", plan.preorder}});
    }
    Json received = Json::array();
    Json sent = Json::array();
    for (const auto& gift : gifts) {
      if (gift.status == "pending" || gift.status == "failed") continue;  // not paid at the gateway
      if (gift.toPhone == caller.phone) received.push_back(giftJson(gift, true));
      if (gift.fromPhone == caller.phone) sent.push_back(giftJson(gift, false));
    }
    return Json{{"wallet", wallet},
                {"myName", caller.name},
                {"plans", plans},
                {"received", received},
                {"sent", sent}};
  }

  // Adds one payment and one matching order for the buyer, both at the front to keep the lists
  // newest first. Call it with the mutex held and once per settled gift, because it does not check
  // for an earlier entry.
  void record(const std::string& phone, const GiftRow& gift, const std::string& method, const std::string& status,
              Json ref) {
    Json& list = payments[phone];
    // A number seen for the first time gets a null value from operator[], and insert throws on
    // null, so it is made an array first.
    if (list.is_null()) list = Json::array();
    list.insert(list.begin(), Json{{"id", "pay-" + std::to_string(nextId++)},
                                   {"productName", gift.productName},
                                   {"amount", gift.amount},
                                   {"method", method},
                                   {"status", status},
                                   {"ref", std::move(ref)},
                                   {"createdAt", isoAt(0)}});
    Json& orders = purchases[phone];
    if (orders.is_null()) orders = Json::array();
    // The order keeps the gift's id inside its own, and the payment's "success" is written as
    // "paid" here; any other status becomes "failed".
    orders.insert(orders.begin(), Json{{"id", "o-" + std::to_string(nextId++) + "-" + gift.id},
                                       {"product", {{"name", gift.productName}}},
                                       {"amount", gift.amount},
                                       {"status", status == "success" ? "paid" : "failed"},
                                       {"createdAt", isoAt(0)},
                                       {"delivery", "gift"}});
  }

 private:
  // Builds a sample gift with common defaults: sent three days ago, with no message, close reason,
  // deadline or claim date. seed() then overrides what a sample needs to differ in.
  GiftRow row(const char* id, const Plan& plan, const std::string& from, const std::string& to, const char* fromName,
              const char* status) {
    GiftRow gift;
    gift.id = id;
    gift.productId = plan.productId;
    gift.productName = plan.productName;
    gift.type = plan.type;
    gift.fromPhone = from;
    gift.toPhone = to;
    gift.fromName = fromName;
    gift.message = nullptr;
    gift.status = status;
    gift.closeReason = nullptr;
    gift.sentAt = isoAt(-3 * kDaySeconds);
    gift.claimBy = nullptr;
    gift.claimedAt = nullptr;
    gift.days = plan.days;
    gift.amount = plan.price;
    gift.preorder = plan.preorder;
    return gift;
  }

  // Fills the lists with samples that cover the different statuses and the optional values. Rows
  // keep the order in which they are pushed, and that is the order the answers show.
  void seed() {
    const std::string demo = DemoPanel::kDemoPhone;
    const std::string full = DemoPanel::kFullPhone;
    const auto& plans = samplePlans();

    // Received by the demo account: two waiting (one that can extend, with a
    // deadline and a padded message; one with neither and a blank message),
    // one activated, one that expired (shown nowhere).
    GiftRow fromSara = row("g-6001", plans[0], full, demo, "سارا", "sent");
    fromSara.message = "  تولدت مبارک! امیدوارم به کارت بیاید.  ";
    fromSara.claimBy = isoAt(6 * kDaySeconds);
    gifts.push_back(fromSara);
    GiftRow blank = row("g-6004", plans[2], "09350000001", demo, "مریم", "sent");
    blank.message = "   ";
    gifts.push_back(blank);
    GiftRow claimed = row("g-6002", plans[2], "09350000002", demo, "علی", "claimed");
    claimed.claimedAt = isoAt(-30 * kDaySeconds);
    gifts.push_back(claimed);
    GiftRow lapsed = row("g-6003", plans[0], "09350000003", demo, "رضا", "refunded");
    lapsed.closeReason = "expired";
    gifts.push_back(lapsed);

    // Sent by the demo account, one in each state.
    GiftRow waiting = row("g-5001", plans[0], demo, "09351112233", "", "sent");
    waiting.claimBy = isoAt(4 * kDaySeconds);
    waiting.message = "برای کارهای دانشگاه";
    gifts.push_back(waiting);
    GiftRow noDeadline = row("g-5005", plans[2], demo, "09351112244", "", "sent");
    noDeadline.sentAt = nullptr;
    gifts.push_back(noDeadline);
    GiftRow toSara = row("g-5002", plans[3], demo, full, "", "claimed");
    toSara.claimedAt = isoAt(-10 * kDaySeconds);
    gifts.push_back(toSara);
    GiftRow expired = row("g-5003", plans[1], demo, "09351112255", "", "refunded");
    expired.closeReason = "expired";
    gifts.push_back(expired);
    GiftRow cancelled = row("g-5004", plans[0], demo, "09351112266", "", "canceled");
    cancelled.closeReason = "sender";
    gifts.push_back(cancelled);
    GiftRow closed = row("g-5006", plans[2], demo, "09351112277", "", "closed");
    gifts.push_back(closed);

    // These rows differ in shape on purpose of coverage: the id may be a number, the amount a
    // fraction, and keys may be absent, null or blank, so code that reads this list must not count
    // on a fixed form.
    payments[demo] = Json::array({
        Json{{"id", "pay-1"}, {"productName", "دستیار هوشمند پلاس"}, {"amount", 450000}, {"method", "gateway"},
             {"status", "success"}, {"ref", "  GW-88231907  "}, {"createdAt", isoAt(-3 * kDaySeconds)}},
        Json{{"id", 2}, {"productName", "دستیار برنامه\u200cنویسی"}, {"amount", 380000.9}},  // no method, status, ref or date
        Json{{"id", "pay-3"}, {"productName", "استودیو تصویرسازی"}, {"amount", 600000}, {"method", "wallet"},
             {"status", "failed"}, {"ref", "   "}, {"createdAt", isoAt(-8 * kDaySeconds)}},
        Json{{"id", "pay-4"}, {"amount", 90000}, {"method", "manual"}, {"status", "pending"},
             {"ref", "کارت-به-کارت ۱۲۳۴"}, {"createdAt", "not a date"}},  // no product name
        Json{{"id", "pay-5"}, {"productName", "پشتیبان گفتگوها"}, {"amount", 1250000}, {"method", "crypto"},
             {"status", "refunded"}, {"ref", nullptr}, {"createdAt", isoAt(-40 * kDaySeconds)}},
    });
    payments[full] = Json::array();

    // The ids are text except the last, a number, which getPurchases has to match against a text
    // query value.
    purchases[demo] = Json::array({
        Json{{"id", "ab-c"}, {"product", {{"name", "دستیار هوشمند پلاس"}}}, {"amount", 450000}, {"status", "paid"},
             {"createdAt", isoAt(-3 * kDaySeconds)}},
        Json{{"id", "9f2c41d7-5b8e-4a0c-b1f3-6d2e8a7c9b10"}, {"product", {{"name", "استودیو تصویرسازی"}}},
             {"amount", 600000}, {"status", "pending"}, {"createdAt", isoAt(-1 * kDaySeconds)},
             {"delivery", "preorder"}},
        Json{{"id", "xy12-zw34-qq"}, {"product", {{"name", "دستیار برنامه\u200cنویسی"}}}, {"amount", 380000},
             {"status", "refunded"}, {"createdAt", isoAt(-20 * kDaySeconds)}},
        Json{{"id", "o-1004"}, {"product", {{"name", "آزمایشگاه ویدیو"}}}, {"amount", 990000}, {"status", "canceled"}},
        Json{{"id", "o-1005"}, {"product", {{"name", "پشتیبان گفتگوها"}}}, {"amount", 90000}, {"status", "failed"},
             {"createdAt", isoAt(-50 * kDaySeconds)}},
        Json{{"id", 1006}, {"amount", 250000}, {"createdAt", isoAt(-60 * kDaySeconds)}},  // no product, no status
    });
    purchases[full] = Json::array();
  }
};

// Each call gives a separate, freshly seeded state. The shared pointer lets the installed routes
// keep it alive.
std::shared_ptr<DemoGifts> makeDemoGifts() { return std::make_shared<DemoGifts>(); }

namespace {

// The request handlers. They are const yet change gifts, because constness covers the pointer to
// the state and not what it points to.
struct Routes {
  std::shared_ptr<DemoGifts> state;
  // pendingGifts and otherPurchases may be left empty and are tested before use; caller, wallet,
  // extend and grant are called without a test and must be set. The last three run while the gifts
  // mutex is held, so they must not call anything that locks it again.
  DemoGiftsLink link;

  static Answer unauthorized() { return refuse(401, "نشست نامعتبر است. دوباره وارد شوید."); }

  // Tells the accounts' inbox counts after a change (outside the lock).
  void tellPending(const std::vector<std::pair<std::string, long long>>& counts) const {
    if (!link.pendingGifts) return;
    for (const auto& [phone, pending] : counts) link.pendingGifts(phone, pending);
  }

  Answer getGifts(const RecordedRequest& request) const {
    auto caller = link.caller(request);
    if (!caller) return unauthorized();
    std::lock_guard lock(state->mutex);
    // A change of 0 with empty texts is how the balance is asked for; no result is shown as 0.
    return Answer::json(200, state->overview(*caller, link.wallet(caller->phone, 0, "", "").value_or(0)));
  }

  // Parses the body, then runs one action under the lock. The action changes the state and adds to
  // counts whatever inbox numbers it affected; a refused action leaves counts empty.
  Answer postGifts(const RecordedRequest& request) const {
    auto caller = link.caller(request);
    if (!caller) return unauthorized();
    Json body;
    try {
      body = request.json();
    } catch (const std::exception&) {
      return refuse(400, "درخواست نامعتبر است.");
    }
    // Looking up a key with value() throws on anything but an object, so valid JSON such as a list
    // is refused here first.
    if (!body.is_object()) return refuse(400, "درخواست نامعتبر است.");
    const std::string action = body.value("action", "");
    std::vector<std::pair<std::string, long long>> counts;
    Answer answer;
    {
      std::lock_guard lock(state->mutex);
      if (action == "buy") {
        answer = buy(*caller, body, request, counts);
      } else if (action == "cancel") {
        answer = cancel(*caller, body, counts);
      } else if (action == "claim") {
        answer = claim(*caller, body, counts);
      } else {
        answer = refuse(400, "عملیات نامعتبر است.");
      }
    }
    // Comes after the locked block has ended, so the inbox callback may take its own locks or come
    // back to the gifts without a deadlock.
    tellPending(counts);
    return answer;
  }

  // A missing key, null or a value of another type all read as "", so a wrong type ends in an
  // ordinary refusal instead of a JSON exception.
  static std::string text(const Json& body, const char* key) {
    auto it = body.find(key);
    return it != body.end() && it->is_string() ? it->get<std::string>() : "";
  }

  // Makes all its checks before anything is charged or stored, so a refused purchase leaves no
  // gift, payment or order behind.
  Answer buy(const DemoCaller& caller, const Json& body, const RecordedRequest& request,
             std::vector<std::pair<std::string, long long>>& counts) const {
    const Plan* plan = planById(text(body, "planId"));
    if (!plan) return refuse(404, "این اشتراک برای هدیه موجود نیست.");
    auto price = body.find("price");
    // The client sends back the price it was shown, and a mismatch means the offer changed
    // meanwhile. The value must be a JSON integer: 450000 passes for the 30 day assistant plan,
    // 450000.0 does not.
    if (price == body.end() || !price->is_number_integer() || price->get<long long>() != plan->price) {
      return refuse(409, "قیمت این اشتراک تغییر کرده است. صفحه را دوباره ببینید.");
    }
    const std::string phone = normalisePhone(text(body, "phone"));
    if (phone.empty()) return refuse(422, "شمارهٔ موبایل گیرنده معتبر نیست.");
    // Compared after normalising, so the buyer's own number is recognised in any accepted
    // spelling.
    if (phone == caller.phone) return refuse(422, "نمی\u200cتوانید برای شمارهٔ خودتان هدیه بخرید.");
    std::string fromName = text(body, "fromName");
    if (fromName.find_first_not_of(" \t\r\n") == std::string::npos) return refuse(422, "نام خود را بنویسید.");
    const std::string method = text(body, "method");
    if (method != "wallet" && method != "gateway") return refuse(422, "روش پرداخت نامعتبر است.");

    GiftRow gift;
    gift.id = "g-" + std::to_string(state->nextId++);
    gift.productId = plan->productId;
    gift.productName = plan->productName;
    gift.type = plan->type;
    gift.fromPhone = caller.phone;
    gift.toPhone = phone;
    gift.fromName = fromName;
    const std::string message = text(body, "message");
    // Only an empty message turns into null; one made of spaces is stored as typed.
    gift.message = message.empty() ? Json(nullptr) : Json(message);
    gift.closeReason = nullptr;
    gift.sentAt = isoAt(0);
    gift.claimBy = isoAt(kClaimDays * kDaySeconds);
    gift.claimedAt = nullptr;
    gift.days = plan->days;
    gift.amount = plan->price;
    gift.preorder = plan->preorder;

    if (method == "wallet") {
      // The charge is a negative change, -450000 for the 30 day assistant plan. No result means it
      // was not made, so the gift is stored only after this succeeds.
      if (!link.wallet(caller.phone, -plan->price, "purchase", kGiftPurchaseTitle + plan->productName)) {
        return refuse(402, "موجودی کیف پول کافی نیست.");
      }
      gift.status = "sent";
      state->gifts.insert(state->gifts.begin(), gift);
      state->record(caller.phone, gift, "wallet", "success", nullptr);
      counts.emplace_back(phone, state->pendingFor(phone));
      return Answer::json(200, Json{{"giftId", gift.id}});
    }
    // A gateway gift is stored but not yet recorded as a payment or counted for the receiver;
    // payPage does both once the outcome is known.
    gift.status = "pending";
    state->gifts.insert(state->gifts.begin(), gift);
    // Builds the payment link on the host the client itself used, so that it leads back to this
    // panel; kHost stands in when the header is absent.
    const std::string host = request.header("Host").value_or(FakePanel::kHost);
    return Answer::json(200, Json{{"giftId", gift.id}, {"paymentUrl", "https://" + host + "/pay/gift?id=" + gift.id}});
  }

  // Returns a pointer into the stored list so that callers can change the row in place, or
  // nullptr. Valid only under the mutex and until the next insert.
  GiftRow* giftById(const std::string& id) const {
    for (auto& gift : state->gifts) {
      if (gift.id == id) return &gift;
    }
    return nullptr;
  }

  Answer cancel(const DemoCaller& caller, const Json& body, std::vector<std::pair<std::string, long long>>& counts) const {
    GiftRow* gift = giftById(text(body, "giftId"));
    // Another sender's gift and an unpaid one get the same answer as an unknown id.
    if (!gift || gift->fromPhone != caller.phone || gift->status == "pending") return refuse(404, "هدیه پیدا نشد.");
    if (gift->status != "sent") return refuse(409, "این هدیه دیگر لغو شدنی نیست.");
    gift->status = "canceled";
    gift->closeReason = "sender";
    // The refund goes to the sender's wallet whichever way the gift was paid, and the new balance
    // is returned to the client.
    const auto wallet = link.wallet(caller.phone, gift->amount, "refund", kGiftRefundTitle + gift->productName);
    // Counted after the status change, so the cancelled gift is already left out of the receiver's
    // number.
    counts.emplace_back(gift->toPhone, state->pendingFor(gift->toPhone));
    return Answer::json(200, Json{{"ok", true}, {"wallet", wallet.value_or(0)}});
  }

  Answer claim(const DemoCaller& caller, const Json& body, std::vector<std::pair<std::string, long long>>& counts) const {
    GiftRow* gift = giftById(text(body, "giftId"));
    if (!gift || gift->toPhone != caller.phone || gift->status == "pending") return refuse(404, "هدیه پیدا نشد.");
    if (gift->status != "sent") return refuse(409, "این هدیه دیگر فعال\u200cشدنی نیست.");
    const std::string mode = text(body, "mode");
    if (mode != "new" && mode != "extend") return refuse(422, "نوع فعال\u200cسازی نامعتبر است.");
    std::string stateText = gift->preorder ? "preorder" : "active";
    // Tested before the gift is marked as claimed, so after a refusal it can still be claimed as a
    // new subscription. The demo account can extend with g-6001 but gets 409 for g-6004.
    if (mode == "extend") {
      auto held = currentProducts().find(caller.phone);
      if (held == currentProducts().end() || !held->second.count(gift->productId)) {
        return refuse(409, "اشتراک فعالی از این سرویس ندارید.");
      }
      stateText = "extended";
    }
    gift->status = "claimed";
    gift->claimedAt = isoAt(0);
    counts.emplace_back(caller.phone, state->pendingFor(caller.phone));
    // Extending adds the gift's days to the held product; otherwise a new subscription is granted
    // whose id comes from the gift, such as s-g-6001.
    if (mode == "extend") {
      link.extend(caller.phone, gift->productId, gift->days);
    } else {
      link.grant(caller.phone, DemoGrant{"s-" + gift->id, gift->productId, gift->productName, gift->type, gift->days,
                                         gift->preorder, gift->amount});
    }
    return Answer::json(200, Json{{"state", stateText}});
  }

  // The stand-in gateway page of a gift: pays it (or fails it with result=failed).
  Answer payPage(const RecordedRequest& request) const {
    auto id = request.query.find("id");
    const bool failed = request.query.count("result") && request.query.at("result") == "failed";
    std::vector<std::pair<std::string, long long>> counts;
    std::string page;
    {
      std::lock_guard lock(state->mutex);
      GiftRow* gift = id == request.query.end() ? nullptr : giftById(id->second);
      if (!gift) return Answer::raw(404, "<!doctype html><meta charset=utf-8><p>پرداخت پیدا نشد.</p>", "text/html");
      // Only a pending gift is settled, so reloading the page records nothing twice. The text
      // below follows the stored status: result=failed on a gift already paid still shows it as
      // paid.
      if (gift->status == "pending") {
        gift->status = failed ? "failed" : "sent";
        if (!failed) gift->sentAt = isoAt(0);
        // The reference takes its number before record() draws its own: for g-7000 on fresh state
        // that gives GW-7001, pay-7002 and o-7003-g-7000. A failed payment is recorded too, with
        // no reference.
        state->record(gift->fromPhone, *gift, "gateway", failed ? "failed" : "success",
                      failed ? Json(nullptr) : Json("GW-" + std::to_string(state->nextId++)));
        counts.emplace_back(gift->toPhone, state->pendingFor(gift->toPhone));
      }
      page = gift->status == "failed" ? "پرداخت ناموفق بود." : "پرداخت انجام شد. به برنامه برگردید.";
    }
    tellPending(counts);
    return Answer::raw(200, "<!doctype html><meta charset=utf-8><body dir=rtl><p>" + page + "</p></body>", "text/html");
  }

  // Shared by payments and purchases; the member pointer picks the map. It uses find rather than
  // operator[], so asking for an unknown number adds no entry and answers an empty list.
  Answer listOf(const RecordedRequest& request, std::map<std::string, Json> DemoGifts::*lists) const {
    auto caller = link.caller(request);
    if (!caller) return unauthorized();
    std::lock_guard lock(state->mutex);
    auto& all = (*state).*lists;
    auto it = all.find(caller->phone);
    return Answer::json(200, it == all.end() ? Json::array() : it->second);
  }

  Answer getPayments(const RecordedRequest& request) const { return listOf(request, &DemoGifts::payments); }

  // GET /purchases/me, with ?id= for one order.
  Answer getPurchases(const RecordedRequest& request) const {
    // Reuses listOf for the session check and passes a refusal on as it is. The orders are then
    // parsed back from the answer's text, a copy that can be filtered without the lock.
    Answer all = listOf(request, &DemoGifts::purchases);
    if (all.status != 200) return all;
    Json orders = Json::array();
    auto id = request.query.find("id");
    for (const auto& order : Json::parse(all.body)) {
      const Json& orderId = order["id"];
      // A text id is compared as it is, since dump() would put quotes around it; a number is
      // written out first, so ?id=1006 finds the sample order with the numeric id.
      if (id == request.query.end() || (orderId.is_string() ? orderId.get<std::string>() : orderId.dump()) == id->second) {
        orders.push_back(order);
      }
    }
    // Orders from the other source follow the gift orders. It receives the same request, including
    // any id, and its rows are not filtered again here; an answer other than 200 is left out.
    if (link.otherPurchases) {
      Answer other = link.otherPurchases(request);
      if (other.status == 200) {
        for (auto& order : Json::parse(other.body)) orders.push_back(std::move(order));
      }
    }
    return Answer::json(200, orders);
  }
};

}  // namespace

void installDemoGifts(FakePanel& panel, std::shared_ptr<DemoGifts> gifts, DemoGiftsLink link) {
  // Each handler holds a share of this object, so the state and the callbacks live as long as the
  // panel keeps the routes.
  auto routes = std::make_shared<Routes>(Routes{std::move(gifts), std::move(link)});
  auto route = [&](const char* method, const char* path, Answer (Routes::*member)(const RecordedRequest&) const) {
    panel.onApi(method, path, FakePanel::Handler([routes, member](const RecordedRequest& r) { return ((*routes).*member)(r); }));
  };
  route("GET", "/gifts", &Routes::getGifts);
  route("POST", "/gifts", &Routes::postGifts);
  route("GET", "/payments", &Routes::getPayments);
  route("GET", "/purchases/me", &Routes::getPurchases);
  // Registered with on() instead of onApi(), because the link made in buy points to /pay/gift
  // without the API prefix.
  panel.on("GET", "/pay/gift", FakePanel::Handler([routes](const RecordedRequest& r) { return routes->payPage(r); }));

  std::vector<std::pair<std::string, long long>> counts;
  {
    std::lock_guard lock(routes->state->mutex);
    std::set<std::string> phones;
    // Adds both sender and receiver, and the set drops repeats, so each number in the samples is
    // reported once, with 0 where nothing is waiting.
    for (const auto& gift : routes->state->gifts) phones.insert({gift.fromPhone, gift.toPhone});
    for (const auto& phone : phones) counts.emplace_back(phone, routes->state->pendingFor(phone));
  }
  // Sends the starting counts during installation, so whatever pendingGifts relies on must be
  // ready before this function is called.
  routes->tellPending(counts);
}

}  // namespace talvero::testsupport
