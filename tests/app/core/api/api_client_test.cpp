#include "app/core/api/api_client.h"

#include <arpa/inet.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <libsoup/soup.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "talvero/build_config.h"
#include "tests/app/core/api/api_test_support.h"
#include "tests/support/connect_proxy/connect_proxy.h"
#include "tests/support/main_loop.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using apitest::errorOf;
using testsupport::Answer;
using testsupport::ConnectProxy;
using testsupport::FakePanel;
using testsupport::RecordedRequest;
using namespace std::chrono_literals;

const char* const kConnectionText = "ارتباط با سرور برقرار نشد. اتصال خود را بررسی کنید.";
const char* const kSessionText = "نشستِ شما معتبر نیست. دوباره وارد شوید.";
const char* const kUnknownText = "خطای ناشناخته رخ داد.";

class ApiClientTest : public apitest::PanelFixture {};

// ---------------------------------------------------------------- headers

struct HeaderCase {
  const char* name;
  std::optional<std::string> stored;     // token in the keyring
  std::optional<std::string> authToken;  // apiPost's argument
  std::optional<std::string> expected;   // the bearer token sent
};

TEST_F(ApiClientTest, HeadersCarryInstallIdAgentAndTheRightToken) {
  const HeaderCase cases[] = {
      {"stored token", "tok-stored", std::nullopt, "tok-stored"},
      {"empty authToken falls back", "tok-stored", "", "tok-stored"},
      {"authToken overrides", "tok-stored", "tok-pending", "tok-pending"},
      {"authToken without a stored one", std::nullopt, "tok-pending", "tok-pending"},
      {"no token at all", std::nullopt, std::nullopt, std::nullopt},
      {"empty stored token", "", std::nullopt, std::nullopt},
  };
  panel_.onApi("POST", "/echo", Answer::json(200, {{"ok", true}}));
  const std::string installId = runUntilComplete(settings_->cachedInstallId());
  ASSERT_TRUE(std::regex_match(installId, std::regex("[0-9a-f]{32}")));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyring_.items.clear();
    if (c.stored) keyring_.items["access_token"] = *c.stored;
    panel_.clearRequests();
    // A fresh run: the store keeps a token once read, for the rest of its run.
    SettingsStore settings(SettingsStore::Options{dir_, &keyring_});
    ApiConfig runConfig = config();
    runConfig.settings = &settings;
    ApiClient client(runConfig);
    Json answer = runUntilComplete(client.apiPost("/echo", Json{{"a", 1}}, c.authToken));
    EXPECT_EQ(answer, (Json{{"ok", true}}));

    auto requests = panel_.requestsTo("/api/app/echo");
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& r = requests[0];
    EXPECT_EQ(r.bearerToken(), c.expected);
    if (!c.expected) {
      EXPECT_FALSE(r.header("Authorization"));
    }
    EXPECT_EQ(r.header("X-Install-Id"), installId);
    EXPECT_EQ(r.header("User-Agent"), "Talvero-App/1.2.4 (Linux unknown; inst=" + installId + ")");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.json(), (nlohmann::ordered_json{{"a", 1}}));

  }
  EXPECT_STREQ(build::kVersion, "1.2.4");
}

// The keyring going away mid-run: the token of this run still goes with
// every request (whether it came from the login or from the keyring at
// start), and the panel never sees a request without it.
TEST_F(ApiClientTest, TheTokenOutlivesTheKeyringForTheRun) {
  struct Case {
    const char* name;
    bool fromLogin;  // else read from the keyring at start
    bool inlineAnswers;
  } cases[] = {{"login", true, false}, {"start", false, false}, {"start, inline keyring", false, true}};
  panel_.onApi("GET", "/wallet", Answer::json(200, {{"balance", 0}}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    keyring_.failing = false;
    keyring_.inlineAnswers = c.inlineAnswers;
    keyring_.items.clear();
    if (!c.fromLogin) keyring_.items["access_token"] = "tok-run";
    SettingsStore settings(SettingsStore::Options{dir_, &keyring_});
    ApiConfig runConfig = config();
    runConfig.settings = &settings;
    ApiClient client(runConfig);
    int unauthorized = 0;
    client.setOnUnauthorized([&] { ++unauthorized; });
    if (c.fromLogin) {
      runUntilComplete(settings.saveAccessToken("tok-run"));
    } else {
      runUntilComplete(client.apiGet("/wallet"));  // the start-up check
    }

    // The keyring daemon dies.
    keyring_.failing = true;
    keyring_.items.clear();
    panel_.clearRequests();
    runUntilComplete(client.apiGet("/wallet"));
    runUntilComplete(client.apiGet("/wallet"));
    auto requests = panel_.requestsTo("/api/app/wallet");
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& r : requests) EXPECT_EQ(r.bearerToken(), "tok-run");
    EXPECT_EQ(unauthorized, 0);

    // Logout forgets it, keyring or not.
    runUntilComplete(settings.deleteAccessToken());
    panel_.clearRequests();
    runUntilComplete(client.apiGet("/wallet"));
    EXPECT_FALSE(panel_.requestsTo("/api/app/wallet").at(0).header("Authorization"));
  }
  keyring_.failing = false;
}

