// Proxy mode, my subscriptions and the chat-backup reader in the real program
// (demo flavour) against the demo panel, with the stand-in core as
// lib/TalveroCore. The stand-in keeps a record of each of its runs (its
// environment, configuration and every request it routed), so the test sees
// what went through which core: the latency rounds' temporary cores, the
// connection's core, and nothing left running. Screenshots of the proxy
// page, the subscriptions page and the chat-backup reader, light and dark.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::childrenRunning;
using talvero::e2e::awaitRequestWhere;
using talvero::e2e::cookie;
using talvero::e2e::Node;
using talvero::e2e::readFile;
using talvero::e2e::Rect;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;
using Json = nlohmann::json;

constexpr const char* kProxySection = "اتصال با پروکسی";
constexpr const char* kProxyOnTip = "اتصال با پروکسی: روشن";
constexpr const char* kMeasure = "پینگ دوباره";
constexpr const char* kMeasuring = "در حال پینگ…";
constexpr const char* kOffLine = "خاموش — اتصالِ مستقیم";
constexpr const char* kOnPill = "روشن";
constexpr const char* kProductsSubtitle =
    "سرویس موردنظرتان را انتخاب کنید. از هر سرویس می‌توانید چند اشتراک مستقل داشته باشید.";
const std::map<std::string, std::string> kServerLabels = {
    {"px-de", "فرانکفورت"}, {"px-nl", "آمستردام"}, {"px-fi", "هلسینکی"}, {"px-tr", "استانبول"}};

// One run of the stand-in core as it recorded itself.
struct CoreRun {
  pid_t pid = 0;
  Json record;
  // The routes to host (any port) with this outbound tag.
  std::vector<Json> routesTo(const std::string& host, const std::string& outbound = "proxy") const {
    std::vector<Json> out;
    for (const auto& r : record.value("routes", Json::array())) {
      if (r.value("host", "") == host && r.value("outbound", "") == outbound) out.push_back(r);
    }
    return out;
  }
  // "address:port" of the outbound tagged "proxy".
  std::string server() const {
    for (const auto& o : record["config"].value("outbounds", Json::array())) {
      if (o.value("tag", "") != "proxy") continue;
      const Json& vnext = o["settings"]["vnext"][0];
      return vnext.value("address", "") + ":" + std::to_string(vnext.value("port", 0));
    }
    return {};
  }
};

class ProxyE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ProgramFixture::SetUp());
    // The cores run in the program's working directory: the stand-in's
    // control file there makes each run write its record.
    workDir_ = root_ + "/work";
    records_ = root_ + "/cores";
    g_mkdir_with_parents(workDir_.c_str(), 0755);
    g_mkdir_with_parents(records_.c_str(), 0755);
    talvero::e2e::writeFile(workDir_ + "/talvero-standin.json",
                            Json{{"record", records_ + "/core-{pid}.json"}}.dump());
    char core[PATH_MAX];
    ASSERT_NE(realpath((dir_ + "/lib/TalveroCore").c_str(), core), nullptr);
    core_ = core;
  }

  // Password login of the demo account, then its profile completion.
  void logIn(DemoPanel& demo) {
    ASSERT_NO_FATAL_FAILURE(logInWithPassword(DemoPanel::kDemoPhone, demo.options().password));
    ASSERT_TRUE(waitFor("label", "تکمیل پروفایل", 0, 20000));
    fill(ui_->find("text", "", 0), "Sara");
    fill(ui_->find("text", "", 1), "Karimi");
    fill(ui_->find("text", "", 2), "sara_k");
    ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));
    ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
    // The update offer of the demo panel's newer version, once.
    ASSERT_NO_FATAL_FAILURE(dismissUpdateOffer());
    ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 900));
  }

  // Every run of the core so far, by pid.
  std::map<pid_t, CoreRun> coreRuns() const {
    std::map<pid_t, CoreRun> out;
    GDir* dir = g_dir_open(records_.c_str(), 0, nullptr);
    if (!dir) return out;
    while (const char* name = g_dir_read_name(dir)) {
      const std::string file = name;
      if (file.rfind("core-", 0) != 0 || file.size() < 5 || file.substr(file.size() - 5) != ".json") continue;
      Json record = Json::parse(readFile(records_ + "/" + file), nullptr, false);
      if (!record.is_object()) continue;
      CoreRun run;
      run.pid = record.value("pid", 0);
      run.record = std::move(record);
      out[run.pid] = std::move(run);
    }
    g_dir_close(dir);
    return out;
  }

  // A round has ended once its pings reached the panel, every core it
  // started is gone (`kept` cores run on) and the page shows no round running.
  bool roundEnded(const FakePanel& panel, std::size_t pings, std::size_t runs, std::size_t kept = 0) {
    return requestsOf(panel, "GET", "/ping").size() >= pings && coreRuns().size() >= runs &&
           coresRunning().size() == kept &&
           ui_->find("push button", kMeasure) && !ui_->find("push button", kMeasuring);
  }

  // The wide rail's proxy item: the lowest push button of that name (the
  // title bar's, named so while off, lies above the rail).
  Node railProxyItem() const {
    Node item;
    for (int i = 0; i < 4; ++i) {
      Node n = ui_->find("push button", kProxySection, i);
      if (!n) break;
      if (!item || n.rect.y > item.rect.y) item = n;
    }
    return item;
  }

  // Whether a "روشن" label lies inside that item (the page may show the
  // same word elsewhere).
  bool railProxyPillShown(const Node& item) const {
    for (int i = 0; i < 8; ++i) {
      Node label = ui_->find("label", kOnPill, i);
      if (!label) break;
      const Rect& r = label.rect;
      const Rect& box = item.rect;
      if (r.width > 0 && r.x >= box.x && r.y >= box.y && r.x + r.width <= box.x + box.width &&
          r.y + r.height <= box.y + box.height) {
        return true;
      }
    }
    return false;
  }

  std::vector<pid_t> coresRunning() const { return childrenRunning(pid_, core_); }

  std::string panelAddress(const FakePanel& panel) const { return "127.0.0.1:" + std::to_string(panel.port()); }

  std::string records_, core_;
};

