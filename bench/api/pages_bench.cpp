// A page's whole hand-over must not stall the main loop: for each repository
// whose answer can carry a long list, a local fake panel answers with about
// 5 MB, the repository fetches and parses it, and the caller takes the
// records and drops them. A 1 ms ticker on the loop records the longest gap
// between its runs over each call; the median and the worst over the runs
// are reported.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/session/session_requests.h"
#include "app/core/subscriptions/subscriptions_repository.h"
#include "app/org/panel/org_repository.h"
#include "app/services/chat_backup/chat_backup_repository.h"
#include "app/services/proxy/sealed/proxy_repository.h"
#include "app/store/announcements/announcements_repository.h"
#include "app/store/gifts/gifts_repository.h"
#include "app/store/payments/payments_repository.h"
#include "app/store/purchase/purchases_repository.h"
#include "app/store/reviews/reviews_repository.h"
#include "app/store/support/support_repository.h"
#include "app/store/wallet/wallet_repository.h"
#include "bench/api/panel_bench.h"
#include "bench/records/sample_subscriptions.h"

namespace {

using talvero::ApiClient;
using talvero::Json;
using talvero::Task;

// Compared in listOf with the summed text of the list items alone, so an answer that wraps its
// list in an object comes out slightly larger than these 5,242,880 bytes.
constexpr std::size_t kAnswerBytes = 5 * 1024 * 1024;
// Fixes the iteration count, so the stall list in runCase is never empty when its last element is
// read. The warm-up fetch is not one of these runs.
constexpr int kRuns = 10;

// A list of item(0), item(1)... of about kAnswerBytes.
Json listOf(const std::function<Json(int)>& item) {
  Json list = Json::array();
  std::size_t size = 0;
  // The size is checked before an item is added, so the item that crosses the limit is kept: the
  // list ends at or just above kAnswerBytes, by less than one item.
  for (int i = 0; size < kAnswerBytes; ++i) {
    Json next = item(i);
    // The extra byte stands for the comma after the item. Three items of 100 bytes count as 303,
    // and the list dumps to 304 with two commas and two brackets. The size must be taken before
    // the item is moved into the list.
    size += next.dump().size() + 1;
    list.push_back(std::move(next));
  }
  return list;
}

std::string n(int i) { return std::to_string(i); }

const char* const kDate = "2025-03-20T20:30:00.000Z";
const char* const kLine = "متن نمونه‌ای برای اندازه‌گیری زمان پردازش پاسخ‌های بزرگ پنل";

// Each record nests two plans and two tiers, so one product costs several objects to parse. It
// mixes a null image, labels padded with spaces and a second tier without a tagline, so the parser
// also meets null and absent fields.
Json product(int i) {
  return {{"id", "prod-" + n(i)}, {"slug", "ai-chat"}, {"name", "دستیار هوش مصنوعی " + n(i)},
          {"description", kLine}, {"typeLabel", " هوش مصنوعی "}, {"price", 250000}, {"listPrice", 300000},
          {"durationDays", 30}, {"image", nullptr},
          {"plans", Json::array({{{"days", 30}, {"price", 250000}}, {{"days", 90}, {"price", 690000}}})},
          {"tiers", Json::array({{{"id", "t1-" + n(i)}, {"title", "پایه"}, {"tagline", " اقتصادی "}, {"price", 250000}},
                                 {{"id", "t2-" + n(i)}, {"title", "حرفه‌ای"}, {"price", 450000}}})}};
}

// Kind repeats every three records and unread every two, so six records in a row cover all four
// combinations: 0 is an unread warning, 3 a read warning, 1 a read info and 2 an unread info.
Json announcement(int i) {
  return {{"id", "ann-" + n(i)}, {"title", "اطلاعیه " + n(i)}, {"body", kLine},
          {"kind", i % 3 == 0 ? "warning" : "info"}, {"publishedAt", kDate}, {"unread", i % 2 == 0}};
}

Json payment(int i) {
  return {{"productName", "دستیار " + n(i)}, {"amount", 250000 + i}, {"method", "gateway"},
          {"status", "paid"}, {"ref", " REF-" + n(i) + " "}, {"createdAt", kDate}};
}

Json purchase(int i) {
  return {{"id", "pur-" + n(i)}, {"product", {{"name", "دستیار " + n(i)}}}, {"amount", 250000},
          {"status", "paid"}, {"createdAt", kDate}, {"delivery", kLine}};
}

Json gift(int i) {
  return {{"id", "gift-" + n(i)}, {"productName", "دستیار " + n(i)}, {"type", "ai"}, {"phone", "0912000" + n(i % 10000)},
          {"fromName", "دوست"}, {"status", "sent"}, {"durationDays", 30}, {"amount", 250000},
          {"message", " تولدت مبارک "}, {"sentAt", kDate}, {"claimBy", kDate}, {"canExtend", true}};
}

Json transaction(int i) {
  return {{"amount", 1000 + i}, {"kind", i % 2 ? "cashback" : "topup"}, {"title", "افزایش موجودی " + n(i)},
          {"note", " " + std::string(kLine) + " "}, {"balanceAfter", 50000 + i}, {"createdAt", kDate}};
}

// Adding 1000000 keeps the part after the prefix at seven digits, so member 0 gets 09121000000 and
// phones stay distinct and equally long.
Json member(int i) {
  return {{"id", "mem-" + n(i)}, {"phone", "0912" + n(1000000 + i)}, {"name", "عضو " + n(i)},
          {"status", "active"}, {"accounts", Json::array({"acc-1", "acc-2"})}, {"denied", Json::array()}};
}

// Serves both org cases: the GET answers with it directly, the POST wraps it under "view". Only
// the members list is long.
Json orgView() {
  Json view = {{"enabled", true}, {"minWallet", 100000}, {"wallet", 500000}, {"termDays", 30},
               {"org", {{"name", "شرکت نمونه"}, {"status", "approved"}, {"appliedAt", kDate}}}};
  view["members"] = listOf(member);
  return view;
}

// Titles and paths are unique, while members repeat every 50 entries and accounts every 5. Label
// and openSub use the same remainder, so they stay paired: entry 57 has member 7, account 2 and
// sub-2.
Json chatEntry(int i) {
  return {{"title", "گفتگو " + n(i)}, {"at", kDate}, {"memberName", "عضو " + n(i % 50)},
          {"accountLabel", "حساب " + n(i % 5)}, {"openSub", "sub-" + n(i % 5)}, {"path", "/c/" + n(i)}};
}

Json contact(int i) {
  return {{"label", "پشتیبانی " + n(i)}, {"url", "https://t.me/support_" + n(i)}, {"value", "@support_" + n(i)}};
}

Json proxy(int i) {
  return {{"id", "px-" + n(i)}, {"label", "سرور " + n(i)}, {"host", "px" + n(i) + ".example.com"},
          {"port", 443}, {"country", "DE"}};
}

// One repository call: fetches, takes the records and drops them.
using Fetch = std::function<Task<std::size_t>(ApiClient&)>;

// One row of the benchmark table. runCase dumps what answer builds, serves it for method and
// apiPath, then times fetch against it, so the three must agree: a fetch that asks for another
// path never gets the large body.
struct Case {
  const char* name;
  const char* method;
  const char* apiPath;  // as the fake panel matches it
  // A function rather than a ready value, so that registering the cases builds no large answers;
  // each is built when its own case runs.
  std::function<Json()> answer;
  Fetch fetch;
};

// Takes the records by reference and returns only their number, so no copy of the list adds to the
// measured time.
template <class R>
std::size_t sizeOf(const R& records) {
  return static_cast<std::size_t>(records.size());
}

// The repository and the records are temporaries of the co_return expression. They live across the
// co_await and are destroyed before the task completes, so freeing the records falls inside the
// measured call. The other fetchers follow the same pattern.
Task<std::size_t> fetchSubscriptions(ApiClient& api) {
  co_return sizeOf(co_await talvero::SubscriptionsRepository(api).fetchMySubscriptions());
}
Task<std::size_t> fetchProducts(ApiClient& api) {
  co_return sizeOf(co_await talvero::ProductsRepository(api).fetchProducts());
}
Task<std::size_t> fetchAnnouncements(ApiClient& api) {
  co_return sizeOf((co_await talvero::AnnouncementsRepository(api).fetchAnnouncements()).items);
}
Task<std::size_t> fetchPayments(ApiClient& api) {
  co_return sizeOf(co_await talvero::PaymentsRepository(api).fetchPayments());
}
Task<std::size_t> fetchPurchases(ApiClient& api) {
  co_return sizeOf(co_await talvero::PurchasesRepository(api).fetchPurchases());
}
Task<std::size_t> fetchGifts(ApiClient& api) {
  co_return sizeOf((co_await talvero::GiftsRepository(api).fetchGifts()).sent);
}
Task<std::size_t> fetchWallet(ApiClient& api) {
  co_return sizeOf((co_await talvero::WalletRepository(api).fetchWallet()).transactions);
}
Task<std::size_t> fetchOrg(ApiClient& api) {
  co_return sizeOf((co_await talvero::OrgRepository(api).fetchOrg()).members);
}
// Unlike the fetches, this sends a body, and the members it counts come from the view inside the
// action's result.
Task<std::size_t> postOrgAction(ApiClient& api) {
  talvero::JsonBody body{{"action", "remove"}, {"memberId", "mem-1"}};
  co_return sizeOf((co_await talvero::OrgRepository(api).postOrgAction(std::move(body))).view.members);
}
Task<std::size_t> fetchOrgHistory(ApiClient& api) {
  co_return sizeOf((co_await talvero::OrgRepository(api).fetchOrgHistory(std::nullopt, "", "")).chats);
}
Task<std::size_t> fetchChatList(ApiClient& api) {
  co_return sizeOf(co_await talvero::ChatBackupRepository(api).fetchChatBackupList("sub-1"));
}
// The conversation id here also stands in this case's apiPath, so the two have to change together.
Task<std::size_t> fetchChat(ApiClient& api) {
  co_return sizeOf(co_await talvero::ChatBackupRepository(api).fetchChatBackup("conv-1", "sub-1"));
}
Task<std::size_t> fetchSupport(ApiClient& api) {
  co_return sizeOf(co_await talvero::SupportRepository(api).fetchSupport());
}
// The repository is a named local in the coroutine frame, so it outlives the co_await that uses
// it.
Task<std::size_t> fetchProxies(ApiClient& api) {
  talvero::ProxyRepository repository(talvero::ProxyRepository::Options{&api});
  co_return sizeOf(co_await repository.fetchProxies());
}
Task<std::size_t> fetchReviewed(ApiClient& api) {
  co_return sizeOf(co_await talvero::ReviewsRepository(api).fetchReviewedProductIds());
}

// Built on the first call and kept for the whole process. The registered benchmarks hold
// references to its elements, so the vector must not be changed or returned by value.
const std::vector<Case>& cases() {
  // Most rows size their list with listOf. Subscriptions asks for a record count instead:
  // 5,242,880 / 880 gives 5957 after integer division.
  static const std::vector<Case> all = {
      {"subscriptions", "GET", "/subscriptions/me",
       [] { return talvero::bench::sampleSubscriptions(static_cast<int>(kAnswerBytes / 880)); }, fetchSubscriptions},
      {"products", "GET", "/products", [] { return listOf(product); }, fetchProducts},
      {"announcements", "GET", "/announcements",
       [] { return Json{{"unread", 3}, {"items", listOf(announcement)}}; }, fetchAnnouncements},
      {"payments", "GET", "/payments", [] { return listOf(payment); }, fetchPayments},
      {"purchases", "GET", "/purchases/me", [] { return listOf(purchase); }, fetchPurchases},
      {"gifts", "GET", "/gifts",
       [] { return Json{{"wallet", 1000}, {"myName", "من"}, {"plans", Json::array()}, {"received", Json::array()},
                        {"sent", listOf(gift)}}; },
       fetchGifts},
      {"wallet", "GET", "/wallet", [] { return Json{{"balance", 1000}, {"transactions", listOf(transaction)}}; },
       fetchWallet},
      {"org", "GET", "/org", orgView, fetchOrg},
      {"org_action_post", "POST", "/org", [] { return Json{{"view", orgView()}}; }, postOrgAction},
      {"org_history", "GET", "/org/history",
       [] { return Json{{"chats", listOf(chatEntry)}, {"next", "c-9"}, {"members", Json::array()}}; },
       fetchOrgHistory},
      {"chat_backup_list", "GET", "/chat-backup/me",
       [] {
         return listOf([](int i) {
           return Json{{"conversationId", "conv-" + n(i)}, {"title", "گفتگو " + n(i)}, {"messageCount", i}};
         });
       },
       fetchChatList},
      {"chat_backup_messages", "GET", "/chat-backup/conv-1",
       [] {
         return Json{{"messages", listOf([](int i) {
                        return Json{{"role", i % 2 ? "user" : "assistant"}, {"text", kLine}};
                      })}};
       },
       fetchChat},
      {"support", "GET", "/support",
       [] { return Json{{"contacts", listOf(contact)}, {"social", Json::array()}}; }, fetchSupport},
      {"proxies", "GET", "/proxies", [] { return listOf(proxy); }, fetchProxies},
      {"reviewed_products", "GET", "/reviews/mine/all", [] { return listOf([](int i) { return Json("prod-" + n(i)); }); },
       fetchReviewed},
  };
  return all;
}

void runCase(benchmark::State& state, const Case& c) {
  // Built and dumped once, before the timed loop, so making the answer counts towards neither the
  // run time nor the stalls.
  const std::string body = c.answer().dump();
  // The setup can only register a GET route, so it gets a placeholder; the real route is added
  // next with the case's own method, which the POST case needs.
  talvero::bench::PanelSetup setup("/unused", "{}");
  setup.panel.onApi(c.method, c.apiPath, talvero::testsupport::Answer::raw(200, body, "application/json"));
  std::size_t records = talvero::runUntilComplete(c.fetch(*setup.client));  // warm: connection, install id
  std::vector<double> stalls;
  for (auto _ : state) {
    // A new meter for each run starts with no recorded gap, and its timer is removed at the end of
    // the iteration, so one run's stall cannot carry over into the next.
    talvero::bench::StallMeter meter;
    records = talvero::runUntilComplete(c.fetch(*setup.client));
    benchmark::DoNotOptimize(records);
    stalls.push_back(meter.longestMs());
  }
  // Sorting serves both figures below: the median reads the middle and the worst is the last
  // element.
  std::sort(stalls.begin(), stalls.end());
  // With 10 runs the count is even, so this averages the sorted values at indexes 4 and 5; an odd
  // count would take the single middle one.
  const double median = stalls.size() % 2 ? stalls[stalls.size() / 2]
                                          : (stalls[stalls.size() / 2 - 1] + stalls[stalls.size() / 2]) / 2;
  state.counters["answer_MB"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
  state.counters["records"] = static_cast<double>(records);
  state.counters["stall_median_ms"] = median;
  state.counters["stall_worst_ms"] = stalls.back();
  // Judged by the worst run, not the median: nine runs at 5 ms and one at 20 ms report 0. Exactly
  // 16 ms also reports 0.
  state.counters["under_16ms"] = stalls.back() < 16.0 ? 1 : 0;
}

// Its initializer runs before main, which is what puts the cases in the library's list by the time
// the benchmarks are run. The value itself carries no information.
const bool registered = [] {
  for (const Case& c : cases()) {
    // Names come out as BM_PageHandOver/wallet, so one case can be picked with the library's
    // filter flag. Capturing the case by reference is valid because it lives in the static vector,
    // not in the loop.
    benchmark::RegisterBenchmark((std::string("BM_PageHandOver/") + c.name).c_str(),
                                 [&c](benchmark::State& state) { runCase(state, c); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(kRuns);
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
