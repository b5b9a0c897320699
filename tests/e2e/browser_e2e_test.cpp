// The in-app browser in the real program (demo flavour), as a user meets it:
// a service opened from the subscriptions page loads with the session's
// cookies, a file downloaded from its page lands in the user's download
// folder with the open action, a second service through the new tab's
// picker, a service host that drops the connection shows the load-error
// view until its retry, the subscriptions page's entry selects the open tab,
// Escape goes back inside the tab and then shows the panel; links and a
// redirect back to the panel act without the panel being asked for them;
// screenshots of the tabs, the picker and the error view in light and dark.
// After the program ends, its data, configuration, cache and temporary
// folders hold no copy of the access token.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitServicePageRequest;
using talvero::e2e::cookie;
using talvero::e2e::geometryOf;
using talvero::e2e::Node;
using talvero::e2e::readFile;
using talvero::e2e::sentToHost;
using talvero::e2e::servicePageRequests;
using talvero::e2e::spinUntil;
using talvero::e2e::UiDriver;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

constexpr const char* kAssistant = "دستیار هوشمند پلاس";
constexpr const char* kStudio = "استودیو تصویرسازی";
// The assistant card's "ورود", named by the service it opens.
const std::string kOpenAssistant = std::string("ورود به ") + kAssistant;
constexpr const char* kDownloadFolder = "Downloads-e2e";

// Every regular file under dir whose bytes contain `needle`.
void filesHolding(const std::string& dir, const std::string& needle, std::vector<std::string>& found) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return;
  while (const char* name = g_dir_read_name(d)) {
    const std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) continue;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
      filesHolding(path, needle, found);
    } else if (readFile(path).find(needle) != std::string::npos) {
      found.push_back(path);
    }
  }
  g_dir_close(d);
}

class BrowserE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    // The desktop's download folder named by the user-dirs file.
    usePrivateFolders();
    talvero::e2e::writeFile(root_ + "/config/user-dirs.dirs",
                            std::string("XDG_DOWNLOAD_DIR=\"$HOME/") + kDownloadFolder + "\"\n");
    // The desktop's default application for PDF files: writes what it was
    // asked to open.
    opened_ = installOpenerStandIn({"application/pdf"});
  }

  std::string opened() const { return opened_; }
  std::string opened_;

  // Password login of the full demo account, freeing its first device; the
  // update offer dismissed.
  void logIn(DemoPanel& demo) {
    ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo.options().password));
    ASSERT_NO_FATAL_FAILURE(dismissUpdateOffer());
  }

  // A click on the blank start of the page's first line puts the focus in
  // the web view.
  // A click in the page: done when the page reports the press (the web
  // view has the keyboard focus by then). A page shown again from the panel
  // may not report it while its view already has the focus: then the keys
  // go after a bound.
  void focusPage(const FakePanel& panel) {
    const talvero::e2e::Geometry g = geometryOf(window_);
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(window_) + " >/dev/null 2>&1").c_str()), 0);
    const std::size_t before = panel.requestsTo("/pressed").size();
    const std::string click =
        "xdotool mousemove " + std::to_string(g.x + 120) + " " + std::to_string(g.y + 200) + " click 1";
    ASSERT_EQ(std::system(click.c_str()), 0);
    spinUntil([&] { return panel.requestsTo("/pressed").size() > before; }, 2000);
  }
};