TEST_F(ApiClientTest, MethodsPathsAndQueryEncoding) {
  panel_.onApi("GET", "/search", Answer::json(200, {{"found", 2}}));
  panel_.onApi("PATCH", "/profile", Answer::json(200, {{"name", "سارا"}}));
  ApiClient client(config());

  const std::string hostile = "a b&admin=1#frag/ف?";
  Json found = runUntilComplete(client.apiGet("/search", {{"q", hostile}, {"page", "2"}}));
  EXPECT_EQ(found, (Json{{"found", 2}}));
  auto search = panel_.requestsTo("/api/app/search");
  ASSERT_EQ(search.size(), 1u);
  EXPECT_EQ(search[0].method, "GET");
  EXPECT_EQ(search[0].query.size(), 2u);
  EXPECT_EQ(search[0].query["q"], hostile);
  EXPECT_EQ(search[0].query["page"], "2");
  EXPECT_EQ(search[0].body, "");

  Json profile = runUntilComplete(client.apiPatch(Json{{"name", "سارا"}}));
  EXPECT_EQ(profile["name"], "سارا");
  auto patch = panel_.requestsTo("/api/app/profile");
  ASSERT_EQ(patch.size(), 1u);
  EXPECT_EQ(patch[0].method, "PATCH");
  EXPECT_EQ(patch[0].json()["name"], "سارا");
}

TEST_F(ApiClientTest, AnswerBodiesAreDecoded) {
  struct Case {
    const char* path;
    Answer answer;
    Json expected;
  } cases[] = {
      {"/object", Answer::json(200, {{"a", {1, 2}}}), Json{{"a", {1, 2}}}},
      {"/list", Answer::json(201, {1, "دو"}), Json{1, "دو"}},
      {"/text", Answer::raw(200, "plain words"), Json("plain words")},
      {"/empty", Answer::raw(204, ""), Json(nullptr)},
  };
  ApiClient client(config());
  for (auto& c : cases) {
    SCOPED_TRACE(c.path);
    panel_.onApi("GET", c.path, c.answer);
    EXPECT_EQ(runUntilComplete(client.apiGet(c.path)), c.expected);
  }

  // Large enough to be decoded on a worker thread.
  Json big = Json::array();
  for (int i = 0; i < 20000; ++i) big.push_back({{"i", i}, {"name", "اشتراک"}});
  ASSERT_GT(big.dump().size(), kWorkerDecodeThreshold);
  panel_.onApi("GET", "/big", Answer::raw(200, big.dump(), "application/json; charset=utf-8"));
  EXPECT_EQ(runUntilComplete(client.apiGet("/big")), big);
}

// ---------------------------------------------------------------- error answers

struct ErrorCase {
  const char* name;
  const char* method;
  const char* path;
  Answer answer;
  std::string message;
  std::optional<int> status;
  int unauthorizedCalls;
};

TEST_F(ApiClientTest, ErrorAnswersBecomeApiErrors) {
  const ErrorCase cases[] = {
      {"list joined by a line break", "GET", "/orders", Answer::json(400, {{"error", {"اول", "دوم"}}}),
       "اول\nدوم", 400, 0},
      {"blank error is not replaced by message", "GET", "/orders",
       Answer::json(422, {{"error", "  "}, {"message", "پیام"}}), kUnknownText, 422, 0},
      {"null error gives message", "GET", "/orders", Answer::json(422, {{"error", nullptr}, {"message", " پیام "}}),
       " پیام ", 422, 0},
      {"number error in its text form", "GET", "/orders", Answer::json(409, {{"error", 7}}), "7", 409, 0},
      {"HTML body", "GET", "/orders", Answer::raw(502, "<html><body>Bad gateway</body></html>", "text/html"),
       kUnknownText, 502, 0},
      {"broken JSON error body", "GET", "/orders", Answer::raw(500, "{\"error\":", "application/json"),
       kUnknownText, 500, 0},
      {"401 on heartbeat", "GET", "/me/heartbeat", Answer::json(401, nlohmann::ordered_json::object()),
       kSessionText, 401, 1},
      {"401 on heartbeat with the panel's text", "GET", "/me/heartbeat", Answer::json(401, {{"error", "منقضی"}}),
       "منقضی", 401, 1},
      {"401 on verify-code", "POST", "/auth/verify-code", Answer::json(401, {{"error", "کد نادرست است"}}),
       "کد نادرست است", 401, 0},
      {"401 on verify-code without text", "POST", "/auth/verify-code", Answer::raw(401, ""), kSessionText, 401, 0},
      {"dropped connection", "GET", "/orders", Answer::dropConnection(), kConnectionText, std::nullopt, 0},
  };
  ApiClient client(config());
  int unauthorized = 0;
  client.setOnUnauthorized([&] { ++unauthorized; });

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.clearRoutes();
    panel_.onApi(c.method, c.path, c.answer);
    unauthorized = 0;
    auto error = std::string(c.method) == "GET" ? errorOf(client.apiGet(c.path)) : errorOf(client.apiPost(c.path));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, c.message);
    EXPECT_EQ(error->status, c.status);
    EXPECT_EQ(unauthorized, c.unauthorizedCalls);
  }

  // Once per failing request.
  panel_.onApi("GET", "/me/heartbeat", Answer::json(401, {{"error", "x"}}));
  unauthorized = 0;
  errorOf(client.apiGet("/me/heartbeat"));
  errorOf(client.apiGet("/me/heartbeat"));
  EXPECT_EQ(unauthorized, 2);
}