TEST_F(ProxyE2eTest, ProbesThroughTemporaryCoresThenConnectsRoutesThePanelThroughTheCoreAndDisconnects) {
  // A slow /ping keeps each round on screen for a while.
  DemoPanel::Options options;
  options.pingDelay = std::chrono::milliseconds(400);
  DemoPanel demo(options);
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));

  // The title bar's proxy button (above the rail's item of the same name)
  // opens the proxy section: the servers, then the round through temporary
  // cores.
  Node titleBarButton = waitFor("push button", kProxySection, 0);
  Node other = ui_->find("push button", kProxySection, 1);
  ASSERT_TRUE(titleBarButton && other);
  if (other.rect.y < titleBarButton.rect.y) titleBarButton = other;
  ASSERT_TRUE(ui_->click(titleBarButton));
  ASSERT_TRUE(waitFor("label", "سرورها"));
  // The round shows while it runs (caught first: it is short); a slow
  // machine (the sanitizer run) may see it end first: the panel's log below
  // is what proves the round.
  if (ui_->waitFor("push button", kMeasuring, 0, 5000)) shot("e2e-proxy-measuring-light", false);
  for (const auto& [id, label] : kServerLabels) EXPECT_TRUE(waitFor("push button", label)) << id;
  // The direct route and three servers, four requests each; a core per server.
  ASSERT_TRUE(spinUntil([&] { return roundEnded(panel, 16, 4); }, 60000))
      << "the round did not end, or left a core running";
  ASSERT_TRUE(waitFor("push button", "اتصالِ مستقیم")) << "no direct row after a round through cores";
  EXPECT_TRUE(ui_->find("label", kOffLine));

  // Each server was measured through a core of its own, started with the
  // core's command line, an empty environment and a loopback inbound; each
  // routed the panel's host to its server. The silent server's core found
  // nothing there.
  auto runs = coreRuns();
  std::map<std::string, std::vector<CoreRun>> byServer;
  for (const auto& [pid, run] : runs) byServer[run.server()].push_back(run);
  const std::string panelHost = FakePanel::kHost;
  ASSERT_EQ(runs.size(), 4u) << "one temporary core per server";
  ASSERT_EQ(byServer[panelAddress(panel)].size(), 3u);
  ASSERT_EQ(byServer["127.0.0.1:9"].size(), 1u);
  for (const auto& [pid, run] : runs) {
    const Json& r = run.record;
    EXPECT_TRUE(r.value("argsOk", false)) << r["args"].dump();
    EXPECT_EQ(r["env"], Json::array()) << "the core gets no environment";
    EXPECT_EQ(r["config"]["inbounds"][0].value("listen", ""), "127.0.0.1");
    const bool answers = run.server() == panelAddress(panel);
    auto routes = run.routesTo(panelHost);
    ASSERT_FALSE(routes.empty()) << "core " << pid << " routed no request of the panel: " << r["routes"].dump();
    for (const auto& route : routes) {
      EXPECT_EQ(route.value("kind", ""), "CONNECT");
      EXPECT_EQ(route.value("port", 0), panel.port());
      EXPECT_EQ(route.value("ok", !answers), answers) << route.dump();
    }
  }
  auto configs = requestsOf(panel, "POST", "/proxies/config");
  std::set<std::string> asked;
  for (const auto& c : configs) asked.insert(c.json().value("proxyId", ""));
  EXPECT_EQ(asked, (std::set<std::string>{"px-de", "px-nl", "px-fi", "px-tr"}));
  ASSERT_FALSE(requestsOf(panel, "POST", "/me/device-key").empty());

  // Sorted by time: the silent server last.
  std::string best;
  int bestY = INT_MAX, silentY = 0;
  for (const auto& [id, label] : kServerLabels) {
    Node row = ui_->find("push button", label);
    ASSERT_TRUE(row) << label;
    if (id == "px-tr") {
      silentY = row.rect.y;
    } else if (row.rect.y < bestY) {
      bestY = row.rect.y, best = id;
    }
  }
  EXPECT_GT(silentY, bestY) << "the server without an answer is not last";
  shot("e2e-proxy-measured-light");

  // The switch connects to the fastest server through a core of its own.
  const std::size_t configsBefore = configs.size();
  ASSERT_NO_FATAL_FAILURE(press("toggle button", ""));
  ASSERT_TRUE(waitFor("label", "وصل از راهِ " + kServerLabels.at(best), 0, 20000));
  ASSERT_TRUE(waitFor("push button", kProxyOnTip)) << "the title bar does not show the proxy on";
  // The wide rail's proxy item carries the "on" pill.
  Node railItem;
  EXPECT_TRUE(spinUntil([&] { return (railItem = railProxyItem()) && railProxyPillShown(railItem); }, 10000))
      << "no pill in the rail's proxy item";
  configs = requestsOf(panel, "POST", "/proxies/config");
  ASSERT_EQ(configs.size(), configsBefore + 1);
  EXPECT_EQ(configs.back().json().value("proxyId", ""), best);
  std::vector<pid_t> running;
  ASSERT_TRUE(spinUntil([&] { return (running = coresRunning()).size() == 1; }, 5000)) << running.size() << " cores";
  const pid_t connection = running.front();
  ASSERT_EQ(coreRuns().count(connection), 1u);
  EXPECT_EQ(coreRuns()[connection].server(), panelAddress(panel));
  Json settings = Json::parse(readFile(settingsPath()), nullptr, false);
  EXPECT_EQ(settings.value("proxy_on", ""), "1");
  EXPECT_EQ(settings.value("proxy_id", ""), best);

  // The panel's requests now go through that core: a section's first load.
  EXPECT_TRUE(requestsOf(panel, "GET", "/chat-backup/status").empty());
  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبان چت"));
  ASSERT_TRUE(awaitRequest(panel, "GET", "/chat-backup/status", 15000));
  ASSERT_TRUE(waitFor("push button", "برنامهٔ سفر به شیراز"));
  EXPECT_TRUE(spinUntil([&] { return !coreRuns()[connection].routesTo(panelHost).empty(); }, 5000))
      << coreRuns()[connection].record["routes"].dump();
  for (const auto& route : coreRuns()[connection].routesTo(panelHost)) {
    EXPECT_TRUE(route.value("ok", false)) << route.dump();
    EXPECT_EQ(route.value("upstream", ""), panelAddress(panel));
  }

  // A round while connected measures the connected server through the
  // connection's own core: temporary cores for the other three only.
  ASSERT_NO_FATAL_FAILURE(press("push button", kProxySection));
  ASSERT_TRUE(waitFor("label", "وصل از راهِ " + kServerLabels.at(best)));
  const std::size_t connectionRoutes = coreRuns()[connection].routesTo(panelHost).size();
  std::size_t pingsBefore = requestsOf(panel, "GET", "/ping").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", kMeasure));
  ASSERT_TRUE(spinUntil([&] { return roundEnded(panel, pingsBefore + 16, 8, 1); }, 60000))
      << "the round did not end, or left a temporary core running";
  EXPECT_EQ(coreRuns().size(), 8u) << "the connected server got a temporary core";
  EXPECT_EQ(coresRunning(), std::vector<pid_t>{connection});
  EXPECT_GT(coreRuns()[connection].routesTo(panelHost).size(), connectionRoutes);
  EXPECT_TRUE(ui_->find("label", "وصل از راهِ " + kServerLabels.at(best)));
  shot("e2e-proxy-connected-light");
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  shot("e2e-proxy-connected-dark");

  // Off through the direct route's row: the core is killed, the title bar's
  // switch is off, the choice is kept for the next time, and the panel is
  // reached directly again.
  ASSERT_NO_FATAL_FAILURE(press("push button", "اتصالِ مستقیم"));
  ASSERT_TRUE(waitFor("label", kOffLine, 0, 20000));
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("push button", kProxyOnTip); }, 10000))
      << "the title bar still shows the proxy on";
  EXPECT_TRUE(spinUntil([&] { return (railItem = railProxyItem()) && !railProxyPillShown(railItem); }, 10000))
      << "the rail's proxy item still carries the pill";
  EXPECT_TRUE(railItem) << "no rail item for the proxy";
  EXPECT_TRUE(spinUntil([&] { return coresRunning().empty(); }, 10000)) << "the core outlived the switch-off";
  settings = Json::parse(readFile(settingsPath()), nullptr, false);
  EXPECT_EQ(settings.value("proxy_on", ""), "0");
  EXPECT_EQ(settings.value("proxy_id", ""), best);
  EXPECT_TRUE(requestsOf(panel, "GET", "/support").empty());
  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبانی"));
  EXPECT_TRUE(awaitRequest(panel, "GET", "/support", 15000)) << "the panel is not reached after the switch-off";

  // Off, every server gets a temporary core again.
  ASSERT_NO_FATAL_FAILURE(press("push button", kProxySection));
  pingsBefore = requestsOf(panel, "GET", "/ping").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", kMeasure));
  ASSERT_TRUE(spinUntil([&] { return roundEnded(panel, pingsBefore + 16, 12); }, 60000))
      << "the round did not end, or left a core running";
  EXPECT_EQ(coreRuns().size(), 12u);
  shot("e2e-proxy-measured-dark");
}