TEST_F(BrowserE2eTest, ServicesOpenLoggedInInTabsDownloadAFileAndShowTheLoadError) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 800));
  const std::optional<std::string> token = talvero::e2e::storedToken();
  ASSERT_TRUE(token && !token->empty());

  // The subscriptions page: two services with a workspace, each with "ورود".
  ASSERT_TRUE(waitFor("label", kAssistant, 0, 20000));
  ASSERT_TRUE(waitFor("label", kStudio));
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));

  // The service page loads logged in: its first request carries the token
  // and the workspace's choice cookie.
  auto first = awaitServicePageRequest(panel, "assistant.talvero.localhost");
  ASSERT_TRUE(first) << "the service page was never asked for";
  const std::string cookies = first->header("Cookie").value_or("");
  EXPECT_EQ(cookie(cookies, "zr_user"), token) << cookies;
  EXPECT_EQ(cookie(cookies, "zr_ws_assistant"), "s-2001") << cookies;
  ASSERT_TRUE(waitFor("page tab", kAssistant));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000)) << "the page never finished";
  shot("e2e-browser-one-tab-light");

  // A file from the page, through the access key of its link (the page's
  // content is not on the accessibility bus): saved in the desktop's
  // download folder, fetched with the session's cookies; the snack's open
  // action hands it to the default application.
  ASSERT_NO_FATAL_FAILURE(focusPage(panel));
  UiDriver::key("alt+p");
  const std::string saved = root_ + "/home/" + kDownloadFolder + "/Talvero/report.pdf";
  ASSERT_TRUE(spinUntil([&] { return readFile(saved) == "%PDF-1.4\n% demo report\n"; }, 30000))
      << "nothing saved at " << saved;
  // The snack stays 6 seconds: its action first.
  Node open = waitFor("push button", "باز کردن", 0, 5000);
  EXPECT_TRUE(ui_->find("label", "ذخیره شد: \u2066" + saved + "\u2069"));
  shot("e2e-browser-download-light");
  bool sentWithCookies = false;
  for (const auto& r : panel.requestsTo("/files/report.pdf")) {
    const std::string sent = r.header("Cookie").value_or("");
    sentWithCookies |= cookie(sent, "zr_user") == token && cookie(sent, "zr_ws_assistant") == "s-2001";
  }
  EXPECT_TRUE(sentWithCookies) << "the file was not fetched with the session's cookies";
  ASSERT_TRUE(ui_->click(open));
  EXPECT_TRUE(spinUntil([&] { return readFile(opened()).find(saved) != std::string::npos; }, 15000))
      << "the open action launched nothing: " << readFile(opened());

  // A new tab shows the picker with both services (the card of the open one
  // is marked open, see the screenshot).
  ASSERT_NO_FATAL_FAILURE(press("push button", "باز کردنِ تب جدید"));
  ASSERT_TRUE(waitFor("label", "کدام سرویس را باز کنم؟"));
  ASSERT_TRUE(waitFor("push button", kStudio));
  shot("e2e-browser-picker-light");

  // The second service's host drops the connection: the load-error view,
  // in light and dark; its retry loads the page logged in.
  panel.queue("GET", "/workspace", Answer::dropConnection());
  ASSERT_NO_FATAL_FAILURE(press("push button", kStudio));
  ASSERT_TRUE(waitFor("label", "صفحه باز نشد", 0, 30000));
  EXPECT_TRUE(ui_->showsText("اتصال برقرار نشد. اینترنت را بررسی کنید و دوباره تلاش کنید."));
  EXPECT_FALSE(ui_->find("label", "کدام سرویس را باز کنم؟")) << "the empty tab stayed";
  shot("e2e-browser-load-error-light");
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  ASSERT_TRUE(waitFor("label", "صفحه باز نشد"));
  shot("e2e-browser-load-error-dark");
  const std::size_t studioBefore = servicePageRequests(panel, "image-studio.talvero.localhost").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "تلاش مجدد"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "صفحه باز نشد"); }, 30000));
  std::vector<RecordedRequest> studio;
  ASSERT_TRUE(spinUntil(
      [&] { return (studio = servicePageRequests(panel, "image-studio.talvero.localhost")).size() > studioBefore; },
      30000))
      << "the retry asked for nothing";
  for (const auto& r : studio) {
    const std::string sent = r.header("Cookie").value_or("");
    EXPECT_EQ(cookie(sent, "zr_user"), token) << sent;
    EXPECT_EQ(cookie(sent, "zr_ws_image_studio"), "s-2002") << sent;
  }
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000));
  shot("e2e-browser-tabs-dark");

  // The picker in dark; Ctrl+W closes its empty tab again.
  ASSERT_NO_FATAL_FAILURE(press("push button", "باز کردنِ تب جدید"));
  ASSERT_TRUE(waitFor("label", "کدام سرویس را باز کنم؟"));
  shot("e2e-browser-picker-dark");
  UiDriver::key("ctrl+w");
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "کدام سرویس را باز کنم؟"); }, 10000));
  ASSERT_NO_FATAL_FAILURE(setDark(false));
  shot("e2e-browser-tabs-light");

  // Back to the panel; the subscriptions page's entry brings the browser
  // back with the open tab selected (the top bar shows its days) and loads
  // nothing again.
  EXPECT_TRUE(ui_->find("label", "۲۷ روز مانده")) << "the studio's tab is not the current one";
  const std::size_t assistantLoads = servicePageRequests(panel, "assistant.talvero.localhost").size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "پنل"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("page tab", kStudio); }, 10000)) << "the browser stayed in front";
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(waitFor("page tab", kStudio));
  EXPECT_TRUE(waitFor("label", "۱۲ روز مانده")) << "the assistant's tab was not selected";
  EXPECT_FALSE(spinUntil(
      [&] { return servicePageRequests(panel, "assistant.talvero.localhost").size() > assistantLoads; }, 1000))
      << "the open tab loaded again";
  shot("e2e-browser-reopened-from-panel");

  // Escape goes back inside the tab first (a link to another of the
  // service's hosts, followed in the tab), then shows the panel.
  // Each showing of a demo service page asks its host for /shown.
  auto shownOn = [&](const std::string& host) {
    std::size_t n = 0;
    for (const auto& r : panel.requestsTo("/shown")) n += sentToHost(r, host);
    return n;
  };
  ASSERT_NO_FATAL_FAILURE(focusPage(panel));
  UiDriver::key("alt+s");
  ASSERT_TRUE(awaitServicePageRequest(panel, "files.assistant.talvero.localhost")) << "the link was not followed";
  ASSERT_TRUE(spinUntil([&] { return shownOn("files.assistant.talvero.localhost") > 0; }, 30000))
      << "the linked page never showed";
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000));
  const std::size_t assistantShown = shownOn("assistant.talvero.localhost");
  UiDriver::key("Escape");
  EXPECT_TRUE(spinUntil([&] { return shownOn("assistant.talvero.localhost") > assistantShown; }, 20000))
      << "the first Escape did not go back in the tab";
  EXPECT_TRUE(ui_->find("page tab", kStudio)) << "the first Escape left the browser";
  UiDriver::key("Escape");
  EXPECT_TRUE(spinUntil([&] { return !ui_->find("page tab", kStudio); }, 10000))
      << "the second Escape did not show the panel";

  // The program ends: no copy of the token in its folders.
  ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));
  std::vector<std::string> holding;
  for (const char* dir : {"home", "config", "cache", "tmp", "home-data"}) filesHolding(root_ + "/" + dir, *token, holding);
  EXPECT_TRUE(holding.empty()) << "the token is on disk in " << holding.front();
}