TEST_F(ApiClientTest, ParserErrorsOfTheCallerAreNotTranslated) {
  panel_.onApi("GET", "/profile", Answer::json(200, {{"name", 1}}));
  ApiClient client(config());
  auto call = [&]() -> Task<int> {
    Json body = co_await client.apiGet("/profile");
    co_return body.at("missing").get<int>();
  };
  EXPECT_THROW(runUntilComplete(call()), Json::exception);
}

TEST_F(ApiClientTest, ParsedCallsParseOnAWorkerAndFailLikeTheOthers) {
  panel_.onApi("GET", "/list", Answer::json(200, {1, 2, 3}));
  panel_.onApi("GET", "/text", Answer::raw(200, "plain words"));
  panel_.onApi("GET", "/broken", Answer::raw(200, "{not json", "application/json"));
  panel_.onApi("GET", "/refused", Answer::json(403, {{"error", "دسترسی ندارید"}}));
  ApiClient client(config());
  const GThread* loop = g_thread_self();

  std::function<std::pair<std::size_t, bool>(const Json&)> count = [loop](const Json& body) {
    return std::make_pair(body.size(), g_thread_self() != loop);
  };
  auto [size, offLoop] = runUntilComplete(client.apiGetParsed("/list", {{"q", "x"}}, count));
  EXPECT_EQ(size, 3u);
  EXPECT_TRUE(offLoop);
  EXPECT_EQ(panel_.requestsTo("/api/app/list")[0].rawQuery, "q=x");

  std::function<std::string(const Json&)> text = [](const Json& body) { return body.get<std::string>(); };
  EXPECT_EQ(runUntilComplete(client.apiGetParsed("/text", {}, text)), "plain words");

  // The parser's own error passes unchanged; the client's failures are ApiError.
  std::function<int(const Json&)> failing = [](const Json&) -> int { throw std::invalid_argument("shape"); };
  EXPECT_THROW(runUntilComplete(client.apiGetParsed("/list", {}, failing)), std::invalid_argument);
  auto broken = errorOf(client.apiGetParsed("/broken", {}, text));
  ASSERT_TRUE(broken);
  EXPECT_EQ(broken->message, kUnknownText);
  EXPECT_EQ(broken->status, 200);
  auto refused = errorOf(client.apiGetParsed("/refused", {}, text));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->message, "دسترسی ندارید");
  EXPECT_EQ(refused->status, 403);
}

// ---------------------------------------------------------------- transport

// A TCP socket on loopback in the given state; closed at the end.
struct LoopbackSocket {
  int fd = -1;
  uint16_t port = 0;
  explicit LoopbackSocket(int backlog /* <0: bound, not listening */) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    if (backlog >= 0) {
      EXPECT_EQ(::listen(fd, backlog), 0);
    }
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
  }
  ~LoopbackSocket() { ::close(fd); }
};

// A plain connection that fills a listener's accept queue.
struct Filler {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  explicit Filler(uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(port);
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  }
  ~Filler() { ::close(fd); }
};

// The limits pass on a virtual clock: a call fails exactly at its limit.
TEST_F(ApiClientTest, TransportFailuresGiveTheConnectionText) {
  // Bound but not listening: the connection is refused.
  LoopbackSocket refused(-1);
  // Accepts TCP in the kernel but never speaks TLS: the handshake hangs.
  LoopbackSocket silent(8);
  // Backlog 0 with its one queue slot taken: SYNs are dropped, so the TCP
  // connection itself hangs.
  LoopbackSocket full(0);
  Filler filler(full.port);

  struct Case {
    const char* name;
    std::string baseUrl;
    std::chrono::milliseconds connect, receive;
    std::optional<std::chrono::milliseconds> limit;  // none: fails without a timer
    bool neverSent;  // nothing of the request was written
  } cases[] = {
      {"no network", "https://127.0.0.1:" + std::to_string(refused.port) + "/api/app", 30s, 30s, std::nullopt, true},
      {"TLS handshake never answered", "https://127.0.0.1:" + std::to_string(silent.port) + "/api/app", 400ms, 60s,
       400ms, true},
      {"TCP connection never completed", "https://127.0.0.1:" + std::to_string(full.port) + "/api/app", 400ms, 60s,
       400ms, true},
      {"answer too slow", panel_.apiBase(), 60s, 400ms, 400ms, false},
  };
  panel_.onApi("GET", "/slow", Answer::json(200, {{"late", true}}).after(4s));

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::VirtualClock clock;
    ApiConfig cfg = config();
    cfg.baseUrl = c.baseUrl;
    cfg.connectTimeout = c.connect;
    cfg.receiveTimeout = c.receive;
    ApiClient client(cfg);
    bool ended = false;
    std::optional<ApiError> error;
    spawn([](ApiClient& client, bool& ended, std::optional<ApiError>& error) -> Task<void> {
      try {
        co_await client.apiGet("/slow");
      } catch (const ApiError& e) {
        error = e;
      }
      ended = true;
    }(client, ended, error));
    if (c.limit) {
      // The limit's timer is set once the connection (or the request) is under way.
      ASSERT_TRUE(testsupport::waitFor([&] { return clock.untilNext() == *c.limit; }, 10s));
      clock.advance(*c.limit - 1ms);
      testsupport::runQueued();
      EXPECT_FALSE(ended) << "ended before its limit";
      clock.advance(1ms);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return ended; }, 10s));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, kConnectionText);
    EXPECT_EQ(error->status, std::nullopt);
    EXPECT_EQ(error->neverSent, c.neverSent);
  }
}

