// The in-app browser with real web views against the fake panel, which
// serves the service pages on <service>.talvero.localhost.
#include "app/services/browser/services_host.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>

#include "tests/app/services/browser/panel_session.h"
#include "app/core/format/persian_format.h"
#include "app/core/session/auth_controller.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/proxy_world.h"
#include "app/ui/kit/components.h"
#include "app/ui/nav/dialogs.h"
#include "app/ui/nav/modal_host.h"
#include "app/services/downloads/download_save.h"
#include "app/services/browser/tab_chip.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/service_subscription.h"
#include "tests/support/object_watch.h"
#include "tests/support/process/process_tree.h"
#include "tests/support/text/without_zwnj.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/virtual_clock.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;
using testsupport::RecordedRequest;
namespace fs = std::filesystem;

constexpr const char* kToken = "tok-7c1e9a0b44d2";

using RecordingLauncher = testsupport::RecordingUrlLauncher;
using testsupport::htmlPage;

class BrowserPageTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    for (const char* dir : {g_get_user_data_dir(), g_get_user_config_dir(), g_get_user_cache_dir(), g_get_tmp_dir()}) {
      g_mkdir_with_parents(dir, 0700);
    }
    uitest::initUi();
    if (!engine::plugins().webViewEnvironment()) engine::registerWebViewPlugin(engine::plugins());
    engine::plugins().setUrlLauncher(launcher());
  }
  static std::shared_ptr<RecordingLauncher> launcher() {
    static auto l = std::make_shared<RecordingLauncher>();
    return l;
  }

  BrowserPageTest()
      : session(kToken),
        panel(session.panel),
        settings(session.settings),
        api(session.api),
        window(shown.window()),
        modal(shown.host()) {
    engine::plugins().webViewEnvironment()->trustAuthority(panel.ca().caPem);
    for (const char* name : {"chat", "draw", "code", "mail", "docs", "music", "video", "maps"}) {
      panel.on("GET", std::string("/svc/") + name, Answer::raw(200, htmlPage(name), "text/html"));
    }
    panel.on("GET", "/svc/links",
             Answer::raw(200,
                         htmlPage("links", "<a id=ext href='https://outside.localhost:" + std::to_string(panel.port()) + "/x'>out</a>"
                                       "<a id=mail href='mailto:a@b.c'>mail</a>"
                                       "<a id=sub href='/svc/docs'>docs</a>"
                                       "<a id=file href='/svc/report' download>file</a>"
                                       "<a id=named href='/svc/export' download='تراز.csv'>named</a>"),
                         "text/html"));
    panel.on("GET", "/svc/broken", Answer::dropConnection());
    // Asks for devices; the outcome lands in the title.
    panel.on("GET", "/svc/media",
             Answer::raw(200,
                         htmlPage("media", "<script>function ask(c){document.title='asking';"
                                           "navigator.mediaDevices.getUserMedia(c).then(function(s){"
                                           "s.getTracks().forEach(function(t){t.stop();});document.title='granted';},"
                                           "function(e){document.title='refused:'+e.name;});}</script>"),
                         "text/html"));
    Answer report = Answer::raw(200, "%PDF-1.4 report", "application/pdf");
    report.headers.push_back({"Content-Disposition", "attachment; filename*=UTF-8''%DA%AF%D8%B2%D8%A7%D8%B1%D8%B4.pdf"});
    panel.on("GET", "/svc/report", report);
    panel.on("GET", "/svc/export", Answer::raw(200, "a,b\n1,2\n", "text/csv"));
    panel.onApi("GET", "/me/heartbeat", Answer::json(200, {{"subscription", {{"isActive", true}}}}));
    launcher()->launched.clear();

    BrowserDeps deps = baseDeps();
    deps.navigator.confirm = [](const Gtk::Widget& context, std::string label, std::string message,
                                std::string title) { return confirmDialog(context, label, message, title); };
    deps.navigator.covered = [](const Gtk::Widget& page) {
      auto* host = ModalHost::of(page);
      return host && host->modalCount() > 0;
    };
    deps.navigator.snack = [this](const Gtk::Widget& context, const std::string& text, unsigned durationMs,
                                  std::optional<std::pair<std::string, std::function<void()>>> action) {
      snacks.push_back({text, durationMs, action ? action->first : ""});
      SnackOptions options;
      options.durationMs = durationMs;
      if (action) options.action = SnackAction{action->first, action->second};
      showSnack(context, text, options);
    };
    host = Gtk::manage(new ServicesHost(deps));
    shown.show(*host);
  }

  // The window goes with its pages and web views before the hub they use.
  ~BrowserPageTest() override {
    hub.clearRequest();
    testsupport::runQueued();
  }

  // The pages' dependencies on this test's hub, panel and login.
  BrowserDeps baseDeps() {
    BrowserDeps deps;
    deps.hub = &hub;
    deps.api = &api;
    deps.proxy = &idleProxy;
    deps.session.readToken = [this] { return settings.readAccessToken(); };
    deps.session.environment = [] { return engine::plugins().webViewEnvironment(); };
    deps.session.urlLauncher = launcher().get();
    return deps;
  }

  Subscription sub(const std::string& id, const std::string& service, const std::string& cookie = "") {
    return testsupport::ServiceSubscription{.id = id,
                                            .service = service,
                                            .port = panel.port(),
                                            .daysRemaining = 12,
                                            .choiceCookie = cookie,
                                            .title = "سرویس " + service}
        .record();
  }
  // The panel's workspace link of service "link": its page on the panel's
  // own host (the route is set up here).
  Subscription workspaceLink() {
    panel.on("GET", "/api/workspace/5/proxy", Answer::raw(200, htmlPage("proxy"), "text/html"));
    Subscription link = sub("s-link", "link");
    link.workspace->url = "https://panel.talvero.localhost:" + std::to_string(panel.port()) + "/api/workspace/5/proxy";
    return link;
  }

  BrowserPage& open(const Subscription& s) {
    hub.openService(s, *s.workspace);
    EXPECT_TRUE(testsupport::waitFor([&] { return host->page() != nullptr; }, 10s));
    return *host->page();
  }

  std::vector<RecordedRequest> requestsFor(const std::string& service) {
    return panel.requestsTo("/svc/" + service);
  }
  bool waitForRequest(const std::string& service, std::chrono::milliseconds limit = 20s) {
    return testsupport::waitFor([&] { return !requestsFor(service).empty(); }, limit);
  }
  // The tab's web view; null while it has none.
  static WebKitWebView* webOf(ServiceTabView& view) {
    return view.webView() ? WEBKIT_WEB_VIEW(view.webView()->widget()) : nullptr;
  }
  // The page's title; empty without one.
  static std::string titleOf(WebKitWebView* web) {
    const char* title = web ? webkit_web_view_get_title(web) : nullptr;
    return title ? title : "";
  }
  // Waits until the page shows title: the page of the tab's web view (once it
  // has one), or of the given web view.
  static bool waitForTitle(ServiceTabView& view, const std::string& title, std::chrono::milliseconds limit = 20s) {
    return testsupport::waitFor([&] { return titleOf(webOf(view)) == title; }, limit);
  }
  static bool waitForTitle(WebKitWebView* web, const std::string& title, std::chrono::milliseconds limit = 20s) {
    return testsupport::waitFor([&] { return titleOf(web) == title; }, limit);
  }
  // Runs script in the page, not waiting for it.
  static void runScript(WebKitWebView* web, const std::string& script) {
    webkit_web_view_evaluate_javascript(web, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
  // Runs script in the page and waits until the title it sets passes done;
  // the last title seen.
  static std::string titleAfter(WebKitWebView* web, const std::string& script,
                                const std::function<bool(const std::string&)>& done) {
    runScript(web, script);
    std::string title;
    testsupport::waitFor(
        [&] {
          title = titleOf(web);
          return done(title);
        },
        20s);
    return title;
  }
  static std::function<bool(const std::string&)> startsWith(const std::string& prefix) {
    return [prefix](const std::string& title) { return title.rfind(prefix, 0) == 0; };
  }

  // The tab of the links page once its document is shown; null on failure.
  ServiceTabView* openLinksPage() {
    BrowserPage& page = open(sub("s-links", "links"));
    auto* view = page.tabView(page.model().current());
    if (!view || !waitForRequest("links")) return nullptr;
    bool shown = testsupport::waitFor(
        [&] { return titleOf(webOf(*view)) == "links" && !view->session().loading(); }, 20s);
    return shown ? view : nullptr;
  }
  static std::string cookies(const RecordedRequest& r) { return r.header("Cookie").value_or(""); }

  // The panel's subscription list: an active subscription "s-<name>" of each
  // service, its workspace on the service's own host of the fake panel.
  nlohmann::ordered_json subscriptionList(std::initializer_list<const char*> services) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const char* s : services) {
      const testsupport::ServiceSubscription entry{
          .id = std::string("s-") + s, .service = s, .port = panel.port(), .daysRemaining = 9};
      list.push_back(entry.json());
    }
    return list;
  }
  std::vector<std::string> titles(BrowserPage& page) {
    std::vector<std::string> out;
    for (const auto& t : page.model().tabs()) out.push_back(t->subscription ? t->subscription->id : "-");
    return out;
  }
  // The window in light and dark.
  void screenshots(const std::string& name) {
    uitest::waitForFrame(window);
    shown.shots(name);
  }
  std::string snackText() { return testsupport::withoutZwnj(uitest::snackText(modal)); }
  // The chip of the tab titled title, by its accessible name.
  Gtk::Widget* chip(const std::string& title) {
    for (auto* box : uitest::findAll<Gtk::EventBox>(window)) {
      if (box->get_accessible()->get_name() == title && box->get_mapped()) return box;
    }
    return nullptr;
  }
  // A point of the widget on the screen: fx, fy are fractions of its width
  // and height from its left and top.
  std::pair<int, int> onScreen(Gtk::Widget& widget, double fx = 0.5, double fy = 0.5) {
    int x = 0, y = 0, ox = 0, oy = 0;
    widget.translate_coordinates(window, 0, 0, x, y);
    window.get_window()->get_origin(ox, oy);
    return {ox + x + static_cast<int>(widget.get_allocated_width() * fx),
            oy + y + static_cast<int>(widget.get_allocated_height() * fy)};
  }
  // Real pointer input on this test's display.
  static testing::AssertionResult xdotool(const std::string& args) {
    if (std::system(("xdotool " + args).c_str()) == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "xdotool " << args;
  }
  // Handles every X event sent before now (xdotool's input, say): the
  // server's events reach this client ahead of its reply to a round trip.
  static void handleXEventsSoFar() {
    gdk_display_sync(gdk_display_get_default());
    testsupport::runQueued();
  }
  // Lets the pointer's first button go and handles the release: once the
  // server reports the button up, it has sent this process the release
  // before that answer (xdotool's input may reach it only after a sync).
  testing::AssertionResult releaseButton() {
    if (auto sent = xdotool("mouseup 1"); !sent) return sent;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_display_get_default()));
    const bool up = testsupport::waitFor(
        [&] {
          GdkModifierType mask{};
          gdk_device_get_state(pointer, window.get_window()->gobj(), nullptr, &mask);
          return (mask & GDK_BUTTON1_MASK) == 0;
        },
        10s);
    handleXEventsSoFar();
    if (!up) return testing::AssertionFailure() << "the button is still down";
    return testing::AssertionSuccess();
  }
  // WebKit's web processes below this one (each page has its own).
  static std::set<int> webProcesses() { return testsupport::descendantsNamed("WebKitWebProces"); }
  static std::string at(std::pair<int, int> p) {
    return std::to_string(p.first) + " " + std::to_string(p.second);
  }
  void key(unsigned keyval, unsigned keycode, GdkModifierType state, bool press) {
    GdkEvent* event = gdk_event_new(press ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    event->key.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
    event->key.keyval = keyval;
    event->key.hardware_keycode = static_cast<guint16>(keycode);
    event->key.state = state;
    event->key.send_event = TRUE;
    gtk_widget_event(GTK_WIDGET(window.gobj()), event);
    gdk_event_free(event);
    testsupport::runQueued();
  }

  testsupport::PanelSession session;
  FakePanel& panel;
  SettingsStore& settings;
  ApiClient& api;
  OpenServiceHub hub;
  ProxyController idleProxy{ProxyController::Options{.api = &api, .settings = &settings}};
  uitest::PageWindow shown{1000, 680};
  Gtk::Window& window;
  ModalHost& modal;
  ServicesHost* host = nullptr;
  struct Snack {
    std::string text;
    unsigned durationMs;
    std::string action;
  };
  std::vector<Snack> snacks;
};