// Links from a service page back to the panel are decided before they are
// sent: the panel is never asked for "/panel" or "/panel/backup". "/panel"
// shows the panel with the tab kept, a redirect to "/panel" closes the tab
// silently, "/panel/backup" opens the chat backup.
TEST_F(BrowserE2eTest, PanelLinksAndARedirectToThePanelAreNeverRequested) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 800));
  auto panelAsked = [&] { return panel.requestsTo("/panel").size() + panel.requestsTo("/panel/backup").size(); };
  auto browserShown = [&] { return static_cast<bool>(ui_->find("page tab", kAssistant)); };
  ASSERT_TRUE(waitFor("label", kAssistant, 0, 20000));
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(awaitServicePageRequest(panel, "assistant.talvero.localhost"));
  ASSERT_TRUE(waitFor("page tab", kAssistant));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000)) << "the page never finished";

  // "/panel": the panel comes to the front; the tab stays open behind it
  // (the subscriptions page's entry selects it without loading it again).
  const std::size_t loads = servicePageRequests(panel, "assistant.talvero.localhost").size();
  ASSERT_NO_FATAL_FAILURE(focusPage(panel));
  UiDriver::key("alt+j");
  EXPECT_TRUE(spinUntil([&] { return !browserShown(); }, 15000)) << "the panel was not shown";
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(waitFor("page tab", kAssistant));
  EXPECT_EQ(servicePageRequests(panel, "assistant.talvero.localhost").size(), loads) << "the tab was closed";

  // A redirect to "/panel": the tab closes without a message (opening the
  // service again loads its page anew).
  ASSERT_NO_FATAL_FAILURE(focusPage(panel));
  UiDriver::key("alt+r");
  ASSERT_TRUE(talvero::e2e::awaitRequestWhere(
      panel, [](const RecordedRequest& r) { return r.path == "/to-panel"; }, 20000))
      << "the redirecting page was not asked for";
  EXPECT_TRUE(spinUntil([&] { return !browserShown(); }, 15000)) << "the tab stayed";
  EXPECT_FALSE(ui_->find("label", "نشست این سرویس تمام شد. دوباره باز کنید."));
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(waitFor("page tab", kAssistant));
  EXPECT_TRUE(spinUntil(
      [&] { return servicePageRequests(panel, "assistant.talvero.localhost").size() > loads; }, 30000))
      << "the tab was not closed";
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("panel", "در حال بارگذاری"); }, 30000));

  // "/panel/backup": the panel's chat backup.
  ASSERT_NO_FATAL_FAILURE(focusPage(panel));
  UiDriver::key("alt+k");
  EXPECT_TRUE(spinUntil([&] { return !browserShown(); }, 15000)) << "the panel was not shown";
  // This account has no backup subscription: the section's offer.
  EXPECT_TRUE(spinUntil([&] { return static_cast<bool>(ui_->find("label", "قابلیت پشتیبان چت")); }, 15000))
      << "the chat backup did not open";
  shot("e2e-browser-panel-backup-from-a-link");

  EXPECT_EQ(panelAsked(), 0u) << "the tab asked the panel for its own pages";
  ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));
}