TEST_F(ProxyE2eTest, MySubscriptionsOpensTheServiceAndTheChatBackupListsAndReadsConversations) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));

  // "اشتراک من": the active subscription, the preorder on its way, not the
  // expired one; the gift banner, the buy tile and the speed note.
  ASSERT_TRUE(waitFor("label", "دستیار پلاس من"));
  EXPECT_TRUE(ui_->find("label", "فعال"));
  EXPECT_TRUE(ui_->find("label", "۲۳ روز مانده"));
  EXPECT_TRUE(ui_->find("label", "استودیو تصویرسازی"));
  EXPECT_TRUE(ui_->find("label", "در انتظار تحویل"));
  EXPECT_TRUE(ui_->find("push button", "در انتظار تایید و تحویل"));
  EXPECT_FALSE(ui_->find("label", "دستیار برنامه‌نویسی")) << "an expired subscription is listed";
  EXPECT_TRUE(ui_->find("push button", "یک هدیه دارید"));
  EXPECT_TRUE(ui_->find("label", "خرید اشتراک جدید"));
  EXPECT_TRUE(ui_->find("label", "اگر سرعت پایین بود، اینترنت خود را تغییر دهید (وای‌فای / دیتای موبایل یا اپراتور دیگر)"));
  shot("e2e-subscriptions-light");
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  shot("e2e-subscriptions-dark");

  // "ورود" opens the service in the browser layer, which loads it from the
  // service's host with that subscription's choice.
  ASSERT_NO_FATAL_FAILURE(press("push button", "ورود به دستیار پلاس من"));
  ASSERT_TRUE(waitFor("push button", "بستنِ تب دستیار پلاس من")) << "the browser layer did not show";
  EXPECT_TRUE(ui_->find("page tab", "دستیار پلاس من")) << "no tab for the subscription";
  auto service = awaitRequestWhere(panel, [](const RecordedRequest& r) { return r.path == "/workspace"; }, 20000);
  ASSERT_TRUE(service) << "the service host got no request";
  EXPECT_EQ(service->header("Host").value_or(""), "assistant.talvero.localhost:" + std::to_string(panel.port()));
  EXPECT_EQ(cookie(service->header("Cookie").value_or(""), "zr_ws_assistant"), "s-1001")
      << service->header("Cookie").value_or("");
  ASSERT_NO_FATAL_FAILURE(press("push button", "پنل"));
  ASSERT_TRUE(waitFor("push button", "پشتیبان چت"));

  // "پشتیبان چت": the only active subscription's conversations at once.
  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبان چت"));
  ASSERT_TRUE(waitFor("push button", "برنامهٔ سفر به شیراز"));
  EXPECT_TRUE(ui_->find("push button", "HTML escaping"));
  EXPECT_TRUE(ui_->find("push button", "خلاصهٔ کتاب"));
  EXPECT_FALSE(ui_->find("push button", "تغییر اشتراک")) << "one subscription: nothing to change";
  auto list = awaitRequest(panel, "GET", "/chat-backup/me");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->query["subscriptionId"], "s-1001");
  shot("e2e-chat-backup-list-dark");

  // A conversation reads as it was sent, markup included as text; the
  // user's bubbles on the left, everything else as ChatGPT's on the right.
  ASSERT_NO_FATAL_FAILURE(press("push button", "HTML escaping"));
  Node asked = waitFor("label", "Why does <b>bold</b> show as tags & not bold?");
  ASSERT_TRUE(asked);
  Node answered = waitFor("label", "Because the text is shown as it is: <b>bold</b> & <i>italic</i> stay text.");
  Node system = waitFor("label", "پیامی بدون نقش کاربر.");
  ASSERT_TRUE(answered && system);
  EXPECT_EQ(labelsShowing("شما"), 1);
  EXPECT_EQ(labelsShowing("ChatGPT"), 2);
  EXPECT_LT(asked.rect.x, answered.rect.x);
  EXPECT_LT(asked.rect.x + asked.rect.width, answered.rect.x + answered.rect.width);
  EXPECT_EQ(answered.rect.x + answered.rect.width, system.rect.x + system.rect.width) << "the assistant's bubbles not on one edge";
  auto read = requestsOf(panel, "GET", "/chat-backup/3c7d9e1f-2a4b-4c6d-9e8f-1a2b3c4d5e6f");
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].query["subscriptionId"], "s-1001");

  // Back to the list and into another conversation; light and dark.
  ASSERT_NO_FATAL_FAILURE(press("push button", "بازگشت"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "برنامهٔ سفر به شیراز"));
  ASSERT_TRUE(waitFor("label", "برای سه روز سفر به شیراز برنامه بده."));
  EXPECT_FALSE(ui_->find("label", "Why does <b>bold</b> show as tags & not bold?"));
  shot("e2e-chat-backup-reader-dark");
  ASSERT_NO_FATAL_FAILURE(setDark(false));
  shot("e2e-chat-backup-reader-light");
  ASSERT_NO_FATAL_FAILURE(press("push button", "بازگشت"));
  ASSERT_TRUE(waitFor("push button", "خلاصهٔ کتاب"));
  shot("e2e-chat-backup-list-light");
  EXPECT_EQ(requestsOf(panel, "GET", "/chat-backup/status").size(), 1u) << "the entitlement is checked once";
}

