/*
 * Runs a small shop: wallets, top-ups, checkout, renewals, a purchase list, reviews and a test
 * payment gateway. An API route finds the account, checks the input, then works on one shared
 * Store under its mutex. Checkout and renewal build an Order and hand it to place, which either
 * pays it at once or leaves it pending with a gateway address; settle later closes a pending order
 * and delivers it or moves money. Subscriptions are reached through DemoStoreAccounts, not held
 * here. Changes are written to a JSON file when a state path is set, and the returned links let
 * other code use the same wallets.
 */
#include "tests/support/panel/demo_panel_store.h"
#include "tests/support/panel/demo_panel_services.h"

#include <glib.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace talvero::testsupport {

namespace {

using Json = nlohmann::ordered_json;

// Both limits are inclusive: 50000 is accepted and 49999 refused. The wallet route reports them
// and topUp enforces them; topUp's two messages spell the amounts out and must change with them.
constexpr long long kTopUpMin = 50000;
constexpr long long kTopUpMax = 5000000;
constexpr double kCashbackPercent = 5;
constexpr double kReferralPercent = 12.5;
constexpr long long kDaySeconds = 86400;

// UTC ISO 8601 of now shifted by `seconds`.
std::string utcIso(long long seconds = 0) {
  std::time_t at = std::time(nullptr) + static_cast<std::time_t>(seconds);
  std::tm parts{};
  gmtime_r(&at, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

Answer failure(unsigned status, const std::string& text) { return Answer::json(status, Json{{"error", text}}); }

// Broken JSON and JSON that is not an object both give nullopt, so the routes answer 422 to either
// instead of letting the exception out.
std::optional<Json> objectBody(const RecordedRequest& request) {
  try {
    Json body = request.json();
    if (body.is_object()) return body;
  } catch (const std::exception&) {
  }
  return std::nullopt;
}

std::string htmlEscape(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

// The amount is signed, negative for money going out, and at is an offset from now in seconds, not
// a timestamp. balanceAfter has to be the balance with this amount already applied.
Json transaction(long long amount, const std::string& kind, const std::string& title, long long balanceAfter,
                 long long at = 0) {
  return Json{{"amount", amount}, {"kind", kind}, {"title", title}, {"balanceAfter", balanceAfter},
              {"createdAt", utcIso(at)}};
}

// A purchase or renewal keeps all that its delivery needs, so that settle can carry it out long
// after the request, even after a restart from the saved file. The status leaves pending once and
// then stays at paid, failed, canceled or refunded.
struct Order {
  std::string id;
  std::string accountId;
  std::string kind;  // "purchase", "renew" or "topup"
  std::string productName;
  long long amount = 0;
  std::string status = "pending";
  std::string createdAt;
  std::optional<std::string> delivery;
  Json subscription;           // purchase: what a payment adds
  std::string subscriptionId;  // renew: what a payment extends
  long long days = 0;

  Json toJson() const {
    Json j{{"id", id}, {"product", {{"name", productName}}}, {"amount", amount}, {"status", status},
           {"createdAt", createdAt}};
    if (delivery) j["delivery"] = *delivery;
    return j;
  }
};

struct Wallet {
  long long balance = 0;
  Json transactions = Json::array();  // newest first
};

// What a checkout buys: a product's plan or a tier.
struct Item {
  // findItem fills this struct by position, so the order of the fields matters. For a tier,
  // product is the one that contains it, while price and days come from the tier.
  Json product;
  std::optional<Json> tier;
  long long price = 0;
  long long days = 30;
  bool preorder = false;
  std::string name;
};

// The mutex covers wallets, orders, reviews and nextId. It is not recursive: the helpers that
// touch these expect it held and must not lock it again.
struct Store {
  std::mutex mutex;
  DemoStoreAccounts accounts;
  std::string origin;
  std::string statePath;
  std::map<std::string, Wallet> wallets;
  // Oldest first. Growth may move the elements, so a pointer from orderById must not be kept
  // across a push_back.
  std::vector<Order> orders;
  std::map<std::string, std::map<std::string, Json>> reviews;  // account -> product id -> review
  long long nextId = 5000;

  void seed() {
    Wallet demo;
    demo.balance = kDemoStoreWallet;
    // Read from the bottom, each row's balance follows from the one before: 300000, less 90000 is
    // 210000, plus 22500 is 232500, plus 17500 is 250000.
    demo.transactions = Json::array({
        Json{{"amount", 17500}, {"kind", "referral"}, {"title", "پاداش معرفی"}, {"note", "   "},
             {"balanceAfter", 250000}, {"createdAt", utcIso(-3 * kDaySeconds)}},
        Json{{"amount", 22500}, {"kind", "cashback"}, {"title", "بازگشت وجه خرید"}, {"note", "۵٪ خرید دستیار"},
             {"balanceAfter", 232500}, {"createdAt", utcIso(-10 * kDaySeconds)}},
        Json{{"amount", -90000}, {"kind", "purchase"}, {"title", "خرید پشتیبان گفتگوها"},
             {"balanceAfter", 210000}, {"createdAt", utcIso(-15 * kDaySeconds)}},
        Json{{"amount", 300000}, {"kind", "topup"}, {"title", ""}, {"balanceAfter", 300000},
             {"createdAt", utcIso(-20 * kDaySeconds)}},
    });
    wallets["u-1001"] = demo;
    Order old;
    old.id = "o-4001";
    old.accountId = "u-1001";
    old.kind = "purchase";
    old.productName = "دستیار هوشمند پلاس";
    old.amount = 450000;
    old.status = "paid";
    old.createdAt = utcIso(-23 * kDaySeconds);
    orders.push_back(old);
    reviews["u-1001"]["p-assistant-plus"] =
        Json{{"productId", "p-assistant-plus"}, {"rating", 4}, {"comment", "سریع و بی‌دردسر."}};
  }

  // ---- Persistence (best effort)

  void load() {
    // A missing required field, a wrong type or broken JSON throws out of here with the members
    // perhaps half filled; the caller clears them and seeds instead.
    std::ifstream in(statePath);
    Json state = Json::parse(in);
    for (const auto& [id, w] : state.at("wallets").items()) wallets[id] = {w.at("balance"), w.at("transactions")};
    for (const auto& o : state.at("orders")) {
      Order order;
      order.id = o.at("id");
      order.accountId = o.at("accountId");
      order.kind = o.at("kind");
      order.productName = o.at("productName");
      order.amount = o.at("amount");
      order.status = o.at("status");
      order.createdAt = o.at("createdAt");
      // save writes null for an order without a delivery, and the string test turns that back into
      // an empty optional.
      if (o.contains("delivery") && o["delivery"].is_string()) order.delivery = o["delivery"].get<std::string>();
      order.subscription = o.value("subscription", Json());
      order.subscriptionId = o.value("subscriptionId", "");
      order.days = o.value("days", 0LL);
      orders.push_back(order);
    }
    for (const auto& [account, byProduct] : state.at("reviews").items()) {
      for (const auto& [product, review] : byProduct.items()) reviews[account][product] = review;
    }
    // Read last, so a failure further up leaves the counter at its initial 5000 for the seeded
    // store.
    nextId = state.value("nextId", 5000LL);
  }

  void save() const {
    if (statePath.empty()) return;
    Json state{{"wallets", Json::object()}, {"orders", Json::array()}, {"reviews", Json::object()}, {"nextId", nextId}};
    for (const auto& [id, w] : wallets) state["wallets"][id] = {{"balance", w.balance}, {"transactions", w.transactions}};
    for (const auto& o : orders) {
      state["orders"].push_back(Json{{"id", o.id}, {"accountId", o.accountId}, {"kind", o.kind},
                                     {"productName", o.productName}, {"amount", o.amount}, {"status", o.status},
                                     {"createdAt", o.createdAt}, {"delivery", o.delivery ? Json(*o.delivery) : Json()},
                                     {"subscription", o.subscription}, {"subscriptionId", o.subscriptionId},
                                     {"days", o.days}});
    }
    for (const auto& [account, byProduct] : reviews) {
      for (const auto& [product, review] : byProduct) state["reviews"][account][product] = review;
    }
    try {
      // The state goes to a neighbouring file first and takes the old one's place by rename, so a
      // write cut short leaves the previous state readable. The inner block closes the stream
      // before the rename.
      std::filesystem::path tmp = statePath + ".tmp";
      {
        std::ofstream out(tmp, std::ios::trunc);
        out << state.dump(2);
        if (!out) throw std::runtime_error("write failed");
      }
      std::filesystem::rename(tmp, statePath);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake panel: cannot save the store: %s\n", e.what());
    }
  }

  // ---- Helpers (mutex held)

  std::string newId(const char* prefix) { return prefix + std::to_string(nextId++); }

  std::string gatewayUrl(const std::string& orderId) const { return origin + "/demo-gateway?order=" + orderId; }

  // Moves money either way: place passes a negative amount. It neither checks for overdraft nor
  // saves, so the caller tests the balance before a charge and calls save afterwards.
  void credit(const std::string& accountId, long long amount, const std::string& kind, const std::string& title) {
    Wallet& w = wallets[accountId];
    w.balance += amount;
    w.transactions.insert(w.transactions.begin(), transaction(amount, kind, title, w.balance));
  }

  // The product or tier with this id, at the plan's price.
  std::optional<Item> findItem(const std::string& productId, long long planIndex, Answer& refusal) const {
    // Looks at each product and then its tiers, and the first id that matches decides. When
    // nullopt is returned, refusal holds the answer to send; otherwise it is untouched.
    for (const auto& product : accounts.products()) {
      if (product.value("id", "") == productId) {
        Json plans = product.value("plans", Json::array());
        // A product without plans is treated as having one, built from its own days and price, so
        // index 0 works for it.
        if (plans.empty()) plans.push_back(Json{{"days", product.value("durationDays", 30)}, {"price", product.value("price", 0)}});
        // The range is tested while the index is still signed: -1 cast to size_t would be a huge
        // index. With two plans, 0 and 1 pass and 2 is refused.
        if (planIndex < 0 || planIndex >= static_cast<long long>(plans.size())) {
          refusal = failure(422, "پکیج انتخاب‌شده معتبر نیست.");
          return std::nullopt;
        }
        if (product.value("comingSoon", false)) {
          refusal = failure(409, "این محصول هنوز قابل خرید نیست.");
          return std::nullopt;
        }
        const Json& plan = plans[static_cast<std::size_t>(planIndex)];
        return Item{product, std::nullopt, plan.value("price", 0LL), plan.value("days", 30LL),
                    product.value("preorder", false), product.value("name", "")};
      }
      for (const auto& tier : product.value("tiers", Json::array())) {
        if (tier.value("id", "") != productId) continue;
        if (planIndex != 0) {
          refusal = failure(422, "پکیج انتخاب‌شده معتبر نیست.");
          return std::nullopt;
        }
        if (tier.value("comingSoon", false)) {
          refusal = failure(409, "این پلن هنوز قابل خرید نیست.");
          return std::nullopt;
        }
        std::string title = tier.value("title", "");
        return Item{product, tier, tier.value("price", 0LL), tier.value("durationDays", 30LL),
                    tier.value("preorder", false), title.empty() ? product.value("name", "") : title};
      }
    }
    refusal = failure(404, "محصول یافت نشد.");
    return std::nullopt;
  }

  // A new subscription of product: its days start now; a preorder waits for
  // delivery. Its workspace is named by the product's slug, else by slug.
  static Json newSubscription(const std::string& id, const Json& product, const std::string& slug, long long days,
                              bool preorder, long long renewPrice) {
    // With 30 days the subscription is active, shows 30 days remaining and expires 30 times 86400
    // seconds from now. As a preorder it has a null expiry, status waiting and 0 days, which is
    // the state renew turns away.
    return Json{{"id", id},
                {"product", product},
                {"expiresAt", preorder ? Json() : Json(utcIso(days * kDaySeconds))},
                {"status", preorder ? "waiting" : "active"},
                {"isActive", !preorder},
                {"daysRemaining", preorder ? 0 : days},
                {"preorder", preorder},
                {"renewPrice", renewPrice},
                {"workspace", serviceWorkspace(product.value("slug", slug))},
                {"canRenew", true}};
  }

  static Json subscriptionFor(const Item& item, const std::string& id) {
    // The item's price becomes the renewal price. planId and title are added only for a tier, so a
    // plain product's subscription has neither.
    Json s = newSubscription(id, item.product, "service", item.days, item.preorder, item.price);
    if (item.tier) {
      s["planId"] = (*item.tier)["id"];
      s["title"] = item.name;
    }
    return s;
  }

  // Adds days to the first of the account's subscriptions that match picks:
  // an active one keeps the days it has left, an ended one starts again today.
  void extend(const std::string& accountId, const std::function<bool(const Json&)>& match, long long days) {
    accounts.editSubscriptions(accountId, [&](Json& list) {
      for (auto& s : list) {
        if (!match(s)) continue;
        // Active with 12 days left plus 30 gives 42; an ended one counts from 0 and gives 30. The
        // expiry is worked out again from now, so the two fields agree.
        long long left = s.value("isActive", false) ? s.value("daysRemaining", 0LL) : 0;
        s["daysRemaining"] = left + days;
        s["expiresAt"] = utcIso((left + days) * kDaySeconds);
        s["isActive"] = true;
        s["status"] = "active";
        return;
      }
    });
  }

  // A paid order takes effect.
  void deliver(const Order& order) {
    // Has no guard against running twice, so callers invoke it only while an order turns from
    // pending to paid. A top-up has no branch here, because settle credits it directly.
    if (order.kind == "purchase") {
      accounts.editSubscriptions(order.accountId, [&](Json& list) { list.push_back(order.subscription); });
    } else if (order.kind == "renew") {
      extend(order.accountId, [&](const Json& s) { return s.value("id", "") == order.subscriptionId; }, order.days);
    }
  }

  Order* orderById(const std::string& id) {
    for (auto& o : orders) {
      if (o.id == id) return &o;
    }
    return nullptr;
  }

  // Takes a new order: paid at once from the wallet (or when free), else
  // waiting for the gateway page.
  Answer place(Order order, bool byWallet, const std::string& title) {
    // The balance is tested before anything is charged, so a 402 leaves no order and no
    // transaction behind: a wallet of 100000 cannot pay for 450000. No cashback is given on this
    // path; that happens in settle.
    if (byWallet) {
      if (wallets[order.accountId].balance < order.amount) return failure(402, "موجودی کیف پول کافی نیست.");
      credit(order.accountId, -order.amount, "purchase", title);
    }
    if (byWallet || order.amount <= 0) {
      order.status = "paid";
      deliver(order);
    }
    // Stored once its status is final for this request, then saved, so the file gets the charge
    // and its order together.
    orders.push_back(order);
    save();
    if (order.status == "paid") return Answer::json(200, Json{{"activated", true}, {"orderId", order.id}});
    return Answer::json(200, Json{{"paymentUrl", gatewayUrl(order.id)}, {"orderId", order.id}});
  }

  // ---- Routes

  Answer wallet(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    std::lock_guard lock(mutex);
    const Wallet& w = wallets[*account];
    return Answer::json(200, Json{{"balance", w.balance},
                                  {"transactions", w.transactions},
                                  {"topup", {{"min", kTopUpMin}, {"max", kTopUpMax}}},
                                  {"club", {{"cashbackPercent", kCashbackPercent}, {"referralPercent", kReferralPercent}}}});
  }

  Answer topUp(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto body = objectBody(request);
    // Indexing a missing key adds a null to this copy of the body, and null fails the type test,
    // so absent and mistyped amounts are refused alike. A fraction such as 50000.5 is refused too.
    if (!body || !(*body)["amount"].is_number_integer()) return failure(422, "مبلغ معتبر نیست.");
    long long amount = (*body)["amount"].get<long long>();
    if (amount < kTopUpMin) return failure(422, "حداقل مبلغ شارژ ۵۰٬۰۰۰ تومان است.");
    if (amount > kTopUpMax) return failure(422, "حداکثر مبلغ شارژ ۵٬۰۰۰٬۰۰۰ تومان است.");
    std::lock_guard lock(mutex);
    Order order;
    order.id = newId("t-");
    order.accountId = *account;
    order.kind = "topup";
    order.productName = "شارژ کیف پول";
    order.amount = amount;
    order.createdAt = utcIso();
    orders.push_back(order);
    save();
    return Answer::json(200, Json{{"paymentUrl", gatewayUrl(order.id)}});
  }

  Answer checkout(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto body = objectBody(request);
    if (!body || !(*body)["productId"].is_string() || !(*body)["planIndex"].is_number_integer()) {
      return failure(422, "درخواست نامعتبر است.");
    }
    const bool byWallet = body->value("method", "gateway") == "wallet";
    std::lock_guard lock(mutex);
    Answer refusal;
    auto item = findItem((*body)["productId"].get<std::string>(), (*body)["planIndex"].get<long long>(), refusal);
    if (!item) return refusal;
    Order order;
    order.id = newId("o-");
    order.accountId = *account;
    order.kind = "purchase";
    order.productName = item->name;
    order.amount = item->price;
    order.createdAt = utcIso();
    if (item->preorder) order.delivery = "preorder";
    // The subscription is built now and waits inside the order. On a fresh store the order takes
    // o-5000 and its subscription s-5001, as both draw on one counter.
    order.subscription = subscriptionFor(*item, newId("s-"));
    return place(std::move(order), byWallet, "خرید " + item->name);
  }

  Answer renew(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto body = objectBody(request);
    if (!body || !(*body)["subscriptionId"].is_string()) return failure(422, "درخواست نامعتبر است.");
    const std::string id = (*body)["subscriptionId"].get<std::string>();
    const bool byWallet = body->value("method", "gateway") == "wallet";
    // The edit function serves as a read here: the list is left alone and the match is copied out,
    // so that nothing refers to the list once the callback has ended.
    std::optional<Json> found;
    accounts.editSubscriptions(*account, [&](Json& list) {
      for (const auto& s : list) {
        if (s.value("id", "") == id) found = s;
      }
    });
    if (!found) return failure(404, "اشتراک یافت نشد.");
    if (found->value("canRenew", true) == false) return failure(403, "تمدید این اشتراک ممکن نیست.");
    // Only a subscription still waiting for delivery is refused here; one that has ended is also
    // inactive but can be renewed.
    if (!found->value("isActive", false) && found->value("status", "") == "waiting") {
      return failure(409, "این اشتراک هنوز در صف تخصیص است و تمدید نمی‌شود.");
    }
    const long long price = found->value("renewPrice", 0LL);
    std::lock_guard lock(mutex);
    Order order;
    order.id = newId("o-");
    order.accountId = *account;
    order.kind = "renew";
    order.productName = (*found)["product"].value("name", "محصول");
    order.amount = price;
    order.createdAt = utcIso();
    order.subscriptionId = id;
    order.days = (*found)["product"].value("durationDays", 30LL);
    // Built before the call, since the order is moved in the same argument list and its name could
    // be gone by then.
    const std::string title = "تمدید " + order.productName;
    return place(std::move(order), byWallet, title);
  }

  Answer myPurchases(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto id = request.query.find("id");
    std::lock_guard lock(mutex);
    Json list = Json::array();
    // Runs backwards to give the newest first. Orders of other accounts are skipped even when
    // asked for by id, and an unknown id gives an empty list, not a 404.
    for (auto it = orders.rbegin(); it != orders.rend(); ++it) {
      if (it->accountId != *account || it->kind == "topup") continue;
      if (id != request.query.end() && it->id != id->second) continue;
      list.push_back(it->toJson());
    }
    return Answer::json(200, list);
  }

  Answer reviewedIds(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    std::lock_guard lock(mutex);
    Json ids = Json::array();
    for (const auto& [product, review] : reviews[*account]) ids.push_back(product);
    return Answer::json(200, ids);
  }

  Answer myReview(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto product = request.query.find("productId");
    std::lock_guard lock(mutex);
    auto& mine = reviews[*account];
    // A request without productId and a product without a review both end as a 200 with a null
    // body.
    auto it = product == request.query.end() ? mine.end() : mine.find(product->second);
    return Answer::json(200, it == mine.end() ? Json() : it->second);
  }

  Answer postReview(const RecordedRequest& request) {
    auto account = accounts.accountOf(request);
    if (!account) return failure(401, "نشست نامعتبر است. دوباره وارد شوید.");
    auto body = objectBody(request);
    if (!body || !(*body)["productId"].is_string() || !(*body)["comment"].is_string()) {
      return failure(422, "درخواست نامعتبر است.");
    }
    // This reference points into body, and ordered_json keeps its members in a vector: indexing a
    // new key after this line could move them and leave it dangling. The keys read below already
    // exist.
    const Json& rating = (*body)["rating"];
    if (!rating.is_number_integer() || rating.get<long long>() < 1 || rating.get<long long>() > 5) {
      return failure(422, "امتیاز باید بین ۱ تا ۵ باشد.");
    }
    std::lock_guard lock(mutex);
    const std::string product = (*body)["productId"].get<std::string>();
    reviews[*account][product] = Json{{"productId", product}, {"rating", rating}, {"comment", (*body)["comment"]}};
    save();
    return Answer::json(200, Json{{"ok", true}});
  }

  // ---- The gateway page

  static Answer page(unsigned status, const std::string& body) {
    return Answer::raw(status,
                       "<!doctype html><html lang=\"fa\" dir=\"rtl\"><head><meta charset=\"utf-8\">"
                       "<title>درگاه پرداخت آزمایشی</title></head><body style=\"font-family:sans-serif\">" +
                           body + "</body></html>",
                       "text/html; charset=utf-8");
  }

  Answer gateway(const RecordedRequest& request) {
    auto id = request.query.find("order");
    std::lock_guard lock(mutex);
    Order* order = id == request.query.end() ? nullptr : orderById(id->second);
    if (!order) return page(404, "<p>سفارش یافت نشد.</p>");
    std::string body = "<h1>درگاه پرداخت آزمایشی</h1><p>" + htmlEscape(order->productName) + " — " +
                       std::to_string(order->amount) + " تومان</p>";
    if (order->status != "pending") return page(200, body + "<p>این سفارش قبلاً بسته شده است.</p>");
    const char* outcomes[][2] = {{"paid", "پرداخت موفق"}, {"failed", "پرداخت ناموفق"},
                                 {"canceled", "انصراف از پرداخت"}, {"refunded", "پرداخت و برگشت وجه"}};
    body += "<ul>";
    for (const auto& [outcome, label] : outcomes) {
      body += "<li><a href=\"/demo-gateway/settle?order=" + htmlEscape(order->id) + "&amp;outcome=" + outcome + "\">" +
              label + "</a></li>";
    }
    body += "</ul><p>بستن این صفحه سفارش را در انتظار می‌گذارد.</p>";
    return page(200, body);
  }

  Answer settle(const RecordedRequest& request) {
    auto id = request.query.find("order");
    auto outcome = request.query.find("outcome");
    std::lock_guard lock(mutex);
    Order* order = id == request.query.end() ? nullptr : orderById(id->second);
    if (!order) return page(404, "<p>سفارش یافت نشد.</p>");
    // Settling is one-way: opening the link again gets a 409, so nothing is delivered or credited
    // twice.
    if (order->status != "pending") return page(409, "<p>این سفارش قبلاً بسته شده است.</p>");
    const std::string result = outcome == request.query.end() ? "" : outcome->second;
    if (result == "paid") {
      order->status = "paid";
      if (order->kind == "topup") {
        credit(order->accountId, order->amount, "topup", "شارژ کیف پول");
      } else {
        deliver(*order);
        // An order of 450000 earns 22500. The cast drops the fraction, so an amount of 19 earns 0
        // and adds no row.
        long long cashback = static_cast<long long>(order->amount * kCashbackPercent / 100);
        if (cashback > 0) credit(order->accountId, cashback, "cashback", "بازگشت وجه خرید");
      }
    } else if (result == "refunded" && order->kind != "topup") {
      // The payment goes back to the wallet and nothing is delivered. For a top-up this outcome
      // falls through to the 422 below and the order stays pending.
      order->status = "refunded";
      credit(order->accountId, order->amount, "refund", "برگشت وجه " + order->productName);
    } else if (result == "failed" || result == "canceled") {
      order->status = result;
    } else {
      return page(422, "<p>نتیجهٔ پرداخت معتبر نیست.</p>");
    }
    save();
    return page(200, "<p>نتیجه ثبت شد. به برنامه برگردید.</p>");
  }
};

}  // namespace

DemoStoreLinks installDemoStore(FakePanel& panel, DemoStoreAccounts accounts, const std::string& statePath) {
  auto store = std::make_shared<Store>();
  store->accounts = std::move(accounts);
  // Copied once, so the panel must already have its final address when this runs.
  store->origin = panel.origin();
  if (!statePath.empty()) {
    std::filesystem::path path(statePath);
    // A state path of demo.json puts the store in demo-store.json in the same directory.
    store->statePath = (path.parent_path() / (path.stem().string() + "-store.json")).string();
  }
  bool loaded = false;
  if (!store->statePath.empty() && std::filesystem::exists(store->statePath)) {
    try {
      store->load();
      loaded = true;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "fake panel: store state unusable (%s); starting afresh\n", e.what());
      // load may have filled part of these before it threw; seed must start from empty containers.
      store->wallets.clear();
      store->orders.clear();
      store->reviews.clear();
    }
  }
  if (!loaded) store->seed();

  auto route = [&](const char* method, const char* path, Answer (Store::*member)(const RecordedRequest&), bool api) {
    // The handler outlives this function, so it copies the pointer and the member; route itself
    // captures by reference and is used only below.
    FakePanel::Handler handler = [store, member](const RecordedRequest& r) { return ((*store).*member)(r); };
    if (api) {
      panel.onApi(method, path, handler);
    } else {
      panel.on(method, path, handler);
    }
  };
  route("GET", "/wallet", &Store::wallet, true);
  route("POST", "/wallet/topup", &Store::topUp, true);
  route("POST", "/purchases/checkout", &Store::checkout, true);
  route("POST", "/purchases/renew", &Store::renew, true);
  route("GET", "/purchases/me", &Store::myPurchases, true);
  route("GET", "/reviews/mine/all", &Store::reviewedIds, true);
  route("GET", "/reviews/mine", &Store::myReview, true);
  route("POST", "/reviews", &Store::postReview, true);
  route("GET", "/demo-gateway", &Store::gateway, false);
  route("GET", "/demo-gateway/settle", &Store::settle, false);
  DemoStoreLinks links;
  links.purchases = [store](const RecordedRequest& r) { return store->myPurchases(r); };
  links.wallet = [store](const std::string& accountId, long long delta, const std::string& kind,
                         const std::string& title) -> std::optional<long long> {
    std::lock_guard lock(store->mutex);
    Wallet& w = store->wallets[accountId];
    // A delta of 0 reads the balance without adding a row. A charge beyond the balance, such as
    // -150000 on 100000, returns nullopt and changes nothing.
    if (delta == 0) return w.balance;
    if (w.balance + delta < 0) return std::nullopt;
    store->credit(accountId, delta, kind, title);
    store->save();
    return w.balance;
  };
  links.grant = [store](const std::string& accountId, const DemoGrant& grant) {
    // Used as it stands when the catalogue has no such product, so the grant then carries just an
    // id and a name.
    Json product{{"id", grant.productId}, {"name", grant.productName}};
    for (const auto& p : store->accounts.products()) {
      if (p.value("id", "") == grant.productId) product = p;
    }
    const Json subscription = Store::newSubscription(grant.subscriptionId, product, grant.slug, grant.days,
                                                     grant.preorder, grant.renewPrice);
    store->accounts.editSubscriptions(accountId, [&](Json& list) { list.push_back(subscription); });
  };
  // Takes no store lock, since it touches only the accounts' subscriptions. Unlike a renewal, it
  // passes over subscriptions that have ended.
  links.extend = [store](const std::string& accountId, const std::string& productId, long long days) {
    store->extend(
        accountId,
        [&](const Json& s) {
          return s.value("isActive", false) && s.contains("product") && s.at("product").value("id", "") == productId;
        },
        days);
  };
  return links;
}

}  // namespace talvero::testsupport