// A connection opened ahead of the first call serves that call; a call that
// takes it over half made still fails at the connect limit, and one whose
// certificate the client does not trust is never used.
TEST_F(ApiClientTest, APreconnectedConnectionServesTheNextCall) {
  LoopbackSocket silent(8);  // accepts TCP, never speaks TLS
  panel_.onApi("GET", "/products", Answer::json(200, Json::array()));
  struct Case {
    const char* name;
    std::string baseUrl;
    std::optional<std::string> rootsPem;  // none: the panel's own CA
    std::optional<std::string> failure;   // none: the call is answered
    bool timed = false;                   // fails at the connect limit
  } cases[] = {
      {"the panel", panel_.apiBase(), std::nullopt, std::nullopt},
      {"a handshake never answered", "https://127.0.0.1:" + std::to_string(silent.port) + "/api/app", std::nullopt,
       kConnectionText, true},
      {"a CA the client was not given", panel_.apiBase(), testsupport::TestCa::create().caPem, kUnknownText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::VirtualClock clock;
    ApiConfig cfg = config();
    cfg.baseUrl = c.baseUrl;
    if (c.rootsPem) cfg.rootsPem = *c.rootsPem;
    cfg.connectTimeout = 400ms;
    cfg.receiveTimeout = 60s;
    ApiClient client(cfg);
    client.preconnect();
    bool ended = false;
    std::optional<ApiError> error;
    spawn([](ApiClient& client, bool& ended, std::optional<ApiError>& error) -> Task<void> {
      try {
        co_await client.apiGet("/products");
      } catch (const ApiError& e) {
        error = e;
      }
      ended = true;
    }(client, ended, error));
    if (c.timed) {
      ASSERT_TRUE(testsupport::waitFor([&] { return clock.untilNext() == 400ms; }, 10s));
      clock.advance(399ms);
      testsupport::runQueued();
      EXPECT_FALSE(ended) << "ended before its limit";
      clock.advance(1ms);
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return ended; }, 10s));
    if (c.failure) {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message, *c.failure);
      EXPECT_EQ(error->status, std::nullopt);
    } else {
      EXPECT_FALSE(error);
    }
  }
  // Opening a connection sends nothing: the one answered call and no other.
  EXPECT_EQ(panel_.requests().size(), 1u);
}

TEST_F(ApiClientTest, CancelledCallLeavesNothingBehind) {
  panel_.onApi("GET", "/slow", Answer::json(200, {{"late", true}}).after(800ms));
  panel_.onApi("GET", "/fast", Answer::json(200, {{"ok", true}}));
  ApiConfig cfg = config();
  cfg.receiveTimeout = 300ms;  // armed when the call is cancelled
  ApiClient client(cfg);

  CancelSource cancel;
  std::exception_ptr outcome;
  bool done = false;
  spawnWithCallback([](ApiClient& c) -> Task<void> { co_await c.apiGet("/slow"); }(client), cancel.token(),
                    [&](std::exception_ptr e) {
                      outcome = e;
                      done = true;
                    });
  while (panel_.requestsTo("/api/app/slow").empty()) g_main_context_iteration(nullptr, TRUE);
  cancel.cancel();
  while (!done) g_main_context_iteration(nullptr, TRUE);
  EXPECT_THROW(std::rethrow_exception(outcome), Cancelled);

  // The timer of the dead call must not fire into it.
  runUntilComplete([]() -> Task<void> { co_await delay(500ms); }());
  EXPECT_EQ(runUntilComplete(client.apiGet("/fast")), (Json{{"ok", true}}));
}

