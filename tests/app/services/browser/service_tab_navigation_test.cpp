// A service tab's navigation rules with a real web view against the fake
// panel: what the main frame may not show is decided before its request
// leaves, so the panel's log shows none of it.
#include "app/services/browser/service_tab_view.h"

#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/app/services/browser/panel_session.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/service_subscription.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::RecordedRequest;

using RecordingLauncher = testsupport::RecordingUrlLauncher;
using testsupport::htmlPage;

class ServiceTabNavigationTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initUi();
    if (!engine::plugins().webViewEnvironment()) engine::registerWebViewPlugin(engine::plugins());
    engine::plugins().setUrlLauncher(launcher());
  }
  static std::shared_ptr<RecordingLauncher> launcher() {
    static auto l = std::make_shared<RecordingLauncher>();
    return l;
  }

  ServiceTabNavigationTest() : session("tok-5b0e2d91c7"), panel(session.panel) {
    engine::plugins().webViewEnvironment()->trustAuthority(panel.ca().caPem);
    const std::string links =
        "<a id=panel href='" + panelAddress("/panel") + "'>panel</a>"
        "<a id=backup href='" + panelAddress("/panel/backup") + "'>backup</a>"
        "<a id=login href='" + panelAddress("/login?next=1") + "'>login</a>"
        "<a id=redirect href='/svc/to-panel'>redirect</a>"
        "<a id=outside href='" + outside("/svc/outside") + "'>outside</a>"
        "<a id=framed href='" + outside("/svc/framed") + "'>framed</a>"
        "<form id=post method=post action='" + outside("/svc/posted") + "'><input name=q value=1></form>"
        "<iframe src='" + outside("/svc/framed") + "'></iframe>";
    panel.on("GET", "/svc/nav", Answer::raw(200, htmlPage("nav", links), "text/html"));
    panel.on("GET", "/svc/to-panel", Answer::redirect(302, panelAddress("/panel")));
    // An outside site that refuses: still the system browser's.
    panel.on("GET", "/svc/outside", Answer::raw(401, htmlPage("outside"), "text/html"));
    panel.on("GET", "/svc/framed", Answer::raw(200, htmlPage("framed"), "text/html"));
    panel.on("POST", "/svc/posted", Answer::raw(200, htmlPage("posted"), "text/html"));
    panel.onApi("GET", "/me/heartbeat", Answer::json(200, {{"subscription", {{"isActive", true}}}}));
    panel.onApi("GET", "/subscriptions/me", Answer::json(200, nlohmann::ordered_json::array()));
    launcher()->launched.clear();
    hub.onPanelSection = [this](PanelSection section) { sections.push_back(section); };
  }
  ~ServiceTabNavigationTest() override {
    hub.clearRequest();
    testsupport::runQueued();
  }

  std::string panelAddress(const std::string& path) const {
    return "https://panel.talvero.localhost:" + std::to_string(panel.port()) + path;
  }
  // The bare domain's "www." host: another site to the tab, inside the
  // cookies' domain.
  std::string outside(const std::string& path) const {
    return "https://www.talvero.localhost:" + std::to_string(panel.port()) + path;
  }

  // The tab of the navigation page, shown once its document is loaded.
  ServiceTabView* open() {
    Subscription s = testsupport::ServiceSubscription{
        .id = "s-nav", .service = "nav", .port = panel.port(), .daysRemaining = 9}.record();
    hub.openService(s, *s.workspace);
    ServiceTabViewParams params{
        .tab = model.makeTab(s, *s.workspace),
        .session = {.api = &session.api,
                    .readToken = [this] { return session.settings.readAccessToken(); },
                    .environment = [] { return engine::plugins().webViewEnvironment(); },
                    .urlLauncher = launcher().get()},
        .onClose = [this](std::optional<std::string> message) { closed = message.value_or(""); },
        .isActive = [this] { return hub.servicesShown(); },
        .hub = &hub};
    view = Gtk::manage(new ServiceTabView(std::move(params)));
    shown.show(*view);
    const bool loaded = testsupport::waitFor(
        [&] { return title() == "nav" && !view->session().loading(); }, 20s);
    return loaded ? view : nullptr;
  }
  WebKitWebView* web() const { return view && view->webView() ? WEBKIT_WEB_VIEW(view->webView()->widget()) : nullptr; }
  std::string title() const {
    const char* t = web() ? webkit_web_view_get_title(web()) : nullptr;
    return t ? t : "";
  }
  void run(const std::string& script) {
    webkit_web_view_evaluate_javascript(web(), script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  void click(const std::string& id) { run("document.getElementById('" + id + "').click();"); }
  // Requests of a path that a document (the main frame) asked for.
  std::vector<RecordedRequest> documentRequests(const std::string& path) const {
    std::vector<RecordedRequest> found;
    for (const auto& r : panel.requestsTo(path)) {
      if (r.header("Sec-Fetch-Dest").value_or("document") == "document") found.push_back(r);
    }
    return found;
  }
  bool launched(const std::string& address) {
    return testsupport::waitFor(
        [&] { return std::find(launcher()->launched.begin(), launcher()->launched.end(), address) !=
                     launcher()->launched.end(); },
        20s);
  }

  testsupport::PanelSession session;
  testsupport::FakePanel& panel;
  OpenServiceHub hub;
  TabModel model;
  uitest::PageWindow shown{900, 600};
  // A script run after whatever the page was asked before has run: what the
  // page asked of the tab before has reached it by then. The title comes back.
  void pageRoundTrip() {
    const std::string marker = "round-trip-" + std::to_string(++roundTrips_);
    run("document.title='" + marker + "';");
    ASSERT_TRUE(testsupport::waitFor([&] { return title() == marker; }, 20s)) << marker;
    run("document.title='nav';");
    ASSERT_TRUE(testsupport::waitFor([&] { return title() == "nav"; }, 20s));
  }
  ServiceTabView* view = nullptr;
  int roundTrips_ = 0;
  std::optional<std::string> closed;
  std::vector<PanelSection> sections;
};

// "/panel" shows the panel and "/panel/backup" its chat-backup section; the
// panel never sees the request and the page stays.
TEST_F(ServiceTabNavigationTest, PanelLinksShowThePanelWithoutRequestingIt) {
  ASSERT_NE(open(), nullptr);
  struct Case {
    const char* link;
    const char* path;
    std::vector<PanelSection> sections;
  };
  for (const Case& c : {Case{"panel", "/panel", {}}, Case{"backup", "/panel/backup", {PanelSection::backup}}}) {
    SCOPED_TRACE(c.link);
    sections.clear();
    hub.showServices();
    ASSERT_TRUE(hub.servicesShown());
    click(c.link);
    EXPECT_TRUE(testsupport::waitFor([&] { return !hub.servicesShown(); }, 20s)) << "the panel was not shown";
    EXPECT_EQ(sections, c.sections);
    pageRoundTrip();
    EXPECT_TRUE(panel.requestsTo(c.path).empty()) << "the tab asked the panel for " << c.path;
    EXPECT_EQ(title(), "nav");
    EXPECT_FALSE(view->session().loadError());
    EXPECT_FALSE(closed.has_value());
  }
}

// A main-frame redirect to the panel closes the tab without a message.
TEST_F(ServiceTabNavigationTest, ARedirectToThePanelClosesTheTabSilently) {
  ASSERT_NE(open(), nullptr);
  click("redirect");
  ASSERT_TRUE(testsupport::waitFor([&] { return closed.has_value(); }, 20s)) << "the tab stayed";
  EXPECT_EQ(*closed, "");
  EXPECT_FALSE(panel.requestsTo("/svc/to-panel").empty());
  EXPECT_TRUE(panel.requestsTo("/panel").empty());
  EXPECT_TRUE(hub.servicesShown()) << "a redirect does not show the panel";
  EXPECT_TRUE(sections.empty());
}

// Another site loads in a frame; the same address in the main frame, a link
// to an outside site that would answer 401 and a form posted to one go to the
// system browser and are never requested by the tab (so never get its
// cookies); the panel's login page ends the session unrequested.
TEST_F(ServiceTabNavigationTest, AddressesTheTabDoesNotKeepAreNeverRequested) {
  ASSERT_NE(open(), nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return !panel.requestsTo("/svc/framed").empty(); }, 20s))
      << "the frame of another site did not load";
  EXPECT_EQ(panel.requestsTo("/svc/framed").front().header("Sec-Fetch-Dest").value_or(""), "iframe");

  click("framed");
  EXPECT_TRUE(launched(outside("/svc/framed")));
  click("outside");
  EXPECT_TRUE(launched(outside("/svc/outside")));
  run("document.getElementById('post').submit();");
  EXPECT_TRUE(launched(outside("/svc/posted")));
  pageRoundTrip();
  EXPECT_TRUE(documentRequests("/svc/framed").empty());
  EXPECT_TRUE(panel.requestsTo("/svc/outside").empty());
  EXPECT_TRUE(panel.requestsTo("/svc/posted").empty());
  EXPECT_FALSE(closed.has_value()) << "an outside site's 401 ended the session";
  EXPECT_EQ(title(), "nav");
  EXPECT_FALSE(view->session().loadError());

  click("login");
  ASSERT_TRUE(testsupport::waitFor([&] { return closed.has_value(); }, 20s));
  EXPECT_EQ(*closed, service_texts::kSessionEnded);
  EXPECT_TRUE(panel.requestsTo("/login").empty());
}

}  // namespace
}  // namespace talvero