// Without the chat backup its page offers the products: beside the rail the
// button selects the products section; on a phone, where the page was pushed
// from the menu, it only closes that page.
TEST_F(ProxyE2eTest, ChatBackupWithoutTheFeatureLeadsToTheProducts) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  panel.onApi("GET", "/chat-backup/status", Answer::json(200, {{"entitled", false}}));
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));

  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبان چت"));
  ASSERT_TRUE(waitFor("label", "قابلیت پشتیبان چت", 0, 20000));
  EXPECT_FALSE(ui_->find("label", kProductsSubtitle));
  ASSERT_NO_FATAL_FAILURE(press("push button", "رفتن به محصولات"));
  EXPECT_TRUE(waitFor("label", kProductsSubtitle, 0, 20000)) << "the products section is not showing";
  EXPECT_FALSE(ui_->find("label", "قابلیت پشتیبان چت"));
  shot("e2e-chat-backup-to-products-desktop");

  ASSERT_NO_FATAL_FAILURE(resizeTo(480, 900));
  ASSERT_NO_FATAL_FAILURE(press("push button", "اشتراک من"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", kProductsSubtitle); }, 10000));
  ASSERT_NO_FATAL_FAILURE(press("push button", "منو"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبان چت"));
  ASSERT_TRUE(waitFor("push button", "بازگشت"));
  ASSERT_TRUE(waitFor("label", "قابلیت پشتیبان چت", 0, 20000));
  ASSERT_NO_FATAL_FAILURE(press("push button", "رفتن به محصولات"));
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("push button", "بازگشت"); }, 10000)) << "the pushed page stays";
  EXPECT_FALSE(ui_->find("label", "قابلیت پشتیبان چت"));
  EXPECT_TRUE(ui_->find("push button", "منو"));
  EXPECT_FALSE(ui_->find("label", kProductsSubtitle)) << "the pop alone changes the section";
  shot("e2e-chat-backup-to-products-phone");
  EXPECT_EQ(requestsOf(panel, "GET", "/chat-backup/status").size(), 2u);
}

}  // namespace