// Many dropped connections, side by side with answered, slow-then-cancelled
// and timed-out calls, some on reused connections, some on a client that is
// gone before its calls end: every call ends, with its own outcome while its
// client lives and as cancelled once the client has gone, and nothing of
// libsoup is torn down inside its own callbacks (a GLib abort or a critical
// here fails the whole run).
TEST(ApiClientChurn, DroppedConnectionsEndEveryCallCleanly) {
  enum class Kind { drop, answer, cancel, timeout };
  enum class End { ok, noAnswer, cancelled, other };
  struct Call {
    Kind kind;
    std::optional<End> end;
    bool afterClient = false;  // ended once its client had gone
  };
  auto call = [](ApiClient& api, Call& c, const bool& clientGone, int& done) -> Task<void> {
    End end = End::other;
    try {
      if (c.kind == Kind::drop) {
        co_await api.apiPost("/drop", Json{{"n", 1}});
      } else {
        co_await api.apiGet(c.kind == Kind::answer ? "/ok" : "/slow");
      }
      end = End::ok;
    } catch (const ApiError& e) {
      if (!e.status && e.message == kConnectionText) end = End::noAnswer;
    } catch (const Cancelled&) {
      end = End::cancelled;
    }
    c.end = end;
    c.afterClient = clientGone;
    ++done;
  };
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    FakePanel panel;
    const auto dir = apitest::freshTempDir();
    apitest::FakeSecureStorage keyring;
    SettingsStore settings(SettingsStore::Options{dir, &keyring});
    ApiConfig config;
    config.baseUrl = panel.apiBase();
    config.rootsPem = panel.ca().caPem;
    config.settings = &settings;
    config.receiveTimeout = 150ms;
    auto client = std::make_unique<ApiClient>(config);
    panel.onApi("POST", "/drop", Answer::dropConnection());
    panel.onApi("GET", "/ok", Answer::json(200, {{"ok", true}}));
    panel.onApi("GET", "/slow", Answer::json(200, {{"late", true}}).after(1500ms));
    runUntilComplete(client->apiGet("/ok"));  // a connection to reuse

    int done = 0;
    bool clientGone = false;
    CancelSource cancel;
    const Kind kinds[] = {Kind::drop, Kind::answer, Kind::drop, Kind::cancel, Kind::drop, Kind::timeout};
    std::vector<Call> calls;
    for (int i = 0; i < 18; ++i) calls.push_back({kinds[i % 6], std::nullopt});
    for (Call& c : calls) spawn(call(*client, c, clientGone, done), c.kind == Kind::cancel ? cancel.token() : nullptr);
    // Cancel once the slow calls are at the panel; every other round the
    // client goes while its calls are still out.
    ASSERT_TRUE(testsupport::waitFor([&] { return panel.requestsTo("/api/app/slow").size() >= 6; }, 10s));
    cancel.cancel();
    if (round % 2) {
      client.reset();
      clientGone = true;
    }
    ASSERT_TRUE(testsupport::waitFor([&] { return done == static_cast<int>(calls.size()); }, 20s));
    int ok = 0, noAnswer = 0, cancelled = 0, other = 0;
    for (std::size_t i = 0; i < calls.size(); ++i) {
      const Call& c = calls[i];
      SCOPED_TRACE("call " + std::to_string(i));
      ASSERT_TRUE(c.end);
      ok += *c.end == End::ok, noAnswer += *c.end == End::noAnswer, cancelled += *c.end == End::cancelled,
          other += *c.end == End::other;
      if (c.afterClient) {
        EXPECT_EQ(*c.end, End::cancelled);
        continue;
      }
      switch (c.kind) {
        case Kind::answer: EXPECT_EQ(*c.end, End::ok); break;
        case Kind::drop:
        case Kind::timeout: EXPECT_EQ(*c.end, End::noAnswer); break;
        // A cancelled call may time out first on a slow machine.
        case Kind::cancel: EXPECT_TRUE(*c.end == End::cancelled || *c.end == End::noAnswer); break;
      }
    }
    EXPECT_EQ(other, 0);
    if (!clientGone) {
      EXPECT_EQ(ok, 3);
      // Dropped and timed out; a cancelled call may time out first on a slow
      // machine.
      EXPECT_GE(noAnswer, 9 + 3);
      EXPECT_EQ(noAnswer + cancelled, 9 + 3 + 3);
    }
    testsupport::runQueued();  // the client's clean-up of the round
  }
}

// A client destroyed with a call out (its settings store and then its panel
// going right after it, as when a screen and its world are torn down): the
// awaiting task ends as cancelled at once, and what the call had started
// (the exchange, its connect timer, the late answer) finds nothing of them
// afterwards. A GLib critical is fatal here.
TEST(ApiClientEnd, CallsOutWhenTheClientGoesEndCancelled) {
  const GLogLevelFlags fatal = g_log_set_always_fatal(GLogLevelFlags(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL));
  // Backlog 0 with its one queue slot taken: the TCP connection hangs.
  LoopbackSocket full(0);
  Filler filler(full.port);
  struct Case {
    const char* name;
    bool connecting;  // still making its connection; else waiting for a late answer
  };
  for (const Case c : {Case{"answered late", false}, Case{"in its connect phase", true}}) {
    SCOPED_TRACE(c.name);
    testsupport::VirtualClock clock;
    auto panel = std::make_unique<FakePanel>();
    panel->onApi("GET", "/late", Answer::json(200, {{"late", true}}).after(300ms));
    const auto dir = apitest::freshTempDir();
    apitest::FakeSecureStorage keyring;
    auto settings = std::make_unique<SettingsStore>(SettingsStore::Options{dir, &keyring});
    ApiConfig config;
    config.baseUrl = c.connecting ? "https://127.0.0.1:" + std::to_string(full.port) + "/api/app" : panel->apiBase();
    config.rootsPem = panel->ca().caPem;
    config.settings = settings.get();
    config.connectTimeout = 400ms;
    config.receiveTimeout = 60s;
    auto client = std::make_unique<ApiClient>(config);
    bool unauthorized = false;
    client->setOnUnauthorized([&] { unauthorized = true; });

    std::optional<std::exception_ptr> outcome;
    spawnWithCallback([](ApiClient& api) -> Task<void> { co_await api.apiGet("/late"); }(*client), nullptr,
                      [&](std::exception_ptr e) { outcome = e; });
    if (c.connecting) {
      ASSERT_TRUE(testsupport::waitFor([&] { return clock.untilNext() == 400ms; }, 10s)) << "no connect timer";
    } else {
      ASSERT_TRUE(testsupport::waitFor([&] { return panel->requestsTo("/api/app/late").size() == 1; }, 10s));
    }
    client.reset();
    settings.reset();
    ASSERT_TRUE(testsupport::waitFor([&] { return outcome.has_value(); }, 10s)) << "the call did not end";
    ASSERT_TRUE(*outcome);
    EXPECT_THROW(std::rethrow_exception(*outcome), Cancelled);

    // What the call had started runs out: the connect limit passes, the
    // panel sends its late answer, then goes.
    clock.advance(1s);
    EXPECT_EQ(clock.pending(), 0u) << "a timer of the call is still set";
    if (!c.connecting) {
      EXPECT_TRUE(testsupport::waitFor([&] { return panel->delayedAnswersDue() == 1; }, 10s));
    }
    testsupport::runQueued();
    panel.reset();
    testsupport::runQueued();
    EXPECT_FALSE(unauthorized);
    std::filesystem::remove_all(dir);
  }
  g_log_set_always_fatal(fatal);
}

