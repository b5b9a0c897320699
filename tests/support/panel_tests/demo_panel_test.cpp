/*
 * Exercises the demo panel over real HTTPS: a fixture installs the demo routes on a FakePanel,
 * sends JSON requests through an HttpsClient, and checks both the replies and the state read
 * straight from the DemoPanel object. A login yields an access token, which later calls carry as a
 * bearer header. Two tests work outside the fixture: one builds a second DemoPanel from the same
 * state file, the other runs the panel as a child process. The CA file must be on disk before a
 * client is built, because the client loads it in its constructor.
 */
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/panel_tests/https_client.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace talvero::testsupport {
namespace {

using Json = nlohmann::json;

// Names the directory after the running test, as in "DemoPanelTest.SmsCodeLoginAndSignUp", so
// tests do not share files. It needs a running test, since current_test_info() is null outside
// one. Call it once per test and keep the result: a second call empties the directory again.
std::string scratchDir() {
  const char* base = std::getenv("TALVERO_TEST_TMP");
  std::filesystem::path dir = base ? base : std::filesystem::temp_directory_path() / "demo-panel-test";
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir /= std::string(info->test_suite_name()) + "." + info->name();
  // Files from an earlier run would otherwise survive, and a check that a state file exists could
  // pass on the old one.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

class DemoPanelTest : public ::testing::Test {
 protected:
  // The order counts: writeCaPem() has to finish before HttpsClient opens the same path, or the
  // client's constructor throws. The timeout of 5 is in seconds.
  DemoPanelTest() {
    demo_.install(panel_);
    caPath_ = scratchDir() + "/ca.pem";
    panel_.writeCaPem(caPath_);
    client_ = std::make_unique<HttpsClient>(caPath_, 5);
  }

  // Sends a JSON request and returns (status, decoded body).
  std::pair<unsigned, Json> call(const std::string& method, const std::string& apiPath, const Json& body = nullptr,
                                 const std::string& token = {}, const std::string& installId = "inst-1") {
    std::vector<std::pair<std::string, std::string>> headers{{"X-Install-Id", installId}};
    // An empty token leaves the Authorization header out altogether, which is how the tests make a
    // request without a session.
    if (!token.empty()) headers.emplace_back("Authorization", "Bearer " + token);
    // A null body becomes an empty string, and the client then sends neither a body nor a content
    // type.
    Reply reply = client_->send(method, panel_.apiBase() + apiPath, body.is_null() ? "" : body.dump(), headers);
    // Status 0 means that no HTTP answer came at all. The check is an EXPECT because the ASSERT
    // macros return without a value and cannot be used in a function that returns one.
    EXPECT_NE(reply.status, 0u) << method << " " << apiPath << ": " << reply.error;
    // An empty reply body gives a null Json, while a body that is not JSON makes parse() throw and
    // fails the test.
    return {reply.status, reply.body.empty() ? Json() : Json::parse(reply.body)};
  }

  // Returns an empty string when the reply has no accessToken, which is also the case for a 200
  // answer that asks for a device slot. The status check alone therefore does not prove a login,
  // and callers test the token too.
  std::string login(const std::string& phone, const std::string& key) {
    auto [status, body] = call("POST", "/auth/password-login",
                               {{"phone", phone}, {"password", "demo1234"}, {"devicePublicKey", key}});
    EXPECT_EQ(status, 200u) << body;
    return body.value("accessToken", "");
  }

  FakePanel panel_;
  DemoPanel demo_;
  std::string caPath_;
  // Declared last and so destroyed first: the client is gone before the panel it talks to.
  std::unique_ptr<HttpsClient> client_;
};

TEST_F(DemoPanelTest, PasswordLoginThenProfileCompletionThenLogout) {
  auto [badStatus, bad] = call("POST", "/auth/password-login", {{"phone", DemoPanel::kDemoPhone}, {"password", "nope"}});
  EXPECT_EQ(badStatus, 401u);
  EXPECT_EQ(bad["error"], "شماره موبایل یا رمز عبور نادرست است.");

  std::string token = login(DemoPanel::kDemoPhone, "key-A");
  // With an empty token the calls below would go out without a session and fail for a misleading
  // reason, so the test ends here.
  ASSERT_FALSE(token.empty());

  auto [profileStatus, profile] = call("GET", "/profile", nullptr, token);
  EXPECT_EQ(profileStatus, 200u);
  EXPECT_EQ(profile["profileComplete"], false);
  EXPECT_EQ(profile["phone"], DemoPanel::kDemoPhone);
  EXPECT_EQ(profile["stats"]["totalSpent"], 1250000);

  // The four fields sent here turn profileComplete from false to true; the second GET proves that
  // the change was stored and not just echoed in the reply.
  auto [patchStatus, patched] = call("PATCH", "/profile",
                                     {{"firstName", "علی"}, {"lastName", "رضایی"}, {"contactType", "bale"}, {"contactId", "@ali"}},
                                     token);
  EXPECT_EQ(patchStatus, 200u) << patched;
  auto [_, after] = call("GET", "/profile", nullptr, token);
  EXPECT_EQ(after["profileComplete"], true);
  EXPECT_EQ(after["firstName"], "علی");
  EXPECT_EQ(after["contactType"], "bale");

  for (const char* path : {"/me/heartbeat", "/subscriptions/me", "/inbox", "/products"}) {
    EXPECT_EQ(call("GET", path, nullptr, token).first, 200u) << path;
  }
  // The logout is checked from both sides: the demo object no longer knows the token, and a
  // request that still carries it gets 401 with an error text.
  EXPECT_EQ(call("POST", "/auth/logout", nullptr, token).first, 200u);
  EXPECT_FALSE(demo_.isSessionValid(token));
  auto [hbStatus, hb] = call("GET", "/me/heartbeat", nullptr, token);
  EXPECT_EQ(hbStatus, 401u);
  EXPECT_TRUE(hb["error"].is_string());
  // The catalogue needs no session (the start-up reachability check).
  EXPECT_EQ(call("GET", "/products").first, 200u);
}

TEST_F(DemoPanelTest, SmsCodeLoginAndSignUp) {
  // One login attempt by SMS code. A null error marks a row that must succeed, and requestFirst
  // tells whether a code is asked for before it is verified.
  struct Case {
    const char* phone;
    bool requestFirst;
    const char* code;
    unsigned status;
    const char* error;
  };
  // The rows share one panel, so their order matters: the first row expects that no code has been
  // requested yet for the demo phone, which holds only before the second row runs.
  const Case cases[] = {
      {DemoPanel::kDemoPhone, false, "12345", 400, "ابتدا کد تأیید را درخواست کنید."},
      {DemoPanel::kDemoPhone, true, "54321", 400, "کد تأیید نادرست است."},
      {DemoPanel::kDemoPhone, true, "12345", 200, nullptr},
      {"09350001122", true, "12345", 200, nullptr},  // unknown number: sign-up
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.phone) + " " + c.code);
    if (c.requestFirst) {
      auto [status, body] = call("POST", "/auth/request-code", {{"phone", c.phone}});
      EXPECT_EQ(status, 200u);
      EXPECT_EQ(body["ttl"], DemoPanel::kCodeTtlSeconds);
    }
    // The same step serves a known number and a new one; for 09350001122 a correct code creates
    // the account, and the reply names that phone as the user.
    auto [status, body] = call("POST", "/auth/verify-code", {{"phone", c.phone}, {"code", c.code}, {"devicePublicKey", "key-sms"}});
    EXPECT_EQ(status, c.status) << body;
    if (c.error) {
      EXPECT_EQ(body["error"], c.error);
    } else {
      EXPECT_TRUE(demo_.isSessionValid(body.value("accessToken", "")));
      EXPECT_EQ(body["user"]["phone"], c.phone);
    }
  }
  // The international form with +98 is refused as an invalid number, before any code is involved.
  auto [badPhoneStatus, badPhone] = call("POST", "/auth/request-code", {{"phone", "+989121234567"}});
  EXPECT_EQ(badPhoneStatus, 400u);
  EXPECT_EQ(badPhone["error"], "شماره موبایل معتبر نیست.");

  // The sign-up row above must have left an account behind, still without its profile details.
  auto signedUp = demo_.profileOf("09350001122");
  ASSERT_TRUE(signedUp);
  EXPECT_EQ((*signedUp)["profileComplete"], false);
}

// Logging in from a new device on an account with two devices answers 200, but with a device list
// and a pending token in place of a session. The test then trades one listed device for the new
// one.
TEST_F(DemoPanelTest, DeviceLimitFreesTheChosenSlotWithThePendingToken) {
  auto [status, answer] = call("POST", "/auth/password-login",
                               {{"phone", DemoPanel::kFullPhone}, {"password", "demo1234"}, {"devicePublicKey", "key-new"}});
  ASSERT_EQ(status, 200u);
  ASSERT_EQ(answer["needDeviceSlot"], true);
  ASSERT_EQ(answer["devices"].size(), 2u);
  EXPECT_EQ(answer["devices"][0]["id"], "d-2001");
  EXPECT_TRUE(answer["devices"][0]["lastSeen"].is_string());
  const std::string pending = answer["pendingToken"];

  // Neither a made-up token nor an access token frees a slot; an unknown device is refused.
  std::string other = login(DemoPanel::kDemoPhone, "key-other");
  // These three refusals must leave the real pending token usable, since the successful call below
  // sends the same one. A wrong token gives 401, while the right token with an unknown device
  // gives 404.
  EXPECT_EQ(call("POST", "/auth/free-device", {{"deviceId", "d-2001"}}, "pend-made-up").first, 401u);
  EXPECT_EQ(call("POST", "/auth/free-device", {{"deviceId", "d-2001"}}, other).first, 401u);
  EXPECT_EQ(call("POST", "/auth/free-device", {{"deviceId", "d-9999"}}, pending).first, 404u);

  auto [freedStatus, session] =
      call("POST", "/auth/free-device", {{"deviceId", "d-2001"}, {"devicePublicKey", "key-new"}}, pending);
  ASSERT_EQ(freedStatus, 200u) << session;
  EXPECT_TRUE(demo_.isSessionValid(session["accessToken"]));
  // Removing d-2001 moves d-2002 to index 0 and the new device takes index 1, so the account still
  // holds two devices.
  auto devices = demo_.devicesOf(DemoPanel::kFullPhone);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[0].id, "d-2002");
  EXPECT_EQ(devices[1].publicKey, "key-new");

  // The pending token is spent, and the bound device now logs in directly.
  EXPECT_EQ(call("POST", "/auth/free-device", {{"deviceId", "d-2002"}}, pending).first, 401u);
  // login() returns an empty string if the panel asks for a slot again, so a token here shows that
  // key-new is recognised as a bound device.
  EXPECT_FALSE(login(DemoPanel::kFullPhone, "key-new").empty());
}

