// Sealed configurations against the fake panel, opened by the runner's real
// seal channel over the session keyring.
#include "app/services/proxy/sealed/proxy_repository.h"

#include "app/core/device_key/device_key_client.h"
#include "app/core/records/type_error.h"
#include "app/core/settings/settings_store.h"
#include "app/services/proxy/launcher/share_link.h"
#include "engine/method_channel.h"
#include "talvero/build_config.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/runner_seal.h"

#include <gtest/gtest.h>

#include <functional>

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;
using testsupport::OrderedJson;

// Fetches sealed proxy links through a real repository and API client against a fake panel and
// opens them with the runner's seal channel. The repository must register the device key before it
// asks for a configuration, because the panel's answers are sealed to that key. The fixture and
// the repository share one registration flag, so a test imitates a logout by clearing it. Further
// tests check malformed envelopes, scripted channel replies, the parsing of the server list and
// its ports, and a cache reset that overtakes a running fetch.
const std::string kLink = "vless://id@127.0.0.1:443?type=ws&security=tls&sni=a.example#one";

class SealedConfigTest : public ::testing::Test {
 protected:
  SealedConfigTest()
      : routes(panel),
        settings(SettingsStore::Options{testsupport::freshTestDir(
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name()),
                                        &storage}),
        api([this] {
          ApiConfig c;
          c.baseUrl = panel.apiBase();
          c.rootsPem = panel.ca().caPem;
          c.settings = &settings;
          return c;
        }()),
        repository(ProxyRepository::Options{&api, &testsupport::runnerSealMessenger(), &registration}) {
    // The two links differ, so an answer for the wrong server shows up in the comparison.
    routes.addServer("s1", "Frankfurt", kLink);
    routes.addServer("s2", "Paris", "vmess://e30");
  }

  // Paths of the log below the API base, in order.
  std::vector<std::string> calls() {
    std::vector<std::string> out;
    // The cut is by length alone, so it relies on each logged path starting with kApiBase.
    for (const auto& r : panel.requests()) out.push_back(r.method + " " + r.path.substr(std::string(FakePanel::kApiBase).size()));
    return out;
  }

  // A sealed answer for s1 made with the registered key and aad label + id.
  OrderedJson sealedFor(const std::string& id, const std::string& text) {
    // Works only after a registration: a fetch or ensureDeviceKeyRegistered() has to run first,
    // otherwise this throws instead of sealing to nothing.
    auto key = routes.registeredKey();
    if (!key) throw std::runtime_error("no key registered");
    // The id is part of the authenticated data, so an envelope made for "s2" does not open in a
    // fetch of "s1", even with the right key.
    return testsupport::sealFor(*key, text, std::string(build::kSealAadLabel) + id);
  }

  // Declaration order is construction order: routes needs panel, settings gets the address of
  // storage, api reads panel and settings, and repository gets the addresses of api and
  // registration. Keep the dependent member below what it uses; destruction then runs safely in
  // reverse.
  FakePanel panel;
  testsupport::ProxyPanelRoutes routes;
  testsupport::MemorySecureStorage storage;
  SettingsStore settings;
  ApiClient api;
  DeviceKeyRegistration registration;
  ProxyRepository repository;
};

TEST_F(SealedConfigTest, RegistersTheKeyOnceBeforeTheFirstRequestAndOpensTheLink) {
  EXPECT_EQ(runUntilComplete(repository.fetchSealedConfig("s1")), kLink);
  EXPECT_EQ(runUntilComplete(repository.fetchSealedConfig("s2")), "vmess://e30");
  // Two fetches give three calls: the second finds the flag set and skips the registration.
  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /me/device-key", "POST /proxies/config", "POST /proxies/config"}));
  EXPECT_EQ(routes.registeredKey(),
            runUntilComplete(getDevicePublicKey(testsupport::runnerSealMessenger())));
  // The body is compared as exact text, so an extra field or a space would fail here.
  EXPECT_EQ(panel.requestsTo(std::string(FakePanel::kApiBase) + "/proxies/config").at(0).body, R"({"proxyId":"s1"})");
}