TEST(ApiConfigTest, ProductionValues) {
  ApiConfig config;
  EXPECT_EQ(config.settings, nullptr);
  std::string expected = std::string("https://panel.") + build::kPanelDomain;
  if (build::kPanelPort != 443) expected += ":" + std::to_string(build::kPanelPort);
  EXPECT_EQ(config.baseUrl, expected + "/api/app");
  EXPECT_EQ(config.rootsPem, builtInRootsPem());
  EXPECT_EQ(kMaxRedirects, 5);
}

// ---------------------------------------------------------------- trust

TEST(ApiTrustTest, BuiltInBundleHoldsExactlyTheFourRoots) {
  const std::string& pem = builtInRootsPem();
  std::vector<std::string> subjects;
  const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
  for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
    size_t stop = pem.find(end, at);
    ASSERT_NE(stop, std::string::npos);
    std::string one = pem.substr(at, stop + end.size() - at);
    GError* error = nullptr;
    GTlsCertificate* cert = g_tls_certificate_new_from_pem(one.c_str(), -1, &error);
    ASSERT_TRUE(cert) << (error ? error->message : "");
    gchar* subject = nullptr;
    g_object_get(cert, "subject-name", &subject, nullptr);
    subjects.push_back(subject ? subject : "");
    g_free(subject);
    g_object_unref(cert);
  }
  ASSERT_EQ(subjects.size(), 4u);
  for (const char* cn : {"CN=ISRG Root X1", "CN=ISRG Root X2", "CN=Root YE", "CN=Root YR"}) {
    EXPECT_EQ(std::count_if(subjects.begin(), subjects.end(),
                            [&](const std::string& s) { return s.find(cn) != std::string::npos; }),
              1)
        << cn;
  }
}

// Makes a private store holding only `caPem` this process's system trust
// (GIO's default database) for the guard's lifetime.
class SystemTrustOverride {
 public:
  SystemTrustOverride(const std::filesystem::path& dir, const std::string& caPem) {
    const std::string file = (dir / "system-roots.pem").string();
    g_file_set_contents(file.c_str(), caPem.c_str(), static_cast<gssize>(caPem.size()), nullptr);
    database_ = g_tls_file_database_new(file.c_str(), nullptr);
    g_tls_backend_set_default_database(g_tls_backend_get_default(), database_);
  }
  ~SystemTrustOverride() {
    g_tls_backend_set_default_database(g_tls_backend_get_default(), nullptr);
    if (database_) g_object_unref(database_);
  }
  bool ok() const { return database_ != nullptr; }

 private:
  GTlsDatabase* database_ = nullptr;
};