TEST_F(BrowserPageTest, FirstRequestCarriesTheSessionCookies) {
  open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  const auto first = requestsFor("chat").front();
  EXPECT_NE(cookies(first).find(std::string("zr_user=") + kToken), std::string::npos) << cookies(first);
  EXPECT_NE(cookies(first).find("zr_ws_chat=s-chat"), std::string::npos) << cookies(first);
  EXPECT_EQ(first.header("Host").value_or(""), "chat.talvero.localhost:" + std::to_string(panel.port()));
  EXPECT_TRUE(testsupport::waitFor([&] { return hub.openTabs().size() == 1; }));
  EXPECT_EQ(hub.openTabs()[0].subscriptionId, "s-chat");
}

// The deepest visible window under (x, y) of parent, as the pointer finds it.
GdkWindow* windowUnder(GdkWindow* parent, int x, int y) {
  for (GList* l = gdk_window_peek_children(parent); l; l = l->next) {
    auto* child = GDK_WINDOW(l->data);
    if (!gdk_window_is_visible(child)) continue;
    int cx = 0, cy = 0;
    gdk_window_get_position(child, &cx, &cy);
    if (x >= cx && y >= cy && x < cx + gdk_window_get_width(child) && y < cy + gdk_window_get_height(child)) {
      return windowUnder(child, x - cx, y - cy);
    }
  }
  return parent;
}

// Once the page has loaded and the loading overlay has faded out, a click on
// the page reaches the web view, not the overlay's empty remains.
TEST_F(BrowserPageTest, ALoadedPageTakesThePointer) {
  BrowserPage& page = open(sub("s-chat", "chat"));
  auto* view = page.tabView(page.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForRequest("chat"));
  ASSERT_TRUE(testsupport::waitFor([&] { return view->webView() && !view->session().loading(); }, 20s));
  Gtk::Widget* web = Glib::wrap(view->webView()->widget());
  int x = 0, y = 0;
  ASSERT_TRUE(web->translate_coordinates(window, web->get_allocated_width() / 2, web->get_allocated_height() / 2, x, y));
  // The widget owning the window under the page's middle.
  auto ownerUnder = [&] {
    gpointer owner = nullptr;
    gdk_window_get_user_data(windowUnder(window.get_window()->gobj(), x, y), &owner);
    return owner;
  };
  // The overlay fades out after the load.
  testsupport::waitFor([&] { return ownerUnder() == web->gobj(); }, 10s);
  gpointer owner = ownerUnder();
  EXPECT_EQ(owner, static_cast<gpointer>(web->gobj())) << (owner ? G_OBJECT_TYPE_NAME(owner) : "no widget");
}

// The old page's cookie clean-up runs while the new page starts; the queue
// keeps it before the new page's cookies.
TEST_F(BrowserPageTest, ANewPageOpenedWhileTheOldOneGoesKeepsItsCookies) {
  open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  runUntilComplete(settings.saveAccessToken("tok-second-9f3"));
  hub.endRequest(hub.requestId());
  hub.openService(sub("s-draw", "draw"), *sub("s-draw", "draw").workspace);
  ASSERT_TRUE(waitForRequest("draw"));
  const auto first = requestsFor("draw").front();
  EXPECT_NE(cookies(first).find("zr_user=tok-second-9f3"), std::string::npos) << cookies(first);
  EXPECT_NE(cookies(first).find("zr_ws_draw=s-draw"), std::string::npos) << cookies(first);
  EXPECT_EQ(cookies(first).find("zr_ws_chat"), std::string::npos) << cookies(first);
}

TEST_F(BrowserPageTest, SixServiceTabsAndTheSeventhRefused) {
  BrowserPage& page = open(sub("s1", "chat"));
  const char* services[] = {"draw", "code", "mail", "docs", "music"};
  int i = 2;
  for (const char* service : services) {
    spawn(page.openServiceTab(nullptr, sub("s" + std::to_string(i++), service), *sub("x", service).workspace));
  }
  page.newTab();
  EXPECT_EQ(page.model().tabs().size(), 7u);
  spawn(page.openServiceTab(nullptr, sub("s7", "video"), *sub("x", "video").workspace));
  ASSERT_TRUE(testsupport::waitFor([&] { return !snackText().empty(); }, 10s));
  EXPECT_EQ(snackText(), "حداکثر ۶ سرویس همزمان باز میشود؛ اول یکی را ببندید.");
  EXPECT_EQ(page.model().serviceTabCount(), 6);
  EXPECT_EQ(page.model().findTab("s7"), nullptr);
  for (const char* service : services) EXPECT_TRUE(waitForRequest(service)) << service;
  screenshots("browser_six_tabs");
}

// Six chips in a 1280 wide window share the strip whole: none, the first
// (at the right) included, reaches past the strip's visible part, and the
// new-tab button follows them.
TEST_F(BrowserPageTest, SixChipsAt1280FitTheStripWhole) {
  window.resize(1280, 680);
  ASSERT_TRUE(testsupport::waitFor([&] { return window.get_allocated_width() == 1280; }, 10s));
  BrowserPage& page = open(sub("s1", "chat"));
  for (const char* service : {"draw", "code", "mail", "docs", "music"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("s-") + service, service), *sub("x", service).workspace));
  }
  page.selectTab(page.model().tabs()[0]);
  for (const char* service : {"chat", "draw", "code", "mail", "docs", "music"}) {
    ASSERT_TRUE(waitForRequest(service)) << service;
  }
  uitest::waitForTransitionsToEnd(window);
  auto* strip = uitest::findAll<Gtk::ScrolledWindow>(page).at(0);
  int sx = 0, sy = 0;
  ASSERT_TRUE(strip->translate_coordinates(window, 0, 0, sx, sy));
  const int stripRight = sx + strip->get_allocated_width();
  for (const char* service : {"chat", "draw", "code", "mail", "docs", "music"}) {
    Gtk::Widget* c = chip(std::string("سرویس ") + service);
    ASSERT_NE(c, nullptr) << service;
    int x = 0, y = 0;
    ASSERT_TRUE(c->translate_coordinates(window, 0, 0, x, y));
    EXPECT_GE(x, sx) << service;
    EXPECT_LE(x + c->get_allocated_width(), stripRight) << service;
  }
  Gtk::Widget* newTab = uitest::findButton(window, "باز کردنِ تب جدید");
  ASSERT_NE(newTab, nullptr);
  int bx = 0, by = 0;
  ASSERT_TRUE(newTab->translate_coordinates(window, 0, 0, bx, by));
  EXPECT_GE(bx, 0);
  EXPECT_LE(bx + newTab->get_allocated_width(), sx) << "the new-tab button follows the chips";
  screenshots("browser_six_chips_1280");

  // Narrow, seven chips need more than the strip: the row scrolls so that
  // the current chip shows whole, the new one at the row's end and then the
  // first again.
  window.resize(600, 680);
  ASSERT_TRUE(testsupport::waitFor([&] { return window.get_allocated_width() == 600; }, 10s));
  page.newTab();
  auto wholeInStrip = [&](Gtk::Widget* c) {
    int x = 0, y = 0, left = 0, top = 0;
    return c && c->translate_coordinates(window, 0, 0, x, y) && strip->translate_coordinates(window, 0, 0, left, top) &&
           x >= left && x + c->get_allocated_width() <= left + strip->get_allocated_width();
  };
  EXPECT_TRUE(testsupport::waitFor([&] { return wholeInStrip(chip("تب جدید")); }, 5s));
  page.selectTab(page.model().tabs()[0]);
  EXPECT_TRUE(testsupport::waitFor([&] { return wholeInStrip(chip("سرویس chat")); }, 5s));
}

// What assistive technology reads of a widget.
struct Read {
  AtkRole role;
  std::string name;
  bool selected;
};
Read readOf(Gtk::Widget& widget) {
  AtkObject* object = gtk_widget_get_accessible(widget.gobj());
  const char* name = atk_object_get_name(object);
  return {atk_object_get_role(object), testsupport::withoutZwnj(name ? name : ""), TabChip::accessibleSelected(widget)};
}

