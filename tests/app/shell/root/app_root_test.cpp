// AppRoot and its gate in a window, against the in-process fake panel: the
// splash, the offline screen and its retry, the panel shell's slot, the
// theme switch from the title bar; screenshots of each.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/messenger.h"
#include "app/ui/kit/components.h"
#include "app/shell/root/app_logo.h"
#include "app/shell/root/app_root.h"
#include "app/services/hub/open_service_hub.h"
#include "app/shell/root/offline_screen.h"
#include "app/shell/root/splash_screen.h"
#include "tests/support/world/panel_world.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::FakePanel;
using uitest::waitForFrame;


// Takes the limit as a plain int of milliseconds, 10 s unless given, and hands back the result of
// testsupport::waitFor, so a test can stop with ASSERT_TRUE when the time runs out.
bool waitFor(const std::function<bool()>& done, int ms = 10000) {
  return testsupport::waitFor(done, std::chrono::milliseconds(ms));
}

class AppRootTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    uitest::initUi();
    // Without the variable the logo path stays as it was and the tests still run; none of them
    // checks the logo's pixels.
    if (const char* bundle = g_getenv("TALVERO_BUNDLE_DIR")) {
      setAppLogoPathForTests(std::string(bundle) + "/data/logo.png");
    }
  }

  // Builds the controllers and the root and shows the window, but spawns no bootstrapSession():
  // each test does that itself once its routes are set, or leaves it out to stay on the splash.
  void start(bool dark = false, AuthGate::Pages pages = {}) {
    auto auth = std::make_unique<AuthController>(world.authEnvironment());
    storedTheme = dark ? "dark" : "light";
    ThemeModeStore store;
    // Both lambdas work on the fixture's storedTheme when they are called, so a theme chosen in
    // the window can be read back from that field.
    store.read = [this]() -> Task<std::optional<std::string>> { co_return storedTheme; };
    store.write = [this](std::string value) -> Task<void> {
      storedTheme = value;
      co_return;
    };
    auto theme = createThemeController(store);
    // Both controllers are moved into the root, so from here on tests reach them through
    // authController() and themeController(). The widget is managed: the window's container owns
    // it and `root` only points to it.
    root = Gtk::make_managed<AppRoot>(std::move(auth), std::move(theme), hub, titleBarHooks, engine::messenger(),
                                      std::move(pages));
    window.set_default_size(900, 640);
    window.add(*root);
    window.show_all();
    waitForFrame(window);
  }

  void TearDown() override {
    // Taking the root out of the window destroys it while the world, the hub and the hooks it was
    // given still exist; `root` must not be used after this.
    window.remove();
    // Tests that went dark would otherwise leave their palette to the next test in the process.
    applyPalette(Brightness::light);
  }

  template <class T>
  T* screenOf() {
    // Null when the gate shows another kind of screen, so it serves both as a check and as access.
    // Ask again after every wait, since the gate may have replaced the screen.
    return dynamic_cast<T*>(root->gate().current());
  }

  // Declared first and so destroyed last, after the window and the hub; `panel` below refers into
  // it and has to follow it.
  testsupport::PanelWorld world{testing::UnitTest::GetInstance()->current_test_info()->name(), std::nullopt, 2s};
  testsupport::FakePanel& panel = world.panel;
  std::optional<std::string> storedTheme;
  OpenServiceHub hub;
  TitleBarHooksSlot titleBarHooks;
  Gtk::Window window;
  AppRoot* root = nullptr;
};

TEST_F(AppRootTest, SplashWhileUnknownThenOfflineAndRetry) {
  start();
  panel.onApi("GET", "/products", Answer::dropConnection());
  ASSERT_NE(screenOf<SplashScreen>(), nullptr);
  // Before the session check the splash is bare; a message belongs to the preparing state that the
  // next test reaches.
  EXPECT_FALSE(screenOf<SplashScreen>()->message().has_value());
  EXPECT_NE(uitest::findLabel(*root, "تالورو"), nullptr) << "the title bar's name";
  waitForFrame(window);  // the pulse under way
  uitest::screenshot(window, "splash-light");

  spawn(root->authController().bootstrapSession());
  ASSERT_TRUE(waitFor([&] { return screenOf<OfflineScreen>() != nullptr; }));
  EXPECT_TRUE(uitest::findLabel(*root, "اتصال به اینترنت برقرار نیست"));
  EXPECT_TRUE(uitest::findLabel(*root, "تلاش مجدد"));
  uitest::screenshot(window, "offline-light");

  // The panel answers again, slowly: the button shows the check until it ends.
  panel.clearRoutes();
  // The 1.5 s delay holds the busy state open long enough to be seen and photographed; an
  // immediate answer could end it between two polls.
  panel.onApi("GET", "/products", Answer::json(200, nlohmann::ordered_json::array()).after(1500ms));
  uitest::click(screenOf<OfflineScreen>()->retryButton());
  ASSERT_TRUE(waitFor([&] { return screenOf<OfflineScreen>() && screenOf<OfflineScreen>()->busy(); }, 3000));
  EXPECT_TRUE(screenOf<OfflineScreen>()->retryButton().loading());
  EXPECT_TRUE(uitest::findLabel(*root, "در حال بررسی…"));
  uitest::screenshot(window, "offline-retrying");
  // This test stored no token, so a check that gets through ends at the login screen.
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::login; }));
}

