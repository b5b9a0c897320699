/*
 * Tests the fake panel through a real HTTPS client: which certificates and host names a handshake
 * accepts, how scripted answers are chosen, and how delays, dropped connections, restarts and the
 * request log behave. A typical test registers answers with onApi() or queueApi(), sends requests
 * below apiBase(), and compares the reply with what the panel recorded. Where one request must be
 * in flight while something else happens, a second thread sends it with its own client, and
 * waitFor() watches the log until it has arrived. Results from such a thread are read only after
 * join().
 */
#include "tests/support/panel/fake_panel.h"
#include "tests/support/panel_tests/https_client.h"
#include "tests/support/main_loop.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

namespace talvero::testsupport {
namespace {

using namespace std::chrono_literals;

// A scratch file path private to the running test.
std::string scratch(const std::string& name) {
  // Nothing is deleted here, so one test may call this several times and get files side by side in
  // the same directory.
  const char* base = std::getenv("TALVERO_TEST_TMP");
  std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path() / "fake-panel-test";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir /= std::string(info->test_suite_name()) + "." + info->name();
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

// ---- TLS trust

enum class Trust { PanelCa, OtherCa, SystemRoots };

// One handshake: the roots the client trusts, the host name it asks for, and whether the
// connection may succeed. The name becomes part of the test's name, where gtest allows only
// letters, digits and underscores.
struct TlsCase {
  const char* name;
  Trust trust;
  const char* host;
  bool accepted;
};

class FakePanelTls : public ::testing::TestWithParam<TlsCase> {};

TEST_P(FakePanelTls, HandshakeTrustsOnlyTheTestCaAndItsNames) {
  const TlsCase& c = GetParam();
  FakePanel panel;
  panel.onApi("GET", "/ping", Answer::json(200, {{"ok", true}}));

  // Stays empty for SystemRoots, which makes the client keep the system's own roots.
  std::string caPath;
  if (c.trust == Trust::PanelCa) {
    caPath = scratch("ca.pem");
    panel.writeCaPem(caPath);
  } else if (c.trust == Trust::OtherCa) {
    caPath = scratch("other-ca.pem");
    TestCa::create().writeCaPem(caPath);
  }
  HttpsClient client(caPath);
  // Built by hand because apiBase() has a fixed host name, while the host is what varies here.
  Reply reply = client.get("https://" + std::string(c.host) + ":" + std::to_string(panel.port()) + "/api/app/ping");

  if (c.accepted) {
    EXPECT_EQ(reply.status, 200u) << reply.error;
    EXPECT_EQ(reply.body, R"({"ok":true})");
  } else {
    // A refused handshake shows up three ways: no status, an error from the TLS domain and not
    // from the network, and an empty request log, because no HTTP request was sent.
    EXPECT_EQ(reply.status, 0u);
    EXPECT_EQ(reply.errorDomain, G_TLS_ERROR) << reply.error;
    EXPECT_EQ(panel.requestCount(), 0u);
  }
}

// A wildcard in a certificate covers exactly one label. files.talvero.localhost is one label below
// talvero.localhost and passes; a.panel.talvero.localhost is two below and must fail, although the
// CA is trusted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FakePanelTls,
    ::testing::Values(TlsCase{"PanelHost", Trust::PanelCa, "panel.talvero.localhost", true},
                      TlsCase{"WildcardHost", Trust::PanelCa, "files.talvero.localhost", true},
                      TlsCase{"LoopbackAddress", Trust::PanelCa, "127.0.0.1", true},
                      TlsCase{"TwoLabelsBelowWildcard", Trust::PanelCa, "a.panel.talvero.localhost", false},
                      TlsCase{"UnrelatedCa", Trust::OtherCa, "panel.talvero.localhost", false},
                      TlsCase{"SystemRootsOnly", Trust::SystemRoots, "panel.talvero.localhost", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FakePanel, TwoPanelsAtOnceGetTheirOwnPortsAndCas) {
  FakePanel first;
  FakePanel second;
  EXPECT_NE(first.port(), second.port());
  EXPECT_NE(first.ca().caPem, second.ca().caPem);
  EXPECT_EQ(first.apiBase(), "https://panel.talvero.localhost:" + std::to_string(first.port()) + "/api/app");
}

// ---- Scripted answers

class FakePanelScript : public ::testing::Test {
 protected:
  // The CA file is written before the client is built, since the client loads it at once. The
  // timeout is 3 seconds, so answers delayed for longer need a client of their own.
  FakePanelScript() {
    caPath_ = scratch("ca.pem");
    panel_.writeCaPem(caPath_);
    client_ = std::make_unique<HttpsClient>(caPath_, 3);
  }
  std::string url(const std::string& apiPath) const { return panel_.apiBase() + apiPath; }

  FakePanel panel_;
  std::string caPath_;
  std::unique_ptr<HttpsClient> client_;
};

// Queued answers go before routes, and each is used once. The two queued for /profile serve the
// first two GETs, and from the third on the route answers. PATCH on the same path finds neither
// and gets the default 404.
TEST_F(FakePanelScript, RoutesQueuesAndDefaultAnswer) {
  panel_.onApi("GET", "/profile", Answer::json(200, {{"b", 1}, {"a", 2}}));
  panel_.onApi("*", "/any", Answer::raw(503, "<html>down</html>", "text/html"));
  panel_.queueApi("GET", "/profile", Answer::json(500, {{"error", "first"}}));
  panel_.queueApi("*", "/profile", Answer::json(401, {{"error", "second"}}));

  struct Step {
    const char* method;
    const char* path;
    unsigned status;
    const char* body;
  };
  const Step steps[] = {
      {"GET", "/profile", 500, R"({"error":"first"})"},   // queued, exact method first
      {"GET", "/profile", 401, R"({"error":"second"})"},  // queued for any method
      {"GET", "/profile", 200, R"({"b":1,"a":2})"},       // then the route, keys in order
      {"GET", "/profile", 200, R"({"b":1,"a":2})"},       // the route stays
      {"PATCH", "/profile", 404, R"({"error":"not found"})"},
      {"DELETE", "/any", 503, "<html>down</html>"},
      {"GET", "/missing", 404, R"({"error":"not found"})"},
  };
  for (const Step& step : steps) {
    Reply reply = client_->send(step.method, url(step.path));
    EXPECT_EQ(reply.status, step.status) << step.method << " " << step.path << " " << reply.error;
    EXPECT_EQ(reply.body, step.body) << step.method << " " << step.path;
  }
  // Requests that ended in the default 404 are logged as well, so all seven steps count.
  EXPECT_EQ(panel_.requestCount(), std::size(steps));
}

// The client does not follow redirects, so the 302 itself is visible and the target host is not
// contacted.
TEST_F(FakePanelScript, RedirectCarriesItsLocation) {
  panel_.onApi("GET", "/old", Answer::redirect(302, "https://other.talvero.localhost/new"));
  Reply reply = client_->get(url("/old"));
  EXPECT_EQ(reply.status, 302u);
  EXPECT_EQ(reply.location, "https://other.talvero.localhost/new");
}

TEST_F(FakePanelScript, DelayHoldsOneAnswerWithoutBlockingOthers) {
  panel_.onApi("GET", "/slow", Answer::json(200, {{"slow", true}}).after(800ms));
  panel_.onApi("GET", "/fast", Answer::json(200, {{"fast", true}}));

  Reply slow;
  // A blocking call needs its own thread, and it gets its own client so that the two requests do
  // not share a session.
  std::thread slowCaller([&] {
    HttpsClient own(caPath_, 5);
    slow = own.get(url("/slow"));
  });
  // The slow request is at the panel before the fast one leaves.
  ASSERT_TRUE(testsupport::waitFor([&] { return panel_.requestsTo("/api/app/slow").size() == 1; }, 10s));
  Reply fast = client_->get(url("/fast"));
  slowCaller.join();

  EXPECT_EQ(fast.status, 200u) << fast.error;
  // If the delay held up the whole server, the fast request would wait for most of the 800 ms and
  // miss this limit.
  EXPECT_LT(fast.elapsed, 600ms);
  EXPECT_EQ(slow.status, 200u) << slow.error;
  EXPECT_EQ(slow.body, R"({"slow":true})");
  EXPECT_GE(slow.elapsed, 800ms);
}

TEST_F(FakePanelScript, DroppedConnectionGivesNoAnswer) {
  panel_.onApi("GET", "/drop", Answer::dropConnection());
  panel_.onApi("GET", "/late-drop", Answer::dropConnection().after(300ms));
  for (const char* path : {"/drop", "/late-drop"}) {
    Reply reply = client_->get(url(path));
    EXPECT_EQ(reply.status, 0u) << path;
    EXPECT_FALSE(reply.error.empty()) << path;
    // The handshake succeeded and the connection was lost afterwards, so the error must not come
    // from TLS.
    EXPECT_NE(reply.errorDomain, G_TLS_ERROR) << path << ": " << reply.error;
  }
  // A request that gets no answer is still logged, and once only: the client did not send it
  // again.
  EXPECT_EQ(panel_.requestsTo("/api/app/late-drop").size(), 1u);
  // The server keeps serving after dropping.
  panel_.onApi("GET", "/after", Answer::json(200, {{"ok", true}}));
  EXPECT_EQ(client_->get(url("/after")).status, 200u);
}

TEST(FakePanel, ClientGivingUpOnADelayedAnswerHarmsNothing) {
  auto panel = std::make_unique<FakePanel>();
  std::string caPath = scratch("ca.pem");
  panel->writeCaPem(caPath);
  panel->onApi("GET", "/late", Answer::json(200, {}).after(1500ms));
  panel->onApi("GET", "/never", Answer::json(200, {}).after(60s));
  panel->onApi("GET", "/now", Answer::json(200, {{"ok", true}}));
  // The timeout of 1 second is shorter than both delays, 1.5 s and 60 s, so the client gives up
  // first each time.
  HttpsClient client(caPath, 1);

  // The answer comes due after its client has gone; the server goes on.
  EXPECT_EQ(client.get(panel->apiBase() + "/late").status, 0u);
  // The late answer falls due about half a second after its client has left. Waiting for the
  // counter makes sure that moment has passed before the next request is sent.
  ASSERT_TRUE(testsupport::waitFor([&] { return panel->delayedAnswersDue() == 1u; }, 10s));
  EXPECT_EQ(client.get(panel->apiBase() + "/now").status, 200u);

  // Stopping with an answer still pending does not wait for it.
  EXPECT_EQ(client.get(panel->apiBase() + "/never").status, 0u);

  auto start = std::chrono::steady_clock::now();
  // Destroying the panel stops it. If it waited for the pending 60-second answer, the limit of 2
  // seconds would be missed by far.
  panel.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST_F(FakePanelScript, StopsAndStartsAgainOnTheSamePort) {
  panel_.onApi("GET", "/ping", Answer::json(200, {{"ok", true}}));
  panel_.onApi("GET", "/never", Answer::json(200, {}).after(60s));
  const uint16_t port = panel_.port();
  // A kept-alive connection to the running panel.
  ASSERT_EQ(client_->get(url("/ping")).status, 200u);

  // A request waits for its answer when the panel goes: it ends at once,
  // without one.
  Reply waiting;
  std::thread caller([&] {
    // The client's own timeout is 30 seconds and the answer is due after 60, so an end within 20
    // seconds can only come from stop().
    HttpsClient own(caPath_, 30);
    waiting = own.get(url("/never"));
  });
  ASSERT_TRUE(testsupport::waitFor([&] { return panel_.requestsTo("/api/app/never").size() == 1; }, 10s));
  panel_.stop();
  caller.join();
  EXPECT_FALSE(panel_.running());
  EXPECT_EQ(waiting.status, 0u);
  EXPECT_LT(waiting.elapsed, 20s);

  // Nothing listens while it is away; the old connection is closed too.
  for (int i = 0; i < 2; ++i) {
    Reply refused = client_->get(url("/ping"));
    EXPECT_EQ(refused.status, 0u);
    // The exact error matters: a refused connection shows that the port is closed, where a timeout
    // would also give status 0.
    EXPECT_TRUE(refused.errorDomain == G_IO_ERROR && refused.errorCode == G_IO_ERROR_CONNECTION_REFUSED)
        << refused.error;
  }
  // One /ping and one /never; the two refused attempts did not reach the panel.
  EXPECT_EQ(panel_.requestCount(), 2u);

  // Back on its port with its routes and its log.
  panel_.start();
  EXPECT_TRUE(panel_.running());
  EXPECT_EQ(panel_.port(), port);
  Reply back = client_->get(url("/ping"));
  EXPECT_EQ(back.status, 200u) << back.error;
  EXPECT_EQ(back.body, R"({"ok":true})");
  // The ping from before the stop and the one after the restart: the log is kept across both.
  EXPECT_EQ(panel_.requestsTo("/api/app/ping").size(), 2u);

  // Stopping twice, or starting a running panel, changes nothing.
  panel_.start();
  panel_.stop();
  panel_.stop();
  EXPECT_FALSE(panel_.running());
}

// ---- Request log

TEST_F(FakePanelScript, LogKeepsRequestAsSent) {
  panel_.onApi("POST", "/items/a%2Fb", Answer::json(200, {}));
  // The double blank after the first comma would vanish if the body were parsed and written out
  // again, so it shows that the raw bytes are kept.
  const std::string body = "{\"phone\":\"0912\",  \"code\":\"12345\",\"a\":[1, 2]}";
  Reply reply = client_->send("POST", url("/items/a%2Fb?q=a%20b&name=%D8%B3%D9%84%D8%A7%D9%85&empty="), body,
                              {{"Authorization", "Bearer tok-1"}, {"X-Install-Id", "inst-42"}});
  ASSERT_EQ(reply.status, 200u) << reply.error;

  auto log = panel_.requests();
  ASSERT_EQ(log.size(), 1u);
  const RecordedRequest& r = log[0];
  EXPECT_EQ(r.method, "POST");
  // The path stays encoded in one field and decoded in another. Only the encoded form tells the
  // slash inside "a%2Fb" from one that separates two segments.
  EXPECT_EQ(r.path, "/api/app/items/a%2Fb");
  EXPECT_EQ(r.decodedPath, "/api/app/items/a/b");
  EXPECT_EQ(r.rawQuery, "q=a%20b&name=%D8%B3%D9%84%D8%A7%D9%85&empty=");
  EXPECT_EQ(r.query, (std::map<std::string, std::string>{{"q", "a b"}, {"name", "سلام"}, {"empty", ""}}));
  EXPECT_EQ(r.body, body);  // byte for byte, blanks and key order included
  // The keys keep the order they were sent in; a sorted object would begin with "a".
  EXPECT_EQ(r.json().begin().key(), "phone");
  // Header names match whatever their case: it was sent as X-Install-Id.
  EXPECT_EQ(r.header("x-install-id"), "inst-42");
  EXPECT_EQ(r.header("Host"), "panel.talvero.localhost:" + std::to_string(panel_.port()));
  EXPECT_EQ(r.bearerToken(), "tok-1");
  EXPECT_EQ(r.header("X-Missing"), std::nullopt);

  panel_.clearRequests();
  EXPECT_EQ(panel_.requestCount(), 0u);
}

TEST_F(FakePanelScript, HandlerSeesTheRequestAndAThrowingHandlerGives500) {
  panel_.onApi("GET", "/echo", FakePanel::Handler([](const RecordedRequest& r) {
                 return Answer::json(200, {{"token", r.bearerToken().value_or("")}, {"q", r.query.at("id")}});
               }));
  // The return type is spelled out because a lambda that only throws would be taken to return
  // void.
  panel_.onApi("GET", "/broken", FakePanel::Handler([](const RecordedRequest&) -> Answer {
                 throw std::runtime_error("broken handler");
               }));
  EXPECT_EQ(client_->get(url("/echo?id=7"), {{"Authorization", "Bearer t"}}).body, R"({"token":"t","q":"7"})");
  EXPECT_EQ(client_->get(url("/broken")).status, 500u);
  // The exception was turned into a 500 for that one request, and the server goes on answering.
  EXPECT_EQ(client_->get(url("/echo?id=8")).status, 200u);
}

}  // namespace
}  // namespace talvero::testsupport
