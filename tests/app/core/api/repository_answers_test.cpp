// Repositories parse their answers on the client's worker: a malformed or
// wrong-typed answer still fails each call with the error it always had, and
// a result that arrives after its caller was cancelled never reaches it.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "app/core/api/api_texts.h"
#include "app/core/paid/paid_call.h"
#include "app/core/records/type_error.h"
#include "app/core/session/session_requests.h"
#include "app/org/panel/org_repository.h"
#include "app/services/chat_backup/chat_backup_repository.h"
#include "app/services/proxy/sealed/proxy_repository.h"
#include "app/store/announcements/announcements_repository.h"
#include "app/store/gifts/gifts_repository.h"
#include "app/store/payments/payments_repository.h"
#include "app/store/wallet/wallet_repository.h"
#include "app/store/wallet/wallet_texts.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/main_loop.h"

namespace talvero {
namespace {

using testsupport::Answer;
using JsonList = nlohmann::ordered_json;

// Checks how repository calls end when the panel's answers are bad, where a parser runs, and what
// becomes of a late result. The first test drives a table of calls through one client and reduces
// each ending to a comparable outcome. The second has the parser report its own thread and then
// inspects the request the panel received. The third holds a parser at a gate shared between
// threads, so the order must be: parser entered, caller cancelled, gate opened, result gone.
class RepositoryAnswersTest : public apitest::PanelFixture {};

// The kind of failure a call ends with, the most derived first.
enum class Failure { none, panelAnswer, api, type, runtime, other };

// The defaults describe a call that completed. Only the two kinds that carry a status fill it in;
// the others leave it empty.
struct Outcome {
  Failure kind = Failure::none;
  std::string message;
  std::optional<int> status;
};

// The first matching handler wins, so the specific types must stay above std::runtime_error and
// std::exception. If the std::runtime_error handler moved last, it would never run and those
// failures would be recorded as other.
Outcome outcomeOf(Task<void> call) {
  Outcome out;
  try {
    runUntilComplete(std::move(call));
  } catch (const PanelAnswerError& error) {
    out = {Failure::panelAnswer, error.message, error.status};
  } catch (const ApiError& error) {
    out = {Failure::api, error.message, error.status};
  } catch (const TypeError& error) {
    out = {Failure::type, error.what(), std::nullopt};
  } catch (const std::runtime_error& error) {
    out = {Failure::runtime, error.what(), std::nullopt};
  } catch (const std::exception& error) {
    out = {Failure::other, error.what(), std::nullopt};
  }
  return out;
}

// Each call awaits one repository method and drops what it gives.
Task<void> payments(ApiClient& api) { co_await PaymentsRepository(api).fetchPayments(); }
// The repository is a temporary of the co_await expression, so it lives in the coroutine frame
// until the call ends. The client is only referenced and must outlive the task.
Task<void> announcements(ApiClient& api) { co_await AnnouncementsRepository(api).fetchAnnouncements(); }
Task<void> chatList(ApiClient& api) { co_await ChatBackupRepository(api).fetchChatBackupList("sub-1"); }
Task<void> proxies(ApiClient& api) { co_await ProxyRepository(ProxyRepository::Options{&api}).fetchProxies(); }
Task<void> products(ApiClient& api) { co_await ProductsRepository(api).fetchProducts(); }
Task<void> heartbeat(ApiClient& api) { co_await HeartbeatRepository(api).fetchHeartbeat(); }
Task<void> profile(ApiClient& api) { co_await ProfileRepository(api).fetchProfile(); }
Task<void> orgAction(ApiClient& api) {
  co_await OrgRepository(api).postOrgAction(JsonBody{{"action", "leave"}});
}
Task<void> walletTopUp(ApiClient& api) { co_await WalletRepository(api).postWalletTopUp(50000); }
Task<void> giftClaim(ApiClient& api) { co_await GiftsRepository(api).postGiftClaim("g1", true); }

TEST_F(RepositoryAnswersTest, MalformedAndWrongTypedAnswersFailAsTheyAlwaysDid) {
  struct Case {
    const char* name;
    const char* method;
    const char* apiPath;
    Answer answer;
    std::function<Task<void>(ApiClient&)> call;
    Failure kind;
    std::string message;
    // Set when the failure carries an HTTP status, even a successful one: cut-off JSON sent with
    // 200 is expected as an api failure with status 200, while valid JSON of the wrong shape is
    // expected with none.
    std::optional<int> status;
  };
  const Case cases[] = {
      {"object for a list", "GET", "/payments", Answer::json(200, {{"items", JsonList::array()}}), payments,
       Failure::type, "payments: expected a list", std::nullopt},
      {"list for an object", "GET", "/announcements", Answer::json(200, JsonList::array()), announcements,
       Failure::type, "announcements: expected an object, got array", std::nullopt},
      {"text for a list", "GET", "/chat-backup/me", Answer::raw(200, "no list here"), chatList, Failure::type,
       "chat-backup/me: expected a list", std::nullopt},
      {"proxies not a list", "GET", "/proxies", Answer::json(200, {{"servers", JsonList::array()}}), proxies,
       Failure::runtime, "GET /proxies: the answer is not a list", std::nullopt},
      {"element not an object", "GET", "/products", Answer::json(200, JsonList::array({5})), products,
       Failure::type, "products: element is not an object", std::nullopt},
      {"invalid JSON", "GET", "/me/heartbeat", Answer::raw(200, "{\"subscription\":", "application/json"), heartbeat,
       Failure::api, kApiUnknownErrorText, 200},
      {"panel's refusal", "GET", "/profile", Answer::json(403, {{"error", "دسترسی ندارید"}}), profile, Failure::api,
       "دسترسی ندارید", 403},
      {"invalid JSON to a POST", "POST", "/org", Answer::raw(200, "{\"view\":", "application/json"), orgAction,
       Failure::api, kApiUnknownErrorText, 200},
      {"POST answer without a link", "POST", "/wallet/topup", Answer::json(200, {{"paymentUrl", ""}}), walletTopUp,
       Failure::panelAnswer, wallet_text::kGatewayFailed, std::nullopt},
      {"list for a POST's object", "POST", "/gifts", Answer::json(200, JsonList::array()), giftClaim, Failure::type,
       "gifts/claim: expected an object, got array", std::nullopt},
  };
  // One client serves the whole table, so a failed answer must not spoil the calls after it.
  ApiClient client(config());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.onApi(c.method, c.apiPath, c.answer);
    const Outcome outcome = outcomeOf(c.call(client));
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.message, c.message);
    EXPECT_EQ(outcome.status, c.status);
    // Each case has its own path, so the count covers that case alone. A failed parse that sent
    // the request again would give 2 here, which matters most for the POSTs.
    EXPECT_EQ(panel_.requestsTo(std::string("/api/app") + c.apiPath).size(), 1u);
  }
}