TEST_F(BrowserPageTest, TabChipsArePageTabsWalkedWithArrowsAndSelectedWithSpaceOrEnter) {
  BrowserPage& page = open(sub("s-chat", "chat"));
  for (const char* service : {"draw", "code"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("s-") + service, service), *sub("x", service).workspace));
  }
  page.newTab();
  const std::vector<std::string> titles{"سرویس chat", "سرویس draw", "سرویس code", "تب جدید"};
  ASSERT_TRUE(testsupport::waitFor([&] { return page.model().tabs().size() == titles.size(); }, 10s));
  testsupport::runQueued();
  ASSERT_EQ(page.model().tabs().size(), titles.size());
  auto chipAt = [&](std::size_t i) { return chip(titles[i]); };

  // Page tabs in a page-tab list, named by their titles, the current one
  // (the empty tab) selected; close buttons named by what they close, none
  // named like another control of the bar.
  std::set<std::string> names;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    SCOPED_TRACE(titles[i]);
    Gtk::Widget* c = chipAt(i);
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->get_can_focus());
    const Read read = readOf(*c);
    EXPECT_EQ(read.role, ATK_ROLE_PAGE_TAB);
    EXPECT_EQ(read.name, titles[i]);
    EXPECT_EQ(read.selected, i == 3);
    EXPECT_EQ(atk_object_get_role(gtk_widget_get_accessible(GTK_WIDGET(c->get_parent()->gobj()))), ATK_ROLE_PAGE_TAB_LIST);
    auto close = uitest::findAll<PanelIconButton>(*c);
    ASSERT_EQ(close.size(), 1u);
    const std::string closeName = readOf(*close[0]).name;
    EXPECT_EQ(closeName, testsupport::withoutZwnj(i == 3 ? "بستنِ تب جدید" : "بستنِ تب " + titles[i]));
    EXPECT_TRUE(names.insert(closeName).second) << closeName;
    EXPECT_TRUE(names.insert(read.name).second) << read.name;
  }
  auto* bar = chipAt(0)->get_parent()->get_parent()->get_parent()->get_parent();
  for (auto* b : uitest::findAll<Gtk::Button>(*bar)) {
    if (!b->get_mapped() || b->is_ancestor(*chipAt(0)->get_parent())) continue;
    EXPECT_TRUE(names.insert(readOf(*b).name).second) << readOf(*b).name;
  }
  EXPECT_TRUE(names.count(testsupport::withoutZwnj("باز کردنِ تب جدید")));

  // Left and Right move the focus in reading order (leftwards is onwards),
  // round the ends; the selection stays.
  auto press = [&](guint keyval) {
    key(keyval, 0, GdkModifierType(0), true);
    key(keyval, 0, GdkModifierType(0), false);
  };
  auto focusedTitle = [&]() -> std::string {
    Gtk::Widget* focus = window.get_focus();
    return focus ? readOf(*focus).name : "-";
  };
  chipAt(0)->grab_focus();
  press(GDK_KEY_Left);
  EXPECT_EQ(focusedTitle(), titles[1]);
  press(GDK_KEY_Left);
  EXPECT_EQ(focusedTitle(), titles[2]);
  press(GDK_KEY_Right);
  press(GDK_KEY_Right);
  press(GDK_KEY_Right);
  EXPECT_EQ(focusedTitle(), titles[3]) << "Right from the first chip goes round to the last";
  EXPECT_EQ(page.model().current(), page.model().tabs()[3]);

  // Space and Enter select the focused chip, which keeps the focus and
  // reads as selected; the one before no longer does.
  press(GDK_KEY_Left);
  press(GDK_KEY_space);
  EXPECT_EQ(page.model().current(), page.model().tabs()[0]);
  EXPECT_EQ(focusedTitle(), titles[0]);
  EXPECT_TRUE(readOf(*chipAt(0)).selected);
  EXPECT_FALSE(readOf(*chipAt(3)).selected);
  press(GDK_KEY_Left);
  press(GDK_KEY_Return);
  EXPECT_EQ(page.model().current(), page.model().tabs()[1]);
  EXPECT_EQ(focusedTitle(), titles[1]);
  EXPECT_TRUE(readOf(*chipAt(1)).selected);

  // A page that loads keeps the focused chip itself; closing its tab hands
  // the focus to the new current chip.
  Gtk::Widget* focused = window.get_focus();
  page.model().tabs()[1]->status->setReady(true);
  page.model().tabs()[1]->status->setProgress(0.4);
  testsupport::runQueued();
  EXPECT_EQ(window.get_focus(), focused);
  key(GDK_KEY_w, 25, GDK_CONTROL_MASK, true);
  key(GDK_KEY_w, 25, GDK_CONTROL_MASK, false);
  ASSERT_EQ(page.model().tabs().size(), 3u);
  EXPECT_EQ(focusedTitle(), titles[2]);
  EXPECT_TRUE(readOf(*chipAt(2)).selected);
}

TEST_F(BrowserPageTest, FocusGoesToTheCurrentChipWhenTheBrowserShowsAndBackToItsOpener) {
  Gtk::Window own;
  own.set_default_size(900, 600);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  Gtk::Button opener("ورود");
  column.pack_start(opener, false, false);
  auto* services = Gtk::manage(new ServicesHost(baseDeps()));
  column.pack_start(*services, true, true);
  own.add(column);
  own.show_all();
  testsupport::runQueued();
  opener.grab_focus();
  const Subscription chat = sub("s-chat", "chat");

  hub.openService(chat, *chat.workspace);
  ASSERT_NE(services->page(), nullptr);
  auto focusReads = [&](const std::string& name) {
    return testsupport::waitFor([&] { return own.get_focus() && readOf(*own.get_focus()).name == name; }, 5s);
  };
  EXPECT_TRUE(focusReads("سرویس chat")) << "the browser opened without the focus on its tab";

  hub.showPanel();
  EXPECT_TRUE(testsupport::waitFor([&] { return opener.has_focus(); }, 5s)) << "the panel came back without it";
  hub.showServices();
  EXPECT_TRUE(focusReads("سرویس chat"));

  // The last tab closes: the browser ends, its opener has the focus again.
  services->page()->closeTab(services->page()->model().current());
  EXPECT_TRUE(testsupport::waitFor([&] { return !services->page() && opener.has_focus(); }, 5s));
  hub.clearRequest();
  testsupport::runQueued();
}

TEST_F(BrowserPageTest, ReplaceDialogCancelChangesNothingConfirmReplacesInPlace) {
  BrowserPage& page = open(sub("a", "chat", "zr_ws_shared"));
  spawn(page.openServiceTab(nullptr, sub("b", "draw"), *sub("b", "draw").workspace));
  page.selectTab(page.model().tabs()[0]);
  const auto viewKeys = [&] {
    std::vector<std::int64_t> keys;
    for (const auto& t : page.model().viewOrder()) keys.push_back(t->viewKey);
    return keys;
  };
  const auto before = viewKeys();

  Subscription other = sub("c", "code", "zr_ws_shared");
  spawn(page.openServiceTab(nullptr, other, *other.workspace));
  ASSERT_TRUE(testsupport::waitFor([&] { return modal.modalCount() == 1u; }, 10s));
  EXPECT_NE(uitest::findLabel(window, "سرویس code جای تبِ سرویس chat باز میشود و صفحهٔ فعلیِ آن تب بسته میشود."),
            nullptr);
  uitest::screenshot(window, "browser_replace_dialog");
  uitest::click(*uitest::findButton(window, "انصراف"));
  ASSERT_TRUE(testsupport::waitFor([&] { return modal.modalCount() == 0u; }, 10s));
  testsupport::runQueued();
  EXPECT_EQ(titles(page), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(viewKeys(), before);

  spawn(page.openServiceTab(nullptr, other, *other.workspace));
  ASSERT_TRUE(testsupport::waitFor([&] { return uitest::findButton(window, "باز کردن") != nullptr; }, 10s));
  uitest::click(*uitest::findButton(window, "باز کردن"));
  ASSERT_TRUE(testsupport::waitFor([&] { return modal.modalCount() == 0u && titles(page)[0] == "c"; }, 10s));
  EXPECT_EQ(titles(page), (std::vector<std::string>{"c", "b"}));
  EXPECT_EQ(page.model().current()->subscription->id, "c");
  EXPECT_EQ(page.model().viewOrder().back()->subscription->id, "c");
}

TEST_F(BrowserPageTest, CloseCurrentLastAndMiddleThenTheLastTabEndsTheRequest) {
  BrowserPage& page = open(sub("a", "chat"));
  for (const char* s : {"draw", "code", "mail"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("id-") + s, s), *sub("x", s).workspace));
  }
  EXPECT_EQ(page.model().current()->subscription->id, "id-mail");
  std::shared_ptr<TabStatus> closed = page.model().current()->status;
  const auto closedKey = page.model().current()->viewKey;
  page.closeTab(page.model().current());
  EXPECT_EQ(page.model().current()->subscription->id, "id-code");
  EXPECT_TRUE(testsupport::waitFor([&] { return closed->disposed(); }, 10s));
  EXPECT_EQ(closed->controller, nullptr);
  for (const auto& t : page.model().tabs()) EXPECT_NE(t->viewKey, closedKey);
  page.selectTab(page.model().tabs()[1]);
  page.closeTab(page.model().current());
  EXPECT_EQ(page.model().current()->subscription->id, "id-code");
  EXPECT_EQ(titles(page), (std::vector<std::string>{"a", "id-code"}));
  page.closeTab(page.model().tabs()[0], "پیام");
  ASSERT_TRUE(testsupport::waitFor([&] { return !snackText().empty(); }, 10s));
  EXPECT_EQ(snackText(), "سرویس chat: پیام");
  page.closeTab(page.model().current());
  EXPECT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 10s));
  EXPECT_FALSE(hub.pendingRequest());
}

// A service opened from the picker with the keyboard gives its chip the
// focus (the picker's card goes); Ctrl+Tab takes the focus out of the shown
// tab's view (a web view keeps Tab) to the chip of the tab it shows.
TEST_F(BrowserPageTest, KeyboardFocusGoesToTheChipOfTheTabOpenedFromThePickerOrByCtrlTab) {
  panel.onApi("GET", "/subscriptions/me", Answer::json(200, subscriptionList({"chat", "draw"})));
  BrowserPage& page = open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  page.newTab();
  ASSERT_TRUE(testsupport::waitFor([&] { return uitest::findLabel(window, "باز است") != nullptr; }, 10s));
  Gtk::Button* drawButton = nullptr;
  for (auto* card : uitest::findAll<PanelCard>(window)) {
    if (uitest::findLabel(*card, "draw") && !uitest::findAll<Gtk::Button>(*card).empty()) {
      drawButton = uitest::findAll<Gtk::Button>(*card).front();
    }
  }
  ASSERT_NE(drawButton, nullptr);
  drawButton->grab_focus();
  drawButton->activate();
  auto focusReads = [&](const std::string& name) {
    return testsupport::waitFor([&] {
      if (!window.get_focus()) return false;
      const Read read = readOf(*window.get_focus());
      return read.role == ATK_ROLE_PAGE_TAB && read.name == name;
    }, 5s);
  };
  EXPECT_TRUE(focusReads("draw")) << "the opened tab's chip has no focus";

  ServiceTabView* view = nullptr;
  ASSERT_TRUE(testsupport::waitFor([&] {
    for (auto* v : uitest::findAll<ServiceTabView>(page)) {
      if (v->get_mapped()) view = v;
    }
    return view != nullptr;
  }, 5s));
  view->set_can_focus(true);
  view->grab_focus();
  key(GDK_KEY_Tab, 23, GDK_CONTROL_MASK, true);
  key(GDK_KEY_Tab, 23, GDK_CONTROL_MASK, false);
  EXPECT_EQ(page.model().current(), page.model().tabs()[0]);
  EXPECT_TRUE(focusReads("سرویس chat")) << "the focus stayed in the hidden tab's view";
}