TEST_F(DemoPanelTest, ScriptedAnswerOverridesTheDemoRouteOnce) {
  std::string token = login(DemoPanel::kDemoPhone, "key-A");
  // A queued answer is used up by the first matching request, so the same call gives 500 once and
  // then 200 from the demo route.
  panel_.queueApi("GET", "/me/heartbeat", Answer::json(500, {{"error", "boom"}}));
  EXPECT_EQ(call("GET", "/me/heartbeat", nullptr, token).first, 500u);
  EXPECT_EQ(call("GET", "/me/heartbeat", nullptr, token).first, 200u);
}

TEST_F(DemoPanelTest, AnnouncementsReadStateMovesPerAccount) {
  EXPECT_EQ(call("GET", "/announcements").first, 401u);
  EXPECT_EQ(call("POST", "/announcements/read").first, 401u);
  std::string token = login(DemoPanel::kDemoPhone, "key-A");

  auto [status, feed] = call("GET", "/announcements", nullptr, token);
  ASSERT_EQ(status, 200u) << feed;
  EXPECT_EQ(feed["unread"], 3);
  ASSERT_EQ(feed["items"].size(), 5u);
  std::vector<std::string> unreadIds;
  for (const auto& item : feed["items"]) {
    // A string id is taken as it is, since dump() would put quotes around it. A numeric id is
    // dumped to its digits, so an unexpected unread one would show up in the comparison below
    // instead of throwing.
    if (item["unread"] == true) unreadIds.push_back(item["id"].is_string() ? item["id"].get<std::string>() : item["id"].dump());
  }
  EXPECT_EQ(unreadIds, (std::vector<std::string>{"a-101", "a-100", "a-98"}));
  // The odd rows: a numeric id, a kind the program does not know, no date, no kind.
  EXPECT_TRUE(feed["items"][2]["id"].is_number());
  EXPECT_EQ(feed["items"][3]["kind"], "promo");
  EXPECT_FALSE(feed["items"][3].contains("publishedAt"));
  EXPECT_FALSE(feed["items"][4].contains("kind"));

  auto [readStatus, read] = call("POST", "/announcements/read", nullptr, token);
  ASSERT_EQ(readStatus, 200u);
  // "marked" counts the items that changed, not the items in the feed: 3 of the 5 here, and 0 when
  // the call is repeated below.
  EXPECT_EQ(read["marked"], 3);
  auto [_, after] = call("GET", "/announcements", nullptr, token);
  EXPECT_EQ(after["unread"], 0);
  for (const auto& item : after["items"]) EXPECT_EQ(item["unread"], false);
  EXPECT_EQ(call("POST", "/announcements/read", nullptr, token).second["marked"], 0);

  // Another account keeps its own state.
  EXPECT_EQ(demo_.unreadAnnouncementsOf(DemoPanel::kDemoPhone), 0);
  // Read from the demo object without a login; all five items are still unread for this account
  // although the other one has just read its own.
  EXPECT_EQ(demo_.unreadAnnouncementsOf(DemoPanel::kFullPhone), 5);
}