TEST_F(RepositoryAnswersTest, APostsAnswerIsParsedOnTheWorkerAfterItsBodyWasSent) {
  panel_.onApi("POST", "/items", Answer::json(200, {{"items", JsonList::array({"a", "b"})}}));
  ApiClient client(config());
  const GThread* loop = g_thread_self();
  // The parser returns both facts by value, so the two threads share no variable. For the
  // two-element list the pair is 2 and whether the parser ran off the test's thread.
  ApiClient::Parser<std::pair<std::size_t, bool>> parse = [loop](const Json& body) {
    return std::make_pair(body.at("items").size(), g_thread_self() != loop);
  };
  auto [count, offLoop] =
      runUntilComplete(client.apiPostParsed("/items", JsonBody{{"b", 1}, {"a", "دو"}}, std::move(parse)));
  EXPECT_EQ(count, 2u);
  EXPECT_TRUE(offLoop);
  auto requests = panel_.requestsTo("/api/app/items");
  // Stops the test here, since indexing an empty list below would be undefined.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  // Compared as exact text: the keys stay in the order given, b before a, and the non-ASCII text
  // goes out unescaped.
  EXPECT_EQ(requests[0].body, R"({"b":1,"a":"دو"})");
}

// Holds a parser on the worker until the test opens it, and keeps an eye on
// the result it makes.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened;
  bool open = false;
  // Atomic because the parser sets it before taking the mutex and the test polls it without
  // locking.
  std::atomic<bool> entered{false};
  bool parsed = false;      // under mutex
  // Weak, so watching the result does not keep it alive.
  std::weak_ptr<int> made;  // under mutex
};

Task<void> fetchHeld(ApiClient& api, ApiClient::Parser<std::shared_ptr<int>> parse, bool* delivered) {
  std::shared_ptr<int> result = co_await api.apiGetParsed("/list", {}, std::move(parse));
  *delivered = true;
}

TEST_F(RepositoryAnswersTest, AResultParsedAfterTheCallerWasCancelledIsDropped) {
  panel_.onApi("GET", "/list", Answer::json(200, JsonList::array({1, 2, 3})));
  ApiClient client(config());
  // Shared with the parser, whose copy keeps the gate alive for as long as the parser exists.
  auto gate = std::make_shared<Gate>();
  ApiClient::Parser<std::shared_ptr<int>> parse = [gate](const Json& body) {
    gate->entered = true;
    std::unique_lock lock(gate->mutex);
    // The predicate covers spurious wakeups and a gate opened before the wait began.
    gate->opened.wait(lock, [&] { return gate->open; });
    auto result = std::make_shared<int>(static_cast<int>(body.size()));
    gate->parsed = true;
    gate->made = result;
    return result;
  };

  CancelSource cancel;
  bool delivered = false;
  // Two levels: an empty optional means still running, while a null pointer inside means it ended
  // without an error.
  std::optional<std::exception_ptr> ended;
  spawnWithCallback(fetchHeld(client, std::move(parse), &delivered), cancel.token(),
                    [&ended](std::exception_ptr error) { ended = error; });
  // Cancelling before the parser has started would test a different path, with no late result to
  // drop.
  ASSERT_TRUE(testsupport::waitFor([&] { return gate->entered.load(); }));

  cancel.cancel();
  // The gate is still closed, so the caller's ending cannot depend on the parser finishing.
  ASSERT_TRUE(testsupport::waitFor([&] { return ended.has_value(); }));
  // Rethrowing a null exception_ptr is undefined, so this must hold first.
  ASSERT_TRUE(*ended);
  EXPECT_THROW(std::rethrow_exception(*ended), Cancelled);

  {
    // Changing the flag under the mutex keeps the wakeup from falling between the parser's check
    // and its sleep.
    std::lock_guard lock(gate->mutex);
    gate->open = true;
  }
  gate->opened.notify_all();
  // The parsed result is made and freed without reaching the cancelled caller.
  ASSERT_TRUE(testsupport::waitFor([&] {
    std::lock_guard lock(gate->mutex);
    // A weak_ptr never assigned also counts as expired, so parsed is needed to tell a freed result
    // from one not yet made.
    return gate->parsed && gate->made.expired();
  }));
  // Checked only once the result is gone, when nothing is left to deliver.
  EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace talvero