TEST_F(BrowserPageTest, CtrlTabHeldKeepsCyclingCtrlWHeldClosesOneTab) {
  BrowserPage& page = open(sub("a", "chat"));
  for (const char* s : {"draw", "code"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("id-") + s, s), *sub("x", s).workspace));
  }
  page.selectTab(page.model().tabs()[0]);
  const auto ctrl = GDK_CONTROL_MASK;
  for (int i = 0; i < 4; ++i) key(GDK_KEY_Tab, 23, ctrl, true);  // one press, three repeats
  key(GDK_KEY_Tab, 23, ctrl, false);
  EXPECT_EQ(page.model().current()->subscription->id, "id-draw");  // 4 steps over 3 tabs

  key(GDK_KEY_w, 25, ctrl, true);
  key(GDK_KEY_w, 25, ctrl, true);
  key(GDK_KEY_w, 25, ctrl, true);
  key(GDK_KEY_w, 25, ctrl, false);
  EXPECT_EQ(titles(page), (std::vector<std::string>{"a", "id-code"}));

  // A Persian layout: the W key types "ص".
  key(0x6b5, 25, ctrl, true);
  key(0x6b5, 25, ctrl, false);
  EXPECT_EQ(titles(page).size(), 1u);

  // A press whose release went to another window (the focus left while the
  // key was down) is followed by a new press, not a held key.
  for (const char* s : {"more", "most"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("id-") + s, s), *sub("y", s).workspace));
  }
  ASSERT_TRUE(testsupport::waitFor([&] { return titles(page).size() == 3; }, 10s));
  key(GDK_KEY_w, 25, ctrl, true);
  ASSERT_EQ(titles(page).size(), 2u);
  GdkEvent* away = gdk_event_new(GDK_FOCUS_CHANGE);
  away->focus_change.window = GDK_WINDOW(g_object_ref(window.get_window()->gobj()));
  away->focus_change.in = FALSE;
  gtk_widget_send_focus_change(GTK_WIDGET(window.gobj()), away);
  gdk_event_free(away);
  key(GDK_KEY_w, 25, ctrl, true);
  key(GDK_KEY_w, 25, ctrl, false);
  EXPECT_EQ(titles(page).size(), 1u);

  // Nothing while the panel is in front.
  hub.showPanel();
  key(GDK_KEY_t, 28, ctrl, true);
  key(GDK_KEY_t, 28, ctrl, false);
  EXPECT_EQ(titles(page).size(), 1u);
}

// Real key presses through three keyboard layouts of the test's display:
// the layout's own letters are the shortcuts, and on the Persian layout the
// keys in the PC keyboard's places.
TEST_F(BrowserPageTest, LetterShortcutsFollowTheKeyboardLayout) {
  BrowserPage& page = open(sub("a", "chat"));
  for (const char* s : {"draw", "code"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("id-") + s, s), *sub("x", s).workspace));
  }
  window.present();
  ASSERT_TRUE(testsupport::waitFor([&] { return window.has_toplevel_focus(); }, 10s));
  const std::string display = g_getenv("DISPLAY");
  struct Restore {
    std::string display;
    ~Restore() { std::system(("setxkbmap -display " + display + " us").c_str()); }
  } restore{display};
  // The layout, once this process's key map has it (its key 25 types `at25`).
  auto useLayout = [&](const std::string& layout, unsigned at25) {
    ASSERT_EQ(std::system(("setxkbmap -display " + display + " " + layout).c_str()), 0) << layout;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_display_get_default());
    ASSERT_TRUE(testsupport::waitFor(
        [&] {
          guint keyval = 0;
          return gdk_keymap_translate_keyboard_state(keymap, 25, GdkModifierType(0), 0, &keyval, nullptr, nullptr,
                                                     nullptr) &&
                 keyval == at25;
        },
        10s))
        << layout;
  };
  auto press = [&](const std::string& keys) {
    ASSERT_TRUE(xdotool("key " + keys));
    handleXEventsSoFar();
  };
  struct Step {
    const char* keys;
    std::vector<std::string> tabs;
  };
  auto run = [&](const char* layout, unsigned at25, std::vector<Step> steps) {
    SCOPED_TRACE(layout);
    ASSERT_NO_FATAL_FAILURE(useLayout(layout, at25));
    for (const Step& step : steps) {
      ASSERT_NO_FATAL_FAILURE(press(step.keys));
      EXPECT_TRUE(testsupport::waitFor([&] { return titles(page) == step.tabs; }, 2s)) << step.keys;
      EXPECT_EQ(titles(page), step.tabs) << step.keys;
    }
  };
  run("fr", GDK_KEY_z,
      {{"ctrl+z", {"a", "id-draw", "id-code"}},  // the PC keyboard's W
       {"ctrl+w", {"a", "id-draw"}}});
  run("us dvorak", GDK_KEY_comma,
      {{"ctrl+y", {"a", "id-draw"}},      // the PC keyboard's T
       {"ctrl+comma", {"a", "id-draw"}},  // the PC keyboard's W
       {"ctrl+t", {"a", "id-draw", "-"}}});
  run("ir", GDK_KEY_Arabic_sad,
      {{"ctrl+Arabic_sad", {"a", "id-draw"}},  // W
       {"ctrl+Arabic_feh", {"a", "id-draw", "-"}}});  // T
}

// Chips are dragged with real pointer input: at once in a wide window, after
// a long press in a narrow one. Dropping reorders the strip only: the web
// views stay the same objects in the same place and load nothing again.
TEST_F(BrowserPageTest, DraggingChipsReordersTheStripAndKeepsTheWebViews) {
  BrowserPage& page = open(sub("a", "chat"));
  for (const char* s : {"draw", "code"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("id-") + s, s), *sub("x", s).workspace));
  }
  page.selectTab(page.model().tabs()[0]);
  for (const char* s : {"chat", "draw", "code"}) ASSERT_TRUE(waitForRequest(s)) << s;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        for (const auto& t : page.model().tabs()) {
          auto* view = page.tabView(t);
          if (!view || !view->webView() || view->session().loading()) return false;
        }
        return true;
      },
      30s));
  struct Held {
    ServiceTabView* view;
    GtkWidget* web;
    GtkWidget* parent;
  };
  std::map<std::string, Held> before;
  for (const auto& t : page.model().tabs()) {
    auto* view = page.tabView(t);
    GtkWidget* web = view->webView()->widget();
    before[t->subscription->id] = {view, web, gtk_widget_get_parent(web)};
  }
  const auto viewOrder = page.model().viewOrder();
  std::map<std::string, size_t> loads;
  for (const char* s : {"chat", "draw", "code"}) loads[s] = requestsFor(s).size();
  const std::string title[] = {"سرویس chat", "سرویس draw", "سرویس code"};
  const std::map<std::string, std::string> titleOf = {
      {"a", title[0]}, {"id-draw", title[1]}, {"id-code", title[2]}};
  window.present();
  uitest::waitForMapped(window);
  uitest::waitForFrame(window);

  struct Case {
    const char* name;
    int width;
    std::string dragged;  // the chip's tab
    std::string over;     // dropped just past the middle of this chip
    bool longPress;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"wide: first past the last", 1000, "a", "id-code", false, {"id-draw", "id-code", "a"}},
      {"wide: last before the first", 1000, "a", "id-draw", false, {"a", "id-draw", "id-code"}},
      {"wide: dropped on itself", 1000, "id-draw", "id-draw", false, {"a", "id-draw", "id-code"}},
      {"narrow: no long press, no drag", 600, "a", "id-code", false, {"a", "id-draw", "id-code"}},
      {"narrow: after a long press", 600, "a", "id-draw", true, {"id-draw", "a", "id-code"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (window.get_allocated_width() != c.width) {
      window.resize(c.width, 680);
      ASSERT_TRUE(testsupport::waitFor([&] { return window.get_allocated_width() == c.width; }, 10s));
      uitest::waitForTransitionsToEnd(window);
    }
    const int from = page.model().indexOf(page.model().findTab(c.dragged));
    const int to = page.model().indexOf(page.model().findTab(c.over));
    Gtk::Widget* dragged = chip(titleOf.at(c.dragged));
    Gtk::Widget* over = chip(titleOf.at(c.over));
    ASSERT_TRUE(dragged && over);
    const auto start = onScreen(*dragged);
    // Just past the middle in reading order (right to left).
    const auto target = onScreen(*over, to >= from ? 0.35 : 0.65);
    if (c.longPress) {
      ASSERT_TRUE(xdotool("mousemove " + at(start) + " mousedown 1"));
      // The long press starts the drag where the pointer stands.
      ASSERT_TRUE(testsupport::waitFor([&] { return page.draggedTab() != nullptr; }, 10s));
    } else {
      // Press and the first move together: no long press can fire between.
      ASSERT_TRUE(xdotool("mousemove " + at(start) + " mousedown 1 mousemove " + std::to_string(start.first - 20) +
                          " " + std::to_string(start.second)));
      handleXEventsSoFar();
    }
    for (int step = 1; step <= 8; ++step) {
      const int x = start.first + (target.first - start.first) * step / 8;
      ASSERT_TRUE(xdotool("mousemove " + std::to_string(x) + " " + std::to_string(target.second)));
      handleXEventsSoFar();
    }
    const bool dragging = c.width >= kWideBrowserWidth || c.longPress;
    if (dragging) {
      EXPECT_TRUE(testsupport::waitFor([&] { return page.draggedTab() != nullptr; }, 10s));
      EXPECT_EQ(page.draggedTab(), page.model().findTab(c.dragged));
      Gtk::Window* proxy = page.dragProxy();
      ASSERT_NE(proxy, nullptr);
      EXPECT_TRUE(proxy->get_visible());
      EXPECT_EQ(proxy->get_window_type(), Gtk::WINDOW_POPUP);
      EXPECT_TRUE(proxy->get_app_paintable());
      if (auto rgba = window.get_screen()->get_rgba_visual()) EXPECT_EQ(proxy->get_visual(), rgba);
      EXPECT_LT(dragged->get_opacity(), 1);
      if (c.longPress) uitest::screenshot(*proxy, "browser_chip_drag");
    } else {
      EXPECT_EQ(page.draggedTab(), nullptr);
      EXPECT_EQ(page.dragProxy(), nullptr);
    }
    ASSERT_TRUE(releaseButton());
    // The release ends the drag (and drops its proxy) when it is handled.
    ASSERT_TRUE(testsupport::waitFor([&] { return page.dragProxy() == nullptr; }, 5s)) << "the drag outlived the release";
    ASSERT_TRUE(testsupport::waitFor([&] { return titles(page) == c.expected; }, 5s)) << testing::PrintToString(titles(page));
    handleXEventsSoFar();
    uitest::waitForFrame(window);
    EXPECT_EQ(titles(page), c.expected);
    EXPECT_EQ(page.dragProxy(), nullptr);
    EXPECT_EQ(page.model().current()->subscription->id, "a");  // a drag is no tap
    EXPECT_EQ(page.model().viewOrder(), viewOrder);
    for (const auto& t : page.model().tabs()) {
      const Held& held = before.at(t->subscription->id);
      EXPECT_EQ(page.tabView(t), held.view);
      EXPECT_EQ(held.view->webView()->widget(), held.web);
      EXPECT_EQ(gtk_widget_get_parent(held.web), held.parent);
    }
    // The strip shows the new order, right to left.
    std::vector<int> xs;
    for (const auto& id : c.expected) xs.push_back(onScreen(*chip(titleOf.at(id))).first);
    EXPECT_TRUE(std::is_sorted(xs.rbegin(), xs.rend())) << testing::PrintToString(xs);
  }
  for (const char* s : {"chat", "draw", "code"}) EXPECT_EQ(requestsFor(s).size(), loads[s]) << s;
  EXPECT_TRUE(testsupport::waitFor([&] {
    const auto& open = hub.openTabs();
    return open.size() == 3 && open[0].subscriptionId == "id-draw" && open[1].subscriptionId == "a";
  }));

  // A click still selects.
  const auto point = onScreen(*chip(title[2]));
  ASSERT_TRUE(xdotool("mousemove " + at(point) + " click 1"));
  EXPECT_TRUE(testsupport::waitFor([&] { return page.model().current()->subscription->id == "id-code"; }, 5s));
  EXPECT_EQ(titles(page), (std::vector<std::string>{"id-draw", "a", "id-code"}));
}