// The session code clears the flag at every end of a session; the next
// configuration request registers again.
TEST_F(SealedConfigTest, RegistersAgainAfterLogoutAndAfterAnUnauthorizedEnd) {
  runUntilComplete(repository.fetchSealedConfig("s1"));
  ASSERT_TRUE(registration.registered);

  // Logout, new login.
  registration.registered = false;
  routes.forgetKey();
  EXPECT_EQ(runUntilComplete(repository.fetchSealedConfig("s1")), kLink);

  // A 401 ends the device access; after the new login the key goes first again.
  panel.queueApi("POST", "/proxies/config", Answer::json(401, {{"error", "expired"}}));
  try {
    runUntilComplete(repository.fetchSealedConfig("s1"));
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 401);
  }
  // No session code runs in this test, so the flag is cleared by hand. It was still set during the
  // 401 fetch, which is why that fetch appears in the log below as a lone configuration request
  // without a key before it.
  registration.registered = false;
  routes.forgetKey();
  EXPECT_EQ(runUntilComplete(repository.fetchSealedConfig("s1")), kLink);

  EXPECT_EQ(calls(), (std::vector<std::string>{"POST /me/device-key", "POST /proxies/config",
                                               "POST /me/device-key", "POST /proxies/config",
                                               "POST /proxies/config",
                                               "POST /me/device-key", "POST /proxies/config"}));
}