// A page that tells when it is destroyed.
class ProbePage : public Gtk::Label {
 public:
  ProbePage(const char* text, bool* gone) : Gtk::Label(text), gone_(gone) {}
  ~ProbePage() override { *gone_ = true; }

 private:
  // Borrowed and written in the destructor, so the bool has to outlive the page.
  bool* gone_;
};

TEST_F(AppRootTest, PreparingSplashThenThePanelShellThenLoginDestroysTheShell) {
  bool shellGone = false;
  int shellsBuilt = 0;
  AuthGate::Pages pages;
  pages.panelShell = [&](AuthController&) -> Gtk::Widget* {
    ++shellsBuilt;
    return Gtk::make_managed<ProbePage>("panel-shell", &shellGone);
  };
  start(false, std::move(pages));
  // The heartbeat below succeeds while the profile fails: the session holds, but the gate has no
  // profile to open the shell with.
  panel.onApi("GET", "/profile", Answer::json(503, {{"error", "down"}}));
  world.secure.write("access_token", "t-1", [](std::optional<std::string>) {});
  panel.onApi("GET", "/me/heartbeat", Answer::json(200, {{"ok", true}}));
  spawn(root->authController().bootstrapSession());
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::splashPreparing; }));
  // The profile's refusal is in (a request sent after it has its answer).
  ASSERT_TRUE(waitFor([&] { return world.callsTo("/profile") >= 1; }));
  bool roundTrip = false;
  // callsTo() counts a request on arrival, before its answer is handled. This later request and
  // the emptied queue give the 503 time to take effect, so the check that the screen did not
  // change means something.
  spawnWithCallback([](ApiClient& api) -> Task<void> { co_await api.apiGet("/round-trip"); }(*world.api), nullptr,
                    [&roundTrip](std::exception_ptr) { roundTrip = true; });
  ASSERT_TRUE(waitFor([&] { return roundTrip; }));
  testsupport::runQueued();
  // The profile did not load: the splash with its message stays.
  EXPECT_EQ(root->gate().screen(), GateScreen::splashPreparing);
  EXPECT_TRUE(uitest::findLabel(*root, "در حال آمادهسازی…"));
  uitest::screenshot(window, "splash-preparing-light");

  panel.onApi("GET", "/profile",
              Answer::json(200, {{"id", "u1"}, {"phone", "09120000000"}, {"profileComplete", true}}));
  spawn(root->authController().loadProfile());
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::panelShell; }));
  EXPECT_TRUE(uitest::findLabel(*root, "panel-shell"));
  EXPECT_EQ(shellsBuilt, 1);

  // Logout: the login screen takes its place and the shell is destroyed at
  // once (nothing of it keeps listening).
  panel.onApi("POST", "/auth/logout", Answer::json(200, {{"ok", true}}));
  spawn(root->authController().logout());
  ASSERT_TRUE(waitFor([&] { return root->gate().screen() == GateScreen::login; }));
  // Checked without a further wait: by the time the gate reports login, the shell must already be
  // gone.
  EXPECT_TRUE(shellGone);
}

TEST_F(AppRootTest, TitleBarThemeButtonSwitchesTheWholeWindow) {
  start();
  panel.onApi("GET", "/products", Answer::dropConnection());
  spawn(root->authController().bootstrapSession());
  ASSERT_TRUE(waitFor([&] { return screenOf<OfflineScreen>() != nullptr; }));
  waitForFrame(window);
  TitleBarButton* theme = root->frame().titleBar().themeButton();
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->tooltip(), "حالت تیره");
  theme->activate();
  ASSERT_TRUE(waitFor([&] { return root->themeController().isDark(); }));
  // The controller turns dark first; the window's style class and the new tooltip may follow
  // later, so they get a wait of their own.
  uitest::waitUntil(
      [&] {
        return window.get_style_context()->has_class("theme-dark") &&
               root->frame().titleBar().themeButton()->tooltip() == "حالت روشن";
      },
      "the dark window and its title bar");
  EXPECT_TRUE(window.get_style_context()->has_class("theme-dark"));
  EXPECT_EQ(root->frame().titleBar().themeButton()->tooltip(), "حالت روشن");
  EXPECT_EQ(storedTheme, std::optional<std::string>("dark"));
  uitest::screenshot(window, "offline-dark");
}

TEST_F(AppRootTest, DarkSplash) {
  start(true);
  // The stored theme is read by a coroutine, so the dark class may not be there yet when start()
  // returns.
  ASSERT_TRUE(waitFor([&] { return window.get_style_context()->has_class("theme-dark"); }));
  waitForFrame(window);
  uitest::screenshot(window, "splash-dark");
}

}  // namespace
}  // namespace talvero