// Device requests of a real page (mock devices stand in for the hardware):
// the service's own page gets the microphone and nothing else.
TEST_F(BrowserPageTest, APageOfTheServiceGetsTheMicrophoneOnly) {
  BrowserPage& page = open(sub("s-media", "media"));
  auto* view = page.tabView(page.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return view->webView() && !view->session().loading(); }, 30s));
  auto* web = webOf(*view);
  ASSERT_TRUE(waitForTitle(*view, "media"));
  webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(web), TRUE);
  struct Case {
    const char* constraints;
    const char* outcome;
  };
  const Case cases[] = {
      {"{audio:true}", "granted"},
      {"{video:true}", "refused:NotAllowedError"},
      {"{audio:true,video:true}", "refused:NotAllowedError"},
      {"{audio:true}", "granted"},  // asked again: the same answer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constraints);
    EXPECT_EQ(titleAfter(web, std::string("ask(") + c.constraints + ");",
                         [](const std::string& title) { return title != "media" && title != "asking"; }),
              c.outcome);
    // The next case reads a title of its own.
    runScript(web, "document.title='media';");
    ASSERT_TRUE(waitForTitle(web, "media", 10s));
  }
}

// A closed tab gives its page up: its web process ends (a view only
// unreferenced lives on in the gtkmm wrapper's reference, with its page).
TEST_F(BrowserPageTest, ClosedTabsEndTheirWebProcesses) {
  // Pages of earlier tests may still be ending: only this test's count.
  const std::set<int> before = webProcesses();
  std::set<int> ours;
  auto live = [&] {
    std::size_t n = 0;
    for (int pid : webProcesses()) n += ours.count(pid);
    return n;
  };
  BrowserPage& page = open(sub("a", "chat"));
  spawn(page.openServiceTab(nullptr, sub("b", "draw"), *sub("b", "draw").workspace));
  for (const char* s : {"chat", "draw"}) ASSERT_TRUE(waitForRequest(s)) << s;
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        ours.clear();
        for (int pid : webProcesses()) {
          if (!before.count(pid)) ours.insert(pid);
        }
        return ours.size() == 1;  // the tabs share one web process
      },
      30s))
      << ours.size();
  page.closeTab(page.model().findTab("b"));
  EXPECT_TRUE(testsupport::waitFor([&] { return live() == 1; }, 30s)) << live();
  page.closeTab(page.model().current());
  EXPECT_TRUE(testsupport::waitFor([&] { return live() == 0; }, 30s)) << live();
}

// The processes WebKit runs below this one for the web views: the web and
// network processes and the sandbox's helpers, by pid and name.
std::map<int, std::string> webKitProcesses() {
  std::map<int, std::string> found;
  for (pid_t pid : testsupport::processTree(getpid())) {
    const std::string name = testsupport::commandName(pid);
    for (const char* kind : {"WebKitWebProces", "WebKitNetworkPr", "bwrap", "xdg-dbus-proxy"}) {
      if (name.rfind(kind, 0) == 0) found[pid] = name;
    }
  }
  return found;
}

// Once the last page has closed and the context's grace has passed, nothing
// it started runs on: neither its web process nor that process's sandbox
// helpers nor the network process. The next page starts them again and its
// first request carries its cookies.
TEST_F(BrowserPageTest, TheLastClosedPageLeavesNoProcessOfItsOwn) {
  testsupport::VirtualClock clock;
  const std::map<int, std::string> before = webKitProcesses();
  std::map<int, std::string> ours;
  auto collect = [&] {
    for (const auto& [pid, name] : webKitProcesses()) {
      if (!before.count(pid)) ours[pid] = name;
    }
  };
  auto left = [&] {
    std::string names;
    const std::map<int, std::string> now = webKitProcesses();
    for (const auto& [pid, name] : ours) {
      if (now.count(pid)) names += name + " " + std::to_string(pid) + "; ";
    }
    return names;
  };
  BrowserPage& page = open(sub("a", "chat"));
  spawn(page.openServiceTab(nullptr, sub("b", "draw"), *sub("b", "draw").workspace));
  for (const char* s : {"chat", "draw"}) ASSERT_TRUE(waitForRequest(s)) << s;
  for (const auto& id : {"a", "b"}) {
    ServiceTabView* view = page.tabView(page.model().findTab(id));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(testsupport::waitFor([&] { return !view->session().loading(); }, 20s)) << id;
  }
  collect();
  std::set<int> webs;
  for (const auto& [pid, name] : ours) {
    if (name.rfind("WebKitWebProces", 0) == 0) webs.insert(pid);
  }
  ASSERT_EQ(webs.size(), 1u) << "the tabs share one web process";
  // The web process's sandbox runs it, below this process.
  const int web = *webs.begin();
  auto stat = testsupport::processStat(web);
  ASSERT_TRUE(stat.has_value());
  EXPECT_EQ(testsupport::commandName(stat->parent), "bwrap");

  page.closeTab(page.model().findTab("b"));
  page.closeTab(page.model().current());
  ASSERT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 20s));
  clock.advance(engine::kWebContextGrace);
  EXPECT_TRUE(testsupport::waitFor([&] { return left().empty(); }, 30s)) << "still running: " << left();

  const std::size_t asked = requestsFor("code").size();
  open(sub("s-code", "code"));
  ASSERT_TRUE(testsupport::waitFor([&] { return requestsFor("code").size() > asked; }, 20s));
  const auto first = requestsFor("code")[asked];
  EXPECT_NE(cookies(first).find(std::string("zr_user=") + kToken), std::string::npos) << cookies(first);
  EXPECT_NE(cookies(first).find("zr_ws_code=s-code"), std::string::npos) << cookies(first);
}

// Closing the last page keeps the web context and its network process for
// the grace: a page opened within it is served by them (no second context,
// no second network process); once the grace has passed after the last page,
// both go.
TEST_F(BrowserPageTest, APageOpenedWithinTheGraceKeepsTheContextAndItsNetworkProcess) {
  testsupport::VirtualClock clock;
  engine::WebViewEnvironment* web = engine::plugins().webViewEnvironment();
  auto networkProcesses = [] { return testsupport::descendantsNamed("WebKitNetworkPr"); };
  BrowserPage& first = open(sub("a", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  // One context, one network process (one left by an earlier context may
  // still be ending).
  std::set<int> network;
  ASSERT_TRUE(testsupport::waitFor([&] { return (network = networkProcesses()).size() == 1; }, 20s)) << network.size();
  // The context, watched until it is finalized.
  testsupport::ObjectWatch context(web->context());

  first.closeTab(first.model().current());
  ASSERT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 20s));
  clock.advance(engine::kWebContextGrace - 1ms);
  BrowserPage& second = open(sub("s-code", "code"));
  ASSERT_TRUE(waitForRequest("code"));
  ServiceTabView* view = second.tabView(second.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForTitle(*view, "code"));
  EXPECT_TRUE(context.object) << "the context went within its grace";
  EXPECT_EQ(context.object, static_cast<gpointer>(web->context())) << "a second context";
  EXPECT_EQ(networkProcesses(), network) << "a second network process";
  EXPECT_NE(cookies(requestsFor("code")[0]).find("zr_ws_code=s-code"), std::string::npos);

  second.closeTab(second.model().current());
  ASSERT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 20s));
  clock.advance(engine::kWebContextGrace);
  EXPECT_TRUE(testsupport::waitFor([&] { return !context.object && !web->hasContext(); }, 20s))
      << "the context outlived its grace";
  EXPECT_TRUE(testsupport::waitFor(
      [&] {
        for (int pid : networkProcesses()) {
          if (network.count(pid)) return false;
        }
        return true;
      },
      20s))
      << "the network process outlived the context";
}