TEST_F(DemoPanelTest, SupportContactsAndTheLatestVersion) {
  auto [status, support] = call("GET", "/support");
  ASSERT_EQ(status, 200u);
  ASSERT_TRUE(support["contacts"].is_array());
  ASSERT_TRUE(support["social"].is_array());
  // Each flag stands for one shape of contact: a url that is present but empty, neither url nor
  // href, and href alone. The shapes exclude one another, so the list needs at least three
  // contacts to set all the flags.
  bool emptyUrl = false, addressless = false, hrefOnly = false;
  for (const auto& contact : support["contacts"]) {
    emptyUrl |= contact.contains("url") && contact["url"] == "";
    addressless |= !contact.contains("url") && !contact.contains("href");
    hrefOnly |= contact.contains("href") && !contact.contains("url");
  }
  EXPECT_TRUE(emptyUrl && addressless && hrefOnly);

  auto [versionStatus, version] = call("GET", "/version?platform=linux");
  EXPECT_EQ(versionStatus, 200u);
  EXPECT_EQ(version["latest"], "1.3.0");
  // The platform parameter is required: the same path without it gives 400.
  EXPECT_EQ(call("GET", "/version").first, 400u);
}

// Changes state through a first panel, lets it go, and then reads the same state file with a
// second DemoPanel. The token, the profile and the read marks must all carry over.
TEST(DemoPanelState, SurvivesARestartWithTheSameStateFile) {
  const std::string dir = scratchDir();
  DemoPanel::Options options;
  options.statePath = dir + "/state/panel-state.json";
  std::string token;
  {
    // The inner scope destroys the client, the demo and the panel before the second DemoPanel
    // opens the state file.
    FakePanel panel;
    DemoPanel demo(options);
    demo.install(panel);
    panel.writeCaPem(dir + "/ca.pem");
    HttpsClient client(dir + "/ca.pem", 5);
    Reply login = client.send("POST", panel.apiBase() + "/auth/password-login",
                              R"({"phone":"09121234567","password":"demo1234","devicePublicKey":"key-A"})");
    ASSERT_EQ(login.status, 200u) << login.error;
    token = Json::parse(login.body)["accessToken"];
    Reply patch = client.send("PATCH", panel.apiBase() + "/profile",
                              R"({"firstName":"علی","lastName":"رضایی","contactType":"telegram","contactId":"@ali"})",
                              {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(patch.status, 200u) << patch.body;
    Reply read = client.send("POST", panel.apiBase() + "/announcements/read", {}, {{"Authorization", "Bearer " + token}});
    ASSERT_EQ(read.status, 200u) << read.body;
  }
  // This one is not installed on any panel, so what it reports can only come from the state file.
  DemoPanel restarted(options);
  EXPECT_TRUE(restarted.isSessionValid(token));
  auto profile = restarted.profileOf(DemoPanel::kDemoPhone);
  ASSERT_TRUE(profile);
  EXPECT_EQ((*profile)["profileComplete"], true);
  EXPECT_EQ((*profile)["lastName"], "رضایی");
  EXPECT_EQ(restarted.devicesOf(DemoPanel::kDemoPhone).size(), 2u);
  EXPECT_EQ(restarted.unreadAnnouncementsOf(DemoPanel::kDemoPhone), 0);
}

// The stand-alone program: writes its CA, says ready, serves, and ends on SIGTERM.
TEST(FakePanelProgram, ServesTheDemoPanelUntilTerminated) {
  // ctest passes the program's path; run by hand, it sits beside this test.
  const char* fromEnv = std::getenv("FAKE_PANEL_BIN");
  // /proc/self/exe links to the running test binary, so its parent directory is the build output
  // directory, whatever the working directory is.
  const std::string binaryPath =
      fromEnv ? fromEnv : (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "fake-panel").string();
  const char* binary = binaryPath.c_str();
  const std::string dir = scratchDir();
  const std::string caPath = dir + "/out/ca.pem";
  GError* err = nullptr;
  // With port 0 the system picks a free port, so parallel runs do not collide; the real address is
  // read from the program's output. The closing nullptr ends the argument list.
  GSubprocess* process = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &err, binary, "--port", "0", "--ca-out",
                                          caPath.c_str(), "--state-dir", (dir + "/state").c_str(), nullptr);
  ASSERT_NE(process, nullptr) << err->message;
  GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));

  std::string apiBase;
  bool ready = false;
  // Reads block until a line arrives. A null line means the output has ended, so a program that
  // quits early leaves ready false and fails the check below instead of hanging the test.
  while (!ready) {
    gchar* line = g_data_input_stream_read_line_utf8(out, nullptr, nullptr, nullptr);
    if (!line) break;
    std::string text(line);
    g_free(line);
    std::smatch m;
    if (std::regex_search(text, m, std::regex("serving (https://\\S+)"))) apiBase = m[1];
    ready = text == "fake-panel ready";
  }
  ASSERT_TRUE(ready);
  ASSERT_FALSE(apiBase.empty());

  // The program must have written its CA file by the time it says ready, or this constructor
  // throws.
  HttpsClient client(caPath, 5);
  Reply login = client.send("POST", apiBase + "/auth/password-login",
                            R"({"phone":"09121234567","password":"demo1234","devicePublicKey":"k"})");
  EXPECT_EQ(login.status, 200u) << login.error;

  g_subprocess_send_signal(process, SIGTERM);
  ASSERT_TRUE(g_subprocess_wait(process, nullptr, nullptr));
  // True only after a normal exit. A program killed by the signal itself would fail here, so it
  // has to handle SIGTERM and finish with status 0.
  EXPECT_TRUE(g_subprocess_get_if_exited(process));
  EXPECT_EQ(g_subprocess_get_exit_status(process), 0);
  EXPECT_TRUE(std::filesystem::exists(dir + "/state/panel-state.json"));
  g_object_unref(out);
  g_object_unref(process);
}

}  // namespace
}  // namespace talvero::testsupport