TEST_F(ApiClientTest, OnlyTheConfiguredRootsAreTrusted) {
  panel_.onApi("GET", "/me/heartbeat", Answer::json(200, {{"ok", true}}));
  panel_.on("GET", "/ping", Answer::raw(204, ""));
  struct Case {
    const char* name;
    std::string rootsPem;
    bool systemTrustsThePanel = false;
  } cases[] = {
      {"a CA the client was not given", testsupport::TestCa::create().caPem},
      {"the built-in roots", builtInRootsPem()},
      {"the built-in roots, the system trusting the panel", builtInRootsPem(), true},
      {"an empty bundle", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<SystemTrustOverride> system;
    if (c.systemTrustsThePanel) {
      system.emplace(dir_, panel_.ca().caPem);
      ASSERT_TRUE(system->ok());
      // A session on the system's roots does reach the panel.
      SoupSession* plain = soup_session_new();
      SoupMessage* msg = soup_message_new("GET", (panel_.origin() + "/ping").c_str());
      GBytes* body = soup_session_send_and_read(plain, msg, nullptr, nullptr);
      EXPECT_EQ(soup_message_get_status(msg), 204u);
      if (body) g_bytes_unref(body);
      g_object_unref(msg);
      g_object_unref(plain);
    }
    ApiConfig cfg = config();
    cfg.rootsPem = c.rootsPem;
    ApiClient client(cfg);
    auto error = errorOf(client.apiGet("/me/heartbeat"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message, kUnknownText);
    EXPECT_EQ(error->status, std::nullopt);
  }
  EXPECT_EQ(panel_.requestsTo("/api/app/me/heartbeat").size(), 0u);

  // The panel's own CA works, also when given beside other roots.
  ApiConfig cfg = config();
  cfg.rootsPem = builtInRootsPem() + panel_.ca().caPem;
  ApiClient client(cfg);
  EXPECT_EQ(runUntilComplete(client.apiGet("/me/heartbeat")), (Json{{"ok", true}}));
}

// The program's client makes its roots GIO's default database: a session of
// the process that sets no database of its own then trusts exactly them, no
// longer the system's store, and the client itself still trusts nothing else.
TEST_F(ApiClientTest, RootsMadeTheProcessDefaultStandInForTheSystemStore) {
  const Json ok = {{"ok", true}};
  FakePanel other;  // a server of another CA, which the system's store trusts
  for (FakePanel* server : {&panel_, &other}) {
    server->onApi("GET", "/me/heartbeat", Answer::json(200, ok));
    server->on("GET", "/ping", Answer::raw(204, ""));
  }
  SystemTrustOverride system(dir_, other.ca().caPem);
  ASSERT_TRUE(system.ok());
  auto plainStatus = [](const FakePanel& server) {
    SoupSession* plain = soup_session_new();
    SoupMessage* msg = soup_message_new("GET", (server.origin() + "/ping").c_str());
    GBytes* body = soup_session_send_and_read(plain, msg, nullptr, nullptr);
    const unsigned status = soup_message_get_status(msg);
    if (body) g_bytes_unref(body);
    g_object_unref(msg);
    g_object_unref(plain);
    return status;
  };
  {
    // A client not asked to leaves the default alone.
    ApiClient client(config());
    EXPECT_EQ(runUntilComplete(client.apiGet("/me/heartbeat")), ok);
    EXPECT_EQ(plainStatus(other), 204u);
    EXPECT_EQ(plainStatus(panel_), 0u);
  }

  ApiConfig cfg = config();
  cfg.rootsAreProcessDefault = true;
  ApiClient client(cfg);
  EXPECT_EQ(runUntilComplete(client.apiGet("/me/heartbeat")), ok);
  EXPECT_EQ(plainStatus(panel_), 204u);
  EXPECT_EQ(plainStatus(other), 0u);

  // The same roots toward the other CA's server: refused before any request.
  cfg.baseUrl = other.apiBase();
  ApiClient toOther(cfg);
  auto error = errorOf(toOther.apiGet("/me/heartbeat"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->status, std::nullopt);
  EXPECT_EQ(other.requestsTo("/api/app/me/heartbeat").size(), 0u);
  EXPECT_EQ(panel_.requestsTo("/api/app/me/heartbeat").size(), 2u);
}

// ---------------------------------------------------------------- routes

TEST_F(ApiClientTest, ProxyPortSwapsTheSessionOnlyWhenItChanges) {
  ConnectProxy proxy;
  for (const char* path : {"/a", "/b", "/c", "/slow"}) panel_.onApi("GET", path, Answer::json(200, {{"p", path}}));
  panel_.onApi("GET", "/slow", Answer::json(200, {{"p", "/slow"}}).after(600ms));
  ApiClient client(config());
  EXPECT_EQ(client.proxyPort(), std::nullopt);

  client.setProxyPort(proxy.port());
  runUntilComplete(client.apiGet("/a"));
  client.setProxyPort(proxy.port());
  runUntilComplete(client.apiGet("/b"));
  EXPECT_EQ(client.proxyPort(), proxy.port());
  EXPECT_EQ(proxy.tunnels(), 1);  // one session, its connection reused
  ASSERT_FALSE(proxy.targets().empty());
  EXPECT_EQ(proxy.targets()[0], std::string(FakePanel::kHost) + ":" + std::to_string(panel_.port()));

  // A request in flight keeps its route when the port changes under it.
  std::optional<Json> slow;
  spawn([](ApiClient& c, std::optional<Json>& out) -> Task<void> { out = co_await c.apiGet("/slow"); }(client, slow));
  while (panel_.requestsTo("/api/app/slow").empty()) g_main_context_iteration(nullptr, TRUE);
  client.setProxyPort(std::nullopt);
  EXPECT_EQ(client.proxyPort(), std::nullopt);
  runUntilComplete(client.apiGet("/c"));
  while (!slow) g_main_context_iteration(nullptr, TRUE);
  EXPECT_EQ((*slow)["p"], "/slow");
  EXPECT_EQ(proxy.tunnels(), 1);  // "/c" went directly
  EXPECT_EQ(panel_.requestsTo("/api/app/c").size(), 1u);

  // A new port is a new route.
  ConnectProxy other;
  client.setProxyPort(other.port());
  runUntilComplete(client.apiGet("/a"));
  EXPECT_EQ(other.tunnels(), 1);
  EXPECT_EQ(proxy.tunnels(), 1);
}

TEST_F(ApiClientTest, CreateHttpClientRoutesAndPins) {
  ConnectProxy proxy;
  panel_.on("GET", "/ping", Answer::raw(204, ""));
  ApiClient client(config());
  auto status = [&](SoupSession* session) {
    SoupMessage* msg = soup_message_new("GET", (panel_.origin() + "/ping").c_str());
    GBytes* body = soup_session_send_and_read(session, msg, nullptr, nullptr);
    int code = static_cast<int>(soup_message_get_status(msg));
    if (body) g_bytes_unref(body);
    g_object_unref(msg);
    g_object_unref(session);
    return code;
  };
  EXPECT_EQ(status(client.createHttpClient(proxy.port())), 204);
  EXPECT_EQ(proxy.tunnels(), 1);
  EXPECT_EQ(status(client.createHttpClient(std::nullopt)), 204);
  EXPECT_EQ(proxy.tunnels(), 1);
  // Unpinned: the system's roots, which do not know the test CA.
  EXPECT_EQ(status(client.createHttpClient(std::nullopt, false)), 0);
}

// ---------------------------------------------------------------- redirects

// A plain TCP port that accepts nothing: a client that connects stays in
// the backlog, where pendingConnection() finds it.
class PlainListener {
 public:
  PlainListener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      ADD_FAILURE() << "no listening socket";
    }
    port_ = ntohs(address.sin_port);
  }
  ~PlainListener() { ::close(fd_); }
  int port() const { return port_; }
  bool pendingConnection() {
    int client = ::accept(fd_, nullptr, nullptr);
    if (client < 0) return false;
    ::close(client);
    return true;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(ApiClientTest, RedirectsStayOnHttpsAndCarryNothingToAnotherOrigin) {
  keyring_.items["access_token"] = "secret-token";
  PlainListener plain;
  // Another origin: the same server reached by its address.
  const std::string otherOrigin = "https://127.0.0.1:" + std::to_string(panel_.port());
  const std::string plainHost = "127.0.0.1:" + std::to_string(plain.port());
  const std::string installId = runUntilComplete(settings_->cachedInstallId());
  panel_.onApi("*", "/landing", [](const RecordedRequest& r) {
    return Answer::json(200, {{"method", r.method}, {"body", r.body}});
  });

  struct Case {
    const char* name;
    unsigned status;
    std::string location;
    const char* landedMethod;  // nullptr: the call fails and nothing lands
    bool sameOrigin;
  } cases[] = {
      {"https to http", 302, "http://" + plainHost + "/api/app/landing", nullptr, false},
      {"https to http on the same host", 303, "http://" + std::string(FakePanel::kHost) + ":" +
                                                  std::to_string(panel_.port()) + "/api/app/landing",
       nullptr, false},
      {"another origin, 302", 302, otherOrigin + "/api/app/landing", "GET", false},
      {"another origin, 303", 303, otherOrigin + "/api/app/landing", "GET", false},
      {"another origin, 307", 307, otherOrigin + "/api/app/landing", nullptr, false},
      {"another origin, 308", 308, otherOrigin + "/api/app/landing", nullptr, false},
      {"same origin, 307", 307, "/api/app/landing", "POST", true},
      {"same origin, 302", 302, panel_.apiBase() + "/landing", "GET", true},
  };
  ApiClient client(config());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel_.clearRequests();
    panel_.queueApi("POST", "/auth/login", Answer::redirect(c.status, c.location));
    auto call = client.apiPost("/auth/login", JsonBody{{"phone", "09120000000"}, {"password", "hunter2"}});
    auto landed = [&] { return panel_.requestsTo("/api/app/landing"); };
    if (!c.landedMethod) {
      auto error = errorOf(std::move(call));
      ASSERT_TRUE(error);
      EXPECT_EQ(error->message, kUnknownText);
      EXPECT_EQ(error->status, std::nullopt);
      EXPECT_TRUE(landed().empty());
      EXPECT_FALSE(plain.pendingConnection());
      continue;
    }
    Json answer = runUntilComplete(std::move(call));
    EXPECT_EQ(answer["method"], c.landedMethod);
    ASSERT_EQ(landed().size(), 1u);
    const RecordedRequest r = landed()[0];
    if (c.sameOrigin) {
      EXPECT_EQ(r.bearerToken(), "secret-token");
      EXPECT_EQ(r.header("X-Install-Id"), installId);
    } else {
      EXPECT_EQ(r.header("Host"), "127.0.0.1:" + std::to_string(panel_.port()));
      EXPECT_FALSE(r.header("Authorization"));
      EXPECT_FALSE(r.header("X-Install-Id"));
      EXPECT_EQ(r.header("User-Agent"), "Talvero-App/1.2.4 (Linux unknown)");
    }
    const bool keepsBody = std::string(c.landedMethod) == "POST";
    EXPECT_EQ(r.body, keepsBody ? R"({"phone":"09120000000","password":"hunter2"})" : "");
    EXPECT_EQ(panel_.requestsTo("/api/app/auth/login")[0].bearerToken(), "secret-token");
  }
  EXPECT_FALSE(plain.pendingConnection());

  // A chain that leaves the origin and comes back stays without the token.
  panel_.clearRequests();
  panel_.onApi("GET", "/away", Answer::redirect(302, otherOrigin + "/api/app/back"));
  panel_.onApi("GET", "/back", Answer::redirect(302, panel_.apiBase() + "/landing"));
  runUntilComplete(client.apiGet("/away"));
  ASSERT_EQ(panel_.requestsTo("/api/app/landing").size(), 1u);
  EXPECT_FALSE(panel_.requestsTo("/api/app/landing")[0].header("Authorization"));

  panel_.onApi("GET", "/loop", Answer::redirect(302, "/api/app/loop"));
  // At most five redirects are followed.
  panel_.clearRequests();
  auto error = errorOf(client.apiGet("/loop"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, kUnknownText);
  EXPECT_EQ(error->status, std::nullopt);
  EXPECT_EQ(panel_.requestsTo("/api/app/loop").size(), 6u);
}

TEST(FailureText, PanelTextElseTheScreensOwnAndCancellationPassesThrough) {
  EXPECT_EQ(failureText(std::make_exception_ptr(ApiError("پنل گفت نه", 400)), "پیش‌فرض"), "پنل گفت نه");
  EXPECT_EQ(failureText(std::make_exception_ptr(std::runtime_error("parse")), "پیش‌فرض"), "پیش‌فرض");
  EXPECT_THROW(failureText(std::make_exception_ptr(Cancelled{}), "پیش‌فرض"), Cancelled);
}

}  // namespace
}  // namespace talvero