// The tabs' one web process ends: every tab shows its load-error view, and
// each tab's retry brings its own page back in a new web process.
TEST_F(BrowserPageTest, AnEndedWebProcessShowsEachTabsErrorAndRetryBringsEachBack) {
  const std::set<int> before = webProcesses();
  BrowserPage& page = open(sub("a", "chat"));
  spawn(page.openServiceTab(nullptr, sub("b", "draw"), *sub("b", "draw").workspace));
  const std::vector<std::pair<const char*, const char*>> tabs = {{"a", "chat"}, {"b", "draw"}};
  std::vector<ServiceTabView*> views;
  for (const auto& [id, service] : tabs) {
    ASSERT_TRUE(waitForRequest(service)) << service;
    ServiceTabView* view = page.tabView(page.model().findTab(id));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForTitle(*view, service)) << service;
    views.push_back(view);
  }
  std::set<int> ours;
  for (int pid : webProcesses()) {
    if (!before.count(pid)) ours.insert(pid);
  }
  ASSERT_EQ(ours.size(), 1u);
  const int crashed = *ours.begin();
  ASSERT_EQ(kill(crashed, SIGKILL), 0);

  for (std::size_t i = 0; i < views.size(); ++i) {
    EXPECT_TRUE(testsupport::waitFor([&] { return views[i]->session().loadError(); }, 20s)) << tabs[i].second;
    EXPECT_FALSE(views[i]->session().loading()) << tabs[i].second;
    EXPECT_NE(uitest::findLabel(*views[i], "صفحه باز نشد"), nullptr) << tabs[i].second;
  }
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto& [id, service] = tabs[i];
    SCOPED_TRACE(service);
    const std::size_t asked = requestsFor(service).size();
    page.selectTab(page.model().findTab(id));
    Gtk::Button* retry = uitest::findButton(*views[i], "تلاش مجدد");
    ASSERT_NE(retry, nullptr);
    uitest::click(*retry);
    EXPECT_TRUE(testsupport::waitFor([&] { return requestsFor(service).size() > asked; }, 20s)) << "no new request";
    EXPECT_TRUE(testsupport::waitFor(
        [&] { return !views[i]->session().loadError() && !views[i]->session().loading(); }, 20s));
    EXPECT_TRUE(waitForTitle(*views[i], service));
    EXPECT_EQ(uitest::findLabel(*views[i], "صفحه باز نشد"), nullptr);
  }
  EXPECT_FALSE(webProcesses().count(crashed));
}

TEST_F(BrowserPageTest, AddressClassesThroughARealWebView) {
  ServiceTabView* view = openLinksPage();
  ASSERT_NE(view, nullptr);
  auto* web = webOf(*view);
  auto clickLink = [&](const char* id) {
    runScript(web, std::string("document.getElementById('") + id + "').click();");
  };
  clickLink("ext");  // another site: the system browser, the tab stays
  EXPECT_TRUE(testsupport::waitFor([&] { return !launcher()->launched.empty(); }, 20s));
  EXPECT_EQ(launcher()->launched, (std::vector<std::string>{"https://outside.localhost:" + std::to_string(panel.port()) + "/x"}));
  clickLink("mail");  // not a web address: refused
  EXPECT_EQ(launcher()->launched.size(), 1u);
  EXPECT_FALSE(view->session().loadError());
  clickLink("sub");  // an own host: followed in the tab
  EXPECT_TRUE(waitForRequest("docs"));
  // The page clicked "mail" first: it was decided before "sub" was.
  EXPECT_EQ(launcher()->launched.size(), 1u);
  EXPECT_FALSE(view->session().loadError());
}

// Back goes back inside the tab while its web view can, then shows the
// panel; the page stays behind it.
TEST_F(BrowserPageTest, BackGoesBackInTheTabThenShowsThePanel) {
  ServiceTabView* view = openLinksPage();
  ASSERT_NE(view, nullptr);
  BrowserPage& page = *host->page();
  auto* web = webOf(*view);
  auto uri = [&] {
    const char* u = webkit_web_view_get_uri(web);
    return std::string(u ? u : "");
  };
  const std::string links = uri();
  ASSERT_NE(links.find("/svc/links"), std::string::npos) << links;
  runScript(web, "document.getElementById('sub').click();");
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return uri().find("/svc/docs") != std::string::npos && view->webView()->canGoBack(); }, 20s))
      << uri();
  ASSERT_TRUE(hub.servicesInFront());

  page.handleBrowserBack();
  EXPECT_TRUE(testsupport::waitFor([&] { return uri() == links; }, 20s)) << uri();
  EXPECT_TRUE(hub.servicesInFront()) << "the first back left the tab";
  EXPECT_EQ(page.model().serviceTabCount(), 1);

  ASSERT_TRUE(testsupport::waitFor([&] { return !view->webView()->canGoBack(); }, 10s));
  page.handleBrowserBack();
  EXPECT_FALSE(hub.servicesInFront());
  EXPECT_EQ(host->page(), &page);
  EXPECT_EQ(uri(), links);
}

// A 401 for the main page reads the subscriptions again and ends the tab's
// session with its message; the refused answer is no load error.
TEST_F(BrowserPageTest, AnUnauthorizedMainPageEndsTheSession) {
  panel.on("GET", "/svc/expired", Answer::raw(401, htmlPage("expired"), "text/html"));
  panel.onApi("GET", "/subscriptions/me", Answer::json(200, subscriptionList({"expired"})));
  BrowserPage& page = open(sub("s-expired", "expired"));
  auto* view = page.tabView(page.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForRequest("expired"));
  // Read while the tab lives: the page and its view go with the session.
  bool loadError = false;
  EXPECT_TRUE(testsupport::waitFor(
      [&] {
        BrowserPage* shownPage = host->page();
        if (!shownPage) return true;
        if (auto* tab = shownPage->tabView(shownPage->model().findTab("s-expired"))) {
          loadError |= tab->session().loadError();
        }
        return false;
      },
      20s))
      << "the tab stayed";
  EXPECT_FALSE(loadError);
  EXPECT_FALSE(hub.pendingRequest());
  EXPECT_FALSE(panel.requestsTo(std::string(FakePanel::kApiBase) + "/subscriptions/me").empty());
  EXPECT_EQ(snackText(), testsupport::withoutZwnj("نشست این سرویس تمام شد. دوباره باز کنید."));
}

// The web view's download goes to the program, which fetches the file with
// the tab's cookies and saves it under the download folder.
TEST_F(BrowserPageTest, ADownloadFromAPageIsSavedEndToEnd) {
  ServiceTabView* view = openLinksPage();
  ASSERT_NE(view, nullptr);
  runScript(webOf(*view), "document.getElementById('file').click();");
  ASSERT_TRUE(testsupport::waitFor([&] { return snacks.size() >= 2; }, 30s));
  EXPECT_EQ(testsupport::withoutZwnj(snacks[0].text), "در حال دانلود…");
  EXPECT_EQ(snacks[0].durationMs, 30000u);
  const fs::path saved = fs::path(g_get_home_dir()) / "Downloads" / "Talvero" / "گزارش.pdf";
  // The path isolated left to right, so its leading "/" shows at its start.
  EXPECT_EQ(snacks[1].text, "ذخیره شد: " + displayedPath(saved.string()));
  EXPECT_EQ(snacks[1].durationMs, 6000u);
  EXPECT_EQ(snacks[1].action, "باز کردن");
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "%PDF-1.4 report");
  // The program's own fetch carried the session cookies.
  bool withCookies = false;
  for (const auto& r : requestsFor("report")) {
    withCookies |= cookies(r).find(std::string("zr_user=") + kToken) != std::string::npos &&
                   cookies(r).find("zr_ws_links=s-links") != std::string::npos;
  }
  EXPECT_TRUE(withCookies);
  EXPECT_FALSE(view->session().loadError());
  fs::remove(saved);
}

// A link's own name for its file (the download attribute) names the saved
// file, ahead of its address.
TEST_F(BrowserPageTest, ADownloadLinkNamesItsFile) {
  const fs::path saved = fs::path(g_get_home_dir()) / "Downloads" / "Talvero" / "تراز.csv";
  fs::remove(saved);
  ServiceTabView* view = openLinksPage();
  ASSERT_NE(view, nullptr);
  runScript(webOf(*view), "document.getElementById('named').click();");
  ASSERT_TRUE(testsupport::waitFor([&] { return snacks.size() >= 2; }, 30s));
  EXPECT_EQ(snacks[1].text, "ذخیره شد: " + displayedPath(saved.string()));
  std::ifstream in(saved, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "a,b\n1,2\n");
  fs::remove(saved);
}

TEST_F(BrowserPageTest, LoadErrorViewAndRetry) {
  BrowserPage& page = open(sub("s-broken", "broken"));
  auto* view = page.tabView(page.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return view->session().loadError(); }, 20s));
  EXPECT_TRUE(testsupport::waitFor([&] { return uitest::findLabel(window, "صفحه باز نشد") != nullptr; }, 10s));
  screenshots("browser_load_error");

  // The retry asks for the page again (it never loaded, so a plain reload
  // would load nothing); the error goes when the load starts.
  const std::size_t asked = panel.requestsTo("/svc/broken").size();
  panel.on("GET", "/svc/broken", Answer::raw(200, htmlPage("back"), "text/html"));
  uitest::click(*uitest::findButton(window, "تلاش مجدد"));
  ASSERT_TRUE(testsupport::waitFor([&] { return !view->session().loadError() && !view->session().loading(); }, 20s));
  EXPECT_EQ(uitest::findLabel(window, "صفحه باز نشد"), nullptr);
  EXPECT_TRUE(testsupport::waitFor([&] { return panel.requestsTo("/svc/broken").size() > asked; }, 20s))
      << "the retry asked for nothing";
}

TEST_F(BrowserPageTest, PickerListsServicesAndNoTokenReachesTheDisk) {
  panel.onApi("GET", "/subscriptions/me", Answer::json(200, subscriptionList({"chat", "draw"})));
  BrowserPage& page = open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  page.newTab();
  ASSERT_TRUE(testsupport::waitFor([&] { return uitest::findLabel(window, "باز است") != nullptr; }, 10s));
  screenshots("browser_picker");

  // The draw card opens in the empty tab's place.
  auto cards = uitest::findAll<PanelCard>(window);
  PanelCard* draw = nullptr;
  for (auto* card : cards) {
    if (card->get_accessible()->get_name() == "سرویس draw" || uitest::findLabel(*card, "draw")) draw = card;
  }
  ASSERT_NE(draw, nullptr);
  uitest::click(*uitest::findAll<Gtk::Button>(*draw).front());
  const std::vector<std::string> both{"s-chat", "s-draw"};
  EXPECT_TRUE(testsupport::waitFor([&] { return titles(page) == both; }, 10s)) << testing::PrintToString(titles(page));
  ASSERT_TRUE(waitForRequest("draw"));
  // Both pages have loaded and show.
  ASSERT_TRUE(testsupport::waitFor(
      [&] {
        for (const auto& t : page.model().tabs()) {
          if (!t->status->ready()) return false;
        }
        return true;
      },
      20s));
  uitest::waitForFrame(window);

  // Nowhere on disk: the data, config and cache folders and the temporary folder.
  for (const char* dir : {g_get_user_data_dir(), g_get_user_config_dir(), g_get_user_cache_dir(), g_get_tmp_dir()}) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (!it->is_regular_file(ec) || it->file_size(ec) > 64 * 1024 * 1024) continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(content.find(kToken), std::string::npos) << it->path();
    }
  }
}