TEST_F(SealedConfigTest, EnvelopeChecks) {
  // Registers without fetching, because sealedFor() below needs the panel to know the key.
  runUntilComplete(repository.ensureDeviceKeyRegistered());
  const OrderedJson good = sealedFor("s1", kLink);
  // Copies the good envelope and replaces one field, so that field alone explains a case's result.
  auto with = [&](const char* key, OrderedJson value) {
    OrderedJson s = good;
    s[key] = std::move(value);
    return s;
  };
  OrderedJson flipped = good;
  {
    gsize size = 0;
    guchar* bytes = g_base64_decode(good["data"].get<std::string>().c_str(), &size);
    // One flipped bit leaves the length and the encoding valid, so the envelope passes the format
    // checks and fails only when it is authenticated.
    bytes[size - 1] ^= 0x01;  // last byte of the tag
    gchar* text = g_base64_encode(bytes, size);
    flipped["data"] = text;
    // GLib allocated both buffers and leaves them to the caller; the JSON value holds its own copy
    // of the text by now.
    g_free(text);
    g_free(bytes);
  }
  // Which text appears depends on how far the envelope gets: no object under "sealed" gives the
  // missing text, a wrong version or algorithm the format text, and a failure while opening the
  // open text.
  const std::string format(kSealFormatText), open(kSealOpenText), missing(kConfigMissingText);
  // The version is compared as a number: 1.0 passes for 1, while 2 and the string "1" are refused.
  // A list around a good envelope is not unpacked and counts as missing.
  struct Case {
    const char* name;
    OrderedJson answer;
    std::string expected;  // the link, or the error's text
    bool apiError;
  } cases[] = {
      {"valid", {{"sealed", good}}, kLink, false},
      {"version 1.0", {{"sealed", with("v", 1.0)}}, kLink, false},
      {"version 2", {{"sealed", with("v", 2)}}, format, false},
      {"version as text", {{"sealed", with("v", "1")}}, format, false},
      {"other algorithm", {{"sealed", with("alg", "RSA-OAEP-SHA256+A256GCM")}}, format, false},
      {"sealed is text", {{"sealed", "abc"}}, missing, true},
      {"sealed is a list", {{"sealed", OrderedJson::array({good})}}, missing, true},
      {"no sealed", {{"config", good}}, missing, true},
      {"for another proxy", {{"sealed", sealedFor("s2", kLink)}}, open, false},
      {"flipped tag", {{"sealed", flipped}}, open, false},
      {"iv not text", {{"sealed", with("iv", 12)}}, open, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    panel.queueApi("POST", "/proxies/config", Answer::json(200, c.answer));
    try {
      EXPECT_EQ(runUntilComplete(repository.fetchSealedConfig("s1")), c.expected);
    } catch (const ApiError& e) {
      EXPECT_TRUE(c.apiError);
      EXPECT_EQ(e.message, c.expected);
      // The panel did answer with 200, so the error carries no HTTP status; it comes from the
      // content.
      EXPECT_FALSE(e.status.has_value());
    } catch (const ProxyTextError& e) {
      EXPECT_FALSE(c.apiError);
      EXPECT_EQ(e.what(), c.expected);
    }
  }
  // An answer that is not an object is a type failure, not a panel text.
  panel.queueApi("POST", "/proxies/config", Answer::json(200, OrderedJson::array()));
  // C++ takes the first handler that matches, so the two specific types stand before
  // std::exception. Reaching the last, empty handler is the passing result.
  try {
    runUntilComplete(repository.fetchSealedConfig("s1"));
    ADD_FAILURE() << "opened";
  } catch (const ApiError&) {
    ADD_FAILURE() << "ApiError";
  } catch (const ProxyTextError&) {
    ADD_FAILURE() << "text";
  } catch (const std::exception&) {
  }
}

// A scripted seal channel: "publicKey" gives the real key, "open" is answered
// as the test says.
class ScriptedSeal {
 public:
  // Only "open" reaches the test's callback, which the handler keeps as its own copy, so it
  // outlives the constructor's argument.
  explicit ScriptedSeal(std::function<void(engine::MethodResult)> open) : channel_(messenger, "talvero/seal") {
    channel_.setMethodCallHandler([open](const engine::MethodCall& call, engine::MethodResult result) {
      if (call.method == "open") open(std::move(result));
    });
  }
  // Has to stay above channel_, whose constructor receives it.
  engine::BinaryMessenger messenger;

 private:
  engine::MethodChannel channel_;
};

TEST(OpenSealedTest, ChannelAnswersOtherThanText) {
  // Version and algorithm are the accepted ones, so the call gets as far as the channel. The other
  // fields are placeholders, since the scripted channel decrypts nothing.
  OrderedJson sealed = {{"v", 1}, {"alg", kSealAlgorithm}, {"key", "a2V5"}, {"iv", "aXY="}, {"data", "ZGF0YQ=="}};
  {
    // An error reply keeps its code and message and arrives as ChannelError, unlike the replies in
    // the loop below.
    ScriptedSeal seal([](engine::MethodResult r) { r.error("E_SEAL", "broken"); });
    try {
      runUntilComplete(openSealed(sealed, "aad", seal.messenger));
      ADD_FAILURE();
    } catch (const ChannelError& e) {
      EXPECT_EQ(e.code, "E_SEAL");
      EXPECT_EQ(e.message, "broken");
    }
  }
  // A null result, an empty string and an unimplemented method all bring no link, and all end in
  // the same open text.
  for (auto answer : std::vector<std::function<void(engine::MethodResult)>>{
           [](engine::MethodResult r) { r.success(); },
           [](engine::MethodResult r) { r.success(engine::Value("")); },
           [](engine::MethodResult r) { r.notImplemented(); }}) {
    ScriptedSeal seal(answer);
    try {
      runUntilComplete(openSealed(sealed, "aad", seal.messenger));
      ADD_FAILURE();
    } catch (const ProxyTextError& e) {
      EXPECT_EQ(e.what(), std::string(kSealOpenText));
    }
  }
}

TEST_F(SealedConfigTest, NoDeviceKeyFailsWithoutARequest) {
  engine::BinaryMessenger silent;  // no seal handler: no public key
  ProxyRepository bare(ProxyRepository::Options{&api, &silent, &registration});
  try {
    runUntilComplete(bare.fetchSealedConfig("s1"));
    ADD_FAILURE();
  } catch (const ApiError& e) {
    EXPECT_EQ(e.message, std::string(kDeviceKeyMissingText));
    EXPECT_FALSE(e.status.has_value());
  }
  // The key is looked up before anything is sent, so the log stays empty. The flag also stays
  // false, which leaves the next attempt free to register.
  EXPECT_TRUE(calls().empty());
  EXPECT_FALSE(registration.registered);
}

TEST_F(SealedConfigTest, ServerList) {
  panel.queueApi("GET", "/proxies",
                 Answer::json(200, OrderedJson::parse(R"([
                   {"id": 7, "label": "A", "host": "h", "port": 443.0, "country": "  DE "},
                   {"id": "x", "country": "   "},
                   {}
                 ])")));
  auto servers = runUntilComplete(repository.fetchProxies());
  // Fatal on purpose: the indexing below needs three elements.
  ASSERT_EQ(servers.size(), 3u);
  // Lenient fields: the number 7 becomes the text "7", 443.0 becomes 443, and "  DE " is trimmed.
  // A blank country counts as none, and an empty object still yields a server with an empty id and
  // port 0.
  EXPECT_EQ(servers[0].id, "7");
  EXPECT_EQ(servers[0].port, 443);
  EXPECT_EQ(servers[0].country, "DE");
  EXPECT_EQ(servers[1].country, std::nullopt);
  EXPECT_EQ(servers[2].id, "");
  EXPECT_EQ(servers[2].port, 0);
  panel.queueApi("GET", "/proxies", Answer::json(200, {{"servers", OrderedJson::array()}}));
  // The list has to be the top level of the answer; wrapped in an object it is refused, even when
  // empty.
  EXPECT_ANY_THROW(runUntilComplete(repository.fetchProxies()));
}

TEST(ProxyServerTest, PortsOutsideTheRangeAndElementsThatAreNotObjectsAreRefused) {
  // A missing or null port reads as 0, but an explicit 0 is refused. Fractions are cut off, so
  // 8443.9 gives 8443. The large values guard against a narrowing before the range check:
  // 4294967739 is 2^32 + 443 and would wrap to a plausible 443 in 32 bits.
  struct Case {
    const char* json;
    std::optional<int> port;  // nullopt: refused
  } cases[] = {
      {R"({"port": 1})", 1},
      {R"({"port": 65535})", 65535},
      {R"({"port": 8443.9})", 8443},
      {R"({})", 0},
      {R"({"port": null})", 0},
      {R"({"port": 0})", std::nullopt},
      {R"({"port": -1})", std::nullopt},
      {R"({"port": 65536})", std::nullopt},
      {R"({"port": 4294967739})", std::nullopt},
      {R"({"port": 1e300})", std::nullopt},
      {R"({"port": -1e300})", std::nullopt},
      {R"({"port": 18446744073709551615})", std::nullopt},
      {R"({"port": "443"})", std::nullopt},
      {R"("server")", std::nullopt},
      {R"([{"port": 443}])", std::nullopt},
      {R"(null)", std::nullopt},
      {R"(443)", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const Json json = Json::parse(c.json);
    if (c.port) {
      EXPECT_EQ(ProxyServer::fromJson(json).port, *c.port);
    } else {
      EXPECT_THROW(ProxyServer::fromJson(json), TypeError);
    }
  }
}

TEST_F(SealedConfigTest, OneBadServerFailsTheList) {
  panel.queueApi("GET", "/proxies",
                 Answer::json(200, OrderedJson::parse(R"([{"id": "a", "port": 443}, "b"])")));
  // The valid first server does not rescue the list: the fetch throws instead of returning a
  // shortened result.
  EXPECT_THROW(runUntilComplete(repository.fetchProxies()), TypeError);
  panel.queueApi("GET", "/proxies",
                 Answer::json(200, OrderedJson::parse(R"([{"id": "a", "port": 443}, {"id": "b", "port": 70000}])")));
  EXPECT_THROW(runUntilComplete(repository.fetchProxies()), TypeError);
}

TEST_F(SealedConfigTest, CacheServesUnforcedCallsAndIgnoresResultsAfterAReset) {
  SealedConfigCache cache;
  EXPECT_EQ(runUntilComplete(cache.getSealedConfig(repository, "s1")), kLink);
  EXPECT_EQ(runUntilComplete(cache.getSealedConfig(repository, "s1")), kLink);
  EXPECT_EQ(panel.requestsTo(std::string(FakePanel::kApiBase) + "/proxies/config").size(), 1u);
  // The last argument forces a fetch past the cached entry, so the request count rises from 1 to
  // 2.
  EXPECT_EQ(runUntilComplete(cache.getSealedConfig(repository, "s1", true)), kLink);
  EXPECT_EQ(panel.requestsTo(std::string(FakePanel::kApiBase) + "/proxies/config").size(), 2u);

  // A full reset while the fetch runs: the caller gets the link, the cache stays empty.
  cache.entries.clear();
  panel.queueApi("POST", "/proxies/config", Answer::json(200, {{"sealed", sealedFor("s2", "late")}}).after(300ms));
  // Neither coroutine lambda captures anything: captures would live in the lambda object, not in
  // the coroutine frame, and could be gone after a suspension. The references travel as parameters
  // instead.
  auto run = [](SealedConfigCache& cache, ProxyRepository& repository) -> Task<std::string> {
    auto reset = [](SealedConfigCache& c) -> Task<void> {
      co_await delay(100ms);
      // The reset falls at 100 ms, between the request and its answer at 300 ms. Raising the
      // generation together with the clear marks the running fetch as outdated, so its late result
      // must not become an entry.
      c.pingGeneration += 1;
      c.entries.clear();
    };
    spawn(reset(cache));
    co_return co_await cache.getSealedConfig(repository, "s2", true);
  };
  // "late" differs from the link that the routes hold for s2, which proves that the delayed answer
  // was the one returned.
  EXPECT_EQ(runUntilComplete(run(cache, repository)), "late");
  EXPECT_TRUE(cache.entries.empty());
}

}  // namespace
}  // namespace talvero