// A service tab's heartbeat keeps its period after a tick that the panel
// dropped (the period shortened for the test, which only a demo build
// allows): the dropped tick and the next one both reach the panel, and the
// tab stays open.
TEST_F(BrowserE2eTest, TheHeartbeatGoesOnAfterADroppedTick) {
  constexpr int kPeriodMs = 4000;
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  environment_.push_back({"TALVERO_DEMO_HEARTBEAT_MS", std::to_string(kPeriodMs)});
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));
  ASSERT_TRUE(waitFor("label", kAssistant, 0, 20000));
  ASSERT_NO_FATAL_FAILURE(press("push button", kOpenAssistant));
  ASSERT_TRUE(awaitServicePageRequest(panel, "assistant.talvero.localhost")) << "the service page was never asked for";
  const std::string path = std::string(FakePanel::kApiBase) + "/me/heartbeat";
  panel.queue("GET", path, Answer::dropConnection());

  // When each of the tab's heartbeat requests was seen here; done once one
  // came more than half a period after the first (the dropped tick's own
  // repeat by the HTTP client comes at once).
  std::vector<gint64> seen;
  auto twoTicks = [&] {
    std::size_t n = 0;
    for (const auto& r : panel.requestsTo(path)) {
      auto id = r.query.find("subscriptionId");
      n += id != r.query.end() && id->second == "s-2001";
    }
    while (seen.size() < n) seen.push_back(g_get_monotonic_time());
    return seen.size() >= 2 && seen.back() - seen.front() > kPeriodMs * 1000 / 2;
  };
  ASSERT_TRUE(spinUntil(twoTicks, 6 * kPeriodMs)) << seen.size() << " heartbeat requests of the tab";
  EXPECT_TRUE(ui_->find("page tab", kAssistant)) << "the tab closed";
  ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));
}

}  // namespace