// A page of its own beside the host's, watching the given proxy controller
// and login; it serves the hub's current request.
class BrowserPageEndTest : public BrowserPageTest {
 protected:
  std::unique_ptr<BrowserPage> ownPage(const Subscription& s, ProxyController& proxy, AuthController* auth,
                                       ServiceSessionTiming timing = {}) {
    hub.openService(s, *s.workspace);
    testsupport::runQueued();
    BrowserDeps deps = baseDeps();
    deps.session.timing = timing;
    deps.proxy = &proxy;
    deps.auth = auth;
    deps.navigator.navigatorFor = [this](const Gtk::Widget&) {
      InAppNavigator navigator;
      navigator.showSnack = [this](const std::string& text) { snacks.push_back({text, 0, ""}); };
      return navigator;
    };
    auto page = std::make_unique<BrowserPage>(s, *s.workspace, deps);
    ownWindow.add(*page);
    ownWindow.show_all();
    testsupport::runQueued();
    return page;
  }
  void dropPage(std::unique_ptr<BrowserPage>& page) {
    if (page && page->get_parent()) ownWindow.remove();
    page.reset();
    testsupport::runQueued();
  }
  bool requestEnded(int id) {
    return testsupport::waitFor([&] { return hub.requestId() != id || !hub.pendingRequest(); }, 10s);
  }
  Gtk::Window ownWindow;
};

// Turning proxy mode on or off while the page lives ends the page with the
// proxy message.
TEST_F(BrowserPageEndTest, AProxyChangeEndsThePage) {
  testsupport::ProxyTestWorld world("browser_proxy_change");
  world.routes.addServer("s1", "Frankfurt", testsupport::vlessLinkTo(world.panel.port()));
  testsupport::RecordingWebViewEnvironment web;
  ProxyController proxy(world.controllerOptions(web));
  ProxyServer server;
  server.id = "s1";
  server.label = "Frankfurt";

  struct Case {
    const char* name;
    bool connectedAtOpen;
  };
  for (const Case c : {Case{"switched on", false}, Case{"switched off", true}}) {
    SCOPED_TRACE(c.name);
    snacks.clear();
    if (c.connectedAtOpen) {
      runUntilComplete(proxy.connectProxy(server));
      ASSERT_TRUE(proxy.connected()) << proxy.error().value_or("");
    }
    auto page = ownPage(sub("s-chat", "chat"), proxy, nullptr);
    const int id = hub.requestId();
    ASSERT_TRUE(hub.pendingRequest());
    testsupport::runQueued();
    EXPECT_FALSE(page->leaving());
    EXPECT_EQ(hub.requestId(), id);
    ASSERT_TRUE(hub.pendingRequest());

    if (c.connectedAtOpen) {
      runUntilComplete(proxy.stopProxy());
    } else {
      runUntilComplete(proxy.connectProxy(server));
    }
    ASSERT_EQ(proxy.connected(), !c.connectedAtOpen) << proxy.error().value_or("");
    EXPECT_TRUE(page->leaving());
    EXPECT_TRUE(requestEnded(id));
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(testsupport::withoutZwnj(snacks[0].text),
              testsupport::withoutZwnj("اتصالِ پروکسی عوض شد؛ سرویس را دوباره باز کنید."));
    dropPage(page);
  }
  runUntilComplete(proxy.stopProxy(true));
  testsupport::waitFor([] { return testsupport::liveStandinChildren().empty(); }, 5s);
  testsupport::ProxyTestWorld::expectNoCoreLeft();
}

// The end of the login ends the page, without a message.
TEST_F(BrowserPageEndTest, LogoutEndsThePage) {
  AuthEnvironment env;
  env.api = &api;
  env.settings = &settings;
  env.isVpnActive = [] { return false; };
  env.stopProxyFullReset = [] {};
  env.resetDeviceKeyRegistration = [] {};
  AuthController auth(env);
  panel.onApi("GET", "/profile", Answer::json(404, {{"error", "none"}}));
  runUntilComplete(auth.finishLogin(Session{kToken, {}}));
  ASSERT_EQ(auth.status(), AuthStatus::authenticated);

  auto page = ownPage(sub("s-chat", "chat"), idleProxy, &auth);
  const int id = hub.requestId();
  // A profile reload keeps the login: the page stays.
  runUntilComplete(auth.loadProfile());
  testsupport::runQueued();
  EXPECT_FALSE(page->leaving());
  ASSERT_TRUE(hub.pendingRequest());
  EXPECT_EQ(hub.requestId(), id);

  runUntilComplete(auth.logout());
  ASSERT_EQ(auth.status(), AuthStatus::unauthenticated);
  EXPECT_TRUE(page->leaving());
  EXPECT_TRUE(requestEnded(id));
  testsupport::runQueued();
  EXPECT_TRUE(snacks.empty()) << snacks.front().text;
  dropPage(page);

  // A page opened once the login has ended leaves as soon as it is shown.
  page = ownPage(sub("s-draw", "draw"), idleProxy, &auth);
  const int late = hub.requestId();
  EXPECT_NE(late, id);
  EXPECT_TRUE(page->leaving());
  EXPECT_TRUE(requestEnded(late));
  EXPECT_TRUE(snacks.empty()) << snacks.front().text;
  dropPage(page);
}

// The overlay covers a page that is slow to answer only up to its limit
// (counted on the app clock from the start of the load); the page shows when
// it comes.
TEST_F(BrowserPageEndTest, TheLoadingOverlayEndsAtItsLimit) {
  testsupport::VirtualClock clock;
  panel.on("GET", "/svc/slow", Answer::raw(200, htmlPage("slow"), "text/html").after(6s));
  ServiceSessionTiming timing;
  timing.loadingLimit = 1500ms;
  auto page = ownPage(sub("s-slow", "slow"), idleProxy, nullptr, timing);
  auto* view = page->tabView(page->model().current());
  ASSERT_NE(view, nullptr);
  auto overlay = [&] {
    for (auto* revealer : uitest::findAll<Gtk::Revealer>(*view)) {
      if (revealer->get_reveal_child()) return true;
    }
    return false;
  };
  ASSERT_TRUE(waitForRequest("slow"));
  EXPECT_TRUE(view->session().loading());
  EXPECT_TRUE(overlay());
  clock.advance(1499ms);
  EXPECT_TRUE(view->session().loading());
  EXPECT_TRUE(overlay());
  clock.advance(1ms);
  EXPECT_FALSE(view->session().loading()) << "the overlay waited for the page";
  EXPECT_FALSE(overlay());
  EXPECT_FALSE(view->session().loadError());

  EXPECT_TRUE(waitForTitle(webOf(*view), "slow"));
  EXPECT_FALSE(view->session().loadError());
  EXPECT_FALSE(overlay());
  dropPage(page);
}

// A download link whose answer is late: the program takes the download
// over at once and gives up at its response limit with the failure text.
TEST_F(BrowserPageEndTest, ADownloadWhoseAnswerIsLateFailsAtItsLimit) {
  panel.on("GET", "/svc/report", Answer::raw(200, "%PDF-1.4 report", "application/pdf").after(20s));
  ServiceSessionTiming timing;
  timing.downloadResponse = 500ms;
  auto page = ownPage(sub("s-links", "links"), idleProxy, nullptr, timing);
  auto* view = page->tabView(page->model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(testsupport::waitFor([&] { return titleOf(webOf(*view)) == "links" && !view->session().loading(); }, 20s));
  snacks.clear();
  runScript(webOf(*view), "document.getElementById('file').click();");
  ASSERT_TRUE(testsupport::waitFor([&] { return snacks.size() >= 2; }, 10s)) << "the download was not given up";
  EXPECT_EQ(testsupport::withoutZwnj(snacks[0].text), "در حال دانلود…");
  EXPECT_EQ(testsupport::withoutZwnj(snacks[1].text), "دانلود نشد. دوباره تلاش کنید.");
  dropPage(page);
}

// A download link whose connection drops before any answer fails at once,
// without waiting for the limit.
TEST_F(BrowserPageTest, ADownloadWithoutAnAnswerFailsAtOnce) {
  panel.on("GET", "/svc/report", Answer::dropConnection());
  ServiceTabView* view = openLinksPage();
  ASSERT_NE(view, nullptr);
  runScript(webOf(*view), "document.getElementById('file').click();");
  ASSERT_TRUE(testsupport::waitFor([&] { return snacks.size() >= 2; }, 20s)) << "the failure was not told";
  EXPECT_EQ(testsupport::withoutZwnj(snacks[0].text), "در حال دانلود…");
  EXPECT_EQ(testsupport::withoutZwnj(snacks[1].text), "دانلود نشد. دوباره تلاش کنید.");
  EXPECT_FALSE(view->downloads().downloading());
}

// Below 720 the top bar gives way to the options menu; its reload item
// follows the current tab.
TEST_F(BrowserPageTest, NarrowPageHasTheOptionsMenu) {
  BrowserPage& page = open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  ASSERT_TRUE(testsupport::waitFor([&] { return page.model().current()->status->ready(); }, 20s));
  window.present();
  auto resize = [&](int width) {
    window.resize(width, 680);
    EXPECT_TRUE(testsupport::waitFor([&] { return page.get_allocated_width() == width; }, 10s)) << width;
    uitest::waitForFrame(window);
  };
  auto menuButton = [&]() -> Gtk::MenuButton* {
    for (auto* b : uitest::findAll<Gtk::MenuButton>(window)) {
      if (b->get_mapped()) return b;
    }
    return nullptr;
  };
  // The menu's items: (text, enabled).
  auto items = [&] {
    std::vector<std::pair<std::string, bool>> out;
    Gtk::MenuButton* button = menuButton();
    if (!button || !button->get_popup()) return out;
    for (auto* child : button->get_popup()->get_children()) {
      auto* item = dynamic_cast<Gtk::MenuItem*>(child);
      if (item) out.push_back({testsupport::withoutZwnj(item->get_label().raw()), item->get_sensitive()});
    }
    return out;
  };
  auto topReloadShown = [&] {
    for (auto* b : uitest::findAll<Gtk::Widget>(window)) {
      if (b->get_mapped() && b->get_tooltip_text() == "بارگذاری مجدد") return true;
    }
    return false;
  };

  resize(720);
  EXPECT_EQ(menuButton(), nullptr);
  EXPECT_TRUE(topReloadShown());

  resize(719);
  ASSERT_NE(menuButton(), nullptr);
  EXPECT_EQ(testsupport::withoutZwnj(menuButton()->get_tooltip_text().raw()), testsupport::withoutZwnj("گزینه‌ها"));
  EXPECT_FALSE(topReloadShown());
  using Items = std::vector<std::pair<std::string, bool>>;
  const std::string reload = "بارگذاری مجدد", add = "تب جدید", close = testsupport::withoutZwnj("بستنِ این تب"),
                    back = "بازگشت به پنل";
  EXPECT_EQ(items(), (Items{{testsupport::withoutZwnj("سرویس chat · " + formatDaysLeft(12)), false},
                            {reload, true},
                            {add, true},
                            {close, true},
                            {back, true}}));
  screenshots("browser_narrow");

  // The empty tab: no header, nothing to reload.
  page.newTab();
  const Items emptyTab{{reload, false}, {add, true}, {close, true}, {back, true}};
  testsupport::waitFor([&] { return items() == emptyTab; }, 10s);
  EXPECT_EQ(items(), emptyTab);
  // Back on the service's tab the reload comes back.
  page.selectTab(page.model().tabs()[0]);
  testsupport::waitFor([&] { return items().size() > 1 && items()[1] == std::make_pair(reload, true); }, 10s);
  ASSERT_FALSE(items().empty());
  EXPECT_EQ(items()[1], std::make_pair(reload, true));

  resize(1000);
  EXPECT_EQ(menuButton(), nullptr);
}

TEST_F(BrowserPageTest, PickerFetchFailureShowsANoticeAndRetries) {
  // Not a list: a failure without a message of the panel's.
  panel.onApi("GET", "/subscriptions/me", Answer::json(200, {{"items", 1}}));
  BrowserPage& page = open(sub("s-chat", "chat"));
  ASSERT_TRUE(waitForRequest("chat"));
  page.newTab();
  const std::string failed = "فهرستِ اشتراک‌ها دریافت نشد.";
  auto labelShown = [&](const std::string& text) {
    for (auto* label : uitest::findAll<Gtk::Label>(window)) {
      if (label->get_mapped() && testsupport::withoutZwnj(label->get_text().raw()) == testsupport::withoutZwnj(text)) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(testsupport::waitFor([&] { return labelShown(failed); }, 10s));
  EXPECT_FALSE(labelShown("باز است"));
  screenshots("browser_picker_failed");

  panel.onApi("GET", "/subscriptions/me", Answer::json(200, subscriptionList({"chat"})));
  const std::size_t asked = panel.requestsTo(std::string(FakePanel::kApiBase) + "/subscriptions/me").size();
  Gtk::Button* retry = nullptr;
  for (auto* b : uitest::findAll<Gtk::Button>(window)) {
    if (b->get_mapped() && uitest::findLabel(*b, "تلاش مجدد")) retry = b;
  }
  ASSERT_NE(retry, nullptr);
  uitest::click(*retry);
  EXPECT_TRUE(testsupport::waitFor([&] { return labelShown("باز است"); }, 10s));
  EXPECT_FALSE(labelShown(failed));
  EXPECT_GT(panel.requestsTo(std::string(FakePanel::kApiBase) + "/subscriptions/me").size(), asked);
}

// Six services open and the empty tab's picker: a seventh service's card
// says there is no room and cannot be tapped.
TEST_F(BrowserPageTest, PickerCardWithoutRoomIsDisabled) {
  panel.onApi("GET", "/subscriptions/me", Answer::json(200, subscriptionList({"chat", "video"})));
  BrowserPage& page = open(sub("s-chat", "chat"));
  for (const char* service : {"draw", "code", "mail", "docs", "music"}) {
    spawn(page.openServiceTab(nullptr, sub(std::string("s-") + service, service), *sub("x", service).workspace));
  }
  ASSERT_EQ(page.model().serviceTabCount(), 6);
  page.newTab();
  ASSERT_TRUE(testsupport::waitFor([&] { return uitest::findLabel(window, "جا نیست") != nullptr; }, 10s));
  PanelCard* video = nullptr;
  PanelCard* chat = nullptr;
  for (auto* card : uitest::findAll<PanelCard>(window)) {
    if (card->get_accessible()->get_name() == "video") video = card;
    if (card->get_accessible()->get_name() == "chat") chat = card;
  }
  ASSERT_TRUE(video && chat);
  EXPECT_NE(uitest::findLabel(*video, "جا نیست"), nullptr);
  EXPECT_TRUE(uitest::findAll<Gtk::Button>(*video).empty());
  EXPECT_NEAR(video->get_opacity(), 0.5, 0.01);
  // The open service's card still selects its tab.
  EXPECT_NE(uitest::findLabel(*chat, "باز است"), nullptr);
  EXPECT_FALSE(uitest::findAll<Gtk::Button>(*chat).empty());
  EXPECT_NEAR(chat->get_opacity(), 1.0, 0.01);
  EXPECT_EQ(page.model().findTab("s-video"), nullptr);
}

// The page scripts run in the real pages: an object URL stays readable after
// it is revoked, and the theme follows the system where the host asks for it.
TEST_F(BrowserPageTest, ThePageScriptsRunInTheServicePages) {
  for (const char* name : {"chatgpt", "grok"}) {
    panel.on("GET", std::string("/svc/") + name, Answer::raw(200, htmlPage(name), "text/html"));
  }
  const Subscription link = workspaceLink();
  struct Case {
    Subscription subscription;
    const char* loaded;  // the page's title
    const char* theme;   // local storage and the page's own cookies
  };
  const Case cases[] = {
      {sub("s-gpt", "chatgpt"), "chatgpt", "theme:system|codex_appearance_theme=system"},
      {sub("s-grok", "grok"), "grok", "theme:system|"},
      {sub("s-chat", "chat"), "chat", "theme:null|"},
      {link, "proxy", "theme:system|codex_appearance_theme=system"},
  };
  BrowserPage& page = open(cases[0].subscription);
  for (size_t i = 1; i < std::size(cases); ++i) {
    spawn(page.openServiceTab(nullptr, cases[i].subscription, *cases[i].subscription.workspace));
  }
  ASSERT_TRUE(testsupport::waitFor(
      [&] { return page.model().serviceTabCount() == static_cast<int>(std::size(cases)); }, 10s));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loaded);
    auto* view = page.tabView(page.model().findTab(c.subscription.id));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForTitle(*view, c.loaded, 30s));
    auto* web = webOf(*view);
    EXPECT_EQ(titleAfter(web, "document.title='theme:'+localStorage.getItem('theme')+'|'+document.cookie;",
                         startsWith("theme:")),
              c.theme);
    EXPECT_EQ(titleAfter(web,
                         "var u=URL.createObjectURL(new Blob(['kept']));URL.revokeObjectURL(u);"
                         "fetch(u).then(function(r){return r.text();}).then(function(t){document.title='blob:'+t;},"
                         "function(){document.title='blob:gone';});",
                         startsWith("blob:")),
              "blob:kept");
  }
}

// The first request of the service page: the session cookie always, the
// choice cookie except for a workspace link.
TEST_F(BrowserPageTest, AWorkspaceLinkGetsOneCookieOtherPagesTwo) {
  const Subscription link = workspaceLink();
  struct Case {
    Subscription subscription;
    std::string path;
    std::vector<std::string> cookies;
  };
  const Case cases[] = {
      {link, "/api/workspace/5/proxy", {std::string("zr_user=") + kToken}},
      {sub("s-chat", "chat"), "/svc/chat", {std::string("zr_user=") + kToken, "zr_ws_chat=s-chat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    open(c.subscription);
    ASSERT_TRUE(testsupport::waitFor([&] { return !panel.requestsTo(c.path).empty(); }, 20s));
    std::vector<std::string> sent;
    std::istringstream in(cookies(panel.requestsTo(c.path).front()));
    for (std::string cookie; std::getline(in, cookie, ';');) {
      cookie.erase(0, cookie.find_first_not_of(' '));
      if (!cookie.empty()) sent.push_back(cookie);
    }
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, c.cookies);
    // The next case opens a page of its own.
    hub.endRequest(hub.requestId());
    ASSERT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 10s));
  }
}

// A link with a blank target to an own host loads in the tab's own view.
TEST_F(BrowserPageTest, ANewWindowLoadsInTheSameView) {
  panel.on("GET", "/svc/popups",
           Answer::raw(200, htmlPage("popups", "<a id=blank target=_blank href='/svc/docs'>docs</a>"), "text/html"));
  BrowserPage& page = open(sub("s-popups", "popups"));
  auto* view = page.tabView(page.model().current());
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(waitForTitle(*view, "popups", 30s));
  auto* web = webOf(*view);
  runScript(web, "document.getElementById('blank').click();");
  EXPECT_TRUE(waitForRequest("docs"));
  EXPECT_TRUE(waitForTitle(web, "docs"));
  EXPECT_EQ(page.model().tabs().size(), 1u);
  EXPECT_EQ(page.tabView(page.model().current()), view);
  EXPECT_EQ(view->webView()->widget(), GTK_WIDGET(web));
  EXPECT_FALSE(view->session().loadError());
  EXPECT_TRUE(launcher()->launched.empty());

  // window.open likewise: the address loads in this view.
  panel.on("GET", "/svc/opened", Answer::raw(200, htmlPage("opened", "<p>opened</p>"), "text/html"));
  runScript(web, "window.open('/svc/opened');");
  EXPECT_TRUE(waitForTitle(web, "opened"));
  EXPECT_EQ(page.model().tabs().size(), 1u);
  EXPECT_TRUE(launcher()->launched.empty());
}

// A heartbeat that finds the subscription still active keeps the tab; one
// that finds it ended closes the tab with the reason; a 401 closes it without
// a word.
TEST_F(BrowserPageTest, HeartbeatAnswersKeepOrCloseTheTab) {
  struct Case {
    const char* name;
    Answer answer;
    bool closes;
    const char* snack;
  };
  const Case cases[] = {
      {"active", Answer::json(200, {{"subscription", {{"isActive", true}}}}), false, ""},
      {"401", Answer::json(401, {{"error", "expired"}}), true, ""},
      {"ended", Answer::json(200, {{"subscription", {{"isActive", false}}}}), true, "اشتراک این سرویس دیگر فعال نیست."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    panel.onApi("GET", "/me/heartbeat", c.answer);
    BrowserPage& page = host->page() ? *host->page() : open(sub("s-chat", "chat"));
    auto* view = page.tabView(page.model().current());
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(waitForRequest("chat"));
    ASSERT_TRUE(testsupport::waitFor([&] { return view->session().ready(); }, 20s));
    const std::size_t beats = panel.requestsTo(std::string(FakePanel::kApiBase) + "/me/heartbeat").size();
    // The tick ends once the answer is handled; a close follows on the next
    // turn of the loop.
    runUntilComplete(view->session().heartbeatTick());
    ASSERT_GT(panel.requestsTo(std::string(FakePanel::kApiBase) + "/me/heartbeat").size(), beats);
    if (!c.closes) {
      testsupport::runQueued();
      ASSERT_NE(host->page(), nullptr);
      EXPECT_EQ(page.model().serviceTabCount(), 1);
      continue;
    }
    EXPECT_TRUE(testsupport::waitFor([&] { return host->page() == nullptr; }, 20s));
    EXPECT_FALSE(hub.pendingRequest());
    EXPECT_EQ(snackText(), testsupport::withoutZwnj(c.snack));
  }
}

}  // namespace
}  // namespace talvero
