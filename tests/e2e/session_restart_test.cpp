// The real program (demo flavour) across restarts: a login survives closing
// the window and starting again (the start-up check finds the token in the
// keyring and goes past the login page), a 401 at start ends on the login
// page with its notice, and every start-close cycle ends at once, without a
// GTK critical (the program runs with criticals fatal).
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "engine/plugins.h"
#include "tests/e2e/ui_driver.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/panel/fake_panel.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace {

using talvero::e2e::Node;
using talvero::e2e::spinUntil;
using talvero::e2e::UiDriver;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

constexpr const char* kPhoneStep = "شماره موبایل";
constexpr const char* kProfileCompletion = "تکمیل پروفایل";
constexpr const char* kCloseButton = "بستن";
constexpr const char* kAccessEnded =
    "دسترسی این دستگاه پایان یافت. اگر از پنل وب دستگاه را حذف کردهاید، دوباره وارد شوید.";

std::string readFile(const std::string& path) {
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) return {};
  std::string out(bytes, size);
  g_free(bytes);
  return out;
}

void writeFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
}

// A window of process `pid` in the window manager's list, or 0.
Window windowOf(pid_t pid) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);  // windows may go while read
  Window found = 0;
  auto property = [&](Window w, const char* name, Atom type) {
    Atom actual;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actual, &format,
                           &count, &after, &data) == Success && data) {
      auto* values = reinterpret_cast<unsigned long*>(data);
      out.assign(values, values + count);
      XFree(data);
    }
    return out;
  };
  for (unsigned long id : property(DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW)) {
    auto pids = property(id, "_NET_WM_PID", XA_CARDINAL);
    if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid) found = id;
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found;
}

// The access token the program keeps in the session keyring.
talvero::engine::SecureStorage& keyring() {
  auto& registry = talvero::engine::plugins();
  if (!registry.secureStorage()) talvero::engine::registerSecureStoragePlugin(registry);
  return *registry.secureStorage();
}

std::optional<std::string> storedToken() {
  std::optional<std::string> value;
  bool done = false;
  keyring().read("access_token", [&](std::optional<std::string> v, std::optional<std::string>) {
    value = std::move(v);
    done = true;
  });
  spinUntil([&] { return done; }, 10000);
  return value;
}

void storeToken(const std::optional<std::string>& token) {
  bool done = false;
  auto finished = [&](std::optional<std::string>) { done = true; };
  if (token) {
    keyring().write("access_token", *token, finished);
  } else {
    keyring().remove("access_token", finished);
  }
  spinUntil([&] { return done; }, 10000);
}

// The accessibility bus launcher puts its socket in the user's runtime
// folder, shared by every session on the machine: give this session's
// activated services a runtime folder of this test's own first.
void usePrivateAccessibilityBus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  const std::string dir = std::string(g_getenv("TALVERO_TEST_TMP")) + "/a11y-run-restart";
  g_mkdir_with_parents(dir.c_str(), 0700);
  GVariantBuilder env;
  g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&env, "{ss}", "XDG_RUNTIME_DIR", dir.c_str());
  GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                               g_variant_new("(a{ss})", &env), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                               5000, nullptr, nullptr);
  if (done) g_variant_unref(done);
  g_object_unref(bus);
}

class SessionRestartTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_NE(g_getenv("TALVERO_TEST_TMP"), nullptr);
    usePrivateAccessibilityBus();
  }

  void SetUp() override {
    const char* bundle = g_getenv("TALVERO_BUNDLE_DIR");
    const char* tmp = g_getenv("TALVERO_TEST_TMP");
    ASSERT_TRUE(bundle && tmp);
    const std::string b = bundle;
    root_ = std::string(tmp) + "/restart-" + std::to_string(g_random_int());
    dir_ = root_ + "/bundle";
    g_mkdir_with_parents((dir_ + "/lib").c_str(), 0755);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0755);
    g_mkdir_with_parents((root_ + "/home-data").c_str(), 0700);
    // A private bundle: the program finds lib/ and data/ beside its real
    // path, and the demo CA file is this test's own.
    gchar* bytes = nullptr;
    gsize size = 0;
    ASSERT_TRUE(g_file_get_contents((b + "/talvero").c_str(), &bytes, &size, nullptr));
    ASSERT_TRUE(g_file_set_contents((dir_ + "/talvero").c_str(), bytes, static_cast<gssize>(size), nullptr));
    g_free(bytes);
    chmod((dir_ + "/talvero").c_str(), 0755);
    for (const char* lib : {"libappcode.so", "libtalvero_engine.so", "TalveroCore"}) {
      symlink((b + "/lib/" + lib).c_str(), (dir_ + "/lib/" + lib).c_str());
    }
    for (const char* item : {"fonts", "logo.png", "app_icon.png"}) {
      symlink((b + "/data/" + item).c_str(), (dir_ + "/data/" + item).c_str());
    }
    demo_.install(panel_);
    writeFile(dir_ + "/data/demo-panel-ca.pem", panel_.ca().caPem);
    writeFile(dir_ + "/data/demo-panel-port", std::to_string(panel_.port()));
    storeToken(std::nullopt);
  }

  void TearDown() override {
    if (program_ && g_subprocess_get_identifier(program_)) {
      g_subprocess_send_signal(program_, SIGTERM);
      g_subprocess_wait(program_, nullptr, nullptr);
    }
    g_clear_object(&program_);
    storeToken(std::nullopt);
  }

  // Starts the program (accessibility bridge on, GTK criticals fatal) and
  // waits for its window and for it on the accessibility bus.
  void start() {
    ++starts_;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ + "/home-data").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "G_DEBUG", "fatal-criticals", TRUE);
    g_subprocess_launcher_unsetenv(launcher, "NO_AT_BRIDGE");
    g_subprocess_launcher_set_stderr_file_path(launcher, errPath().c_str());
    GError* error = nullptr;
    program_ = g_subprocess_launcher_spawn(launcher, &error, (dir_ + "/talvero").c_str(), nullptr);
    g_object_unref(launcher);
    ASSERT_NE(program_, nullptr) << (error ? error->message : "");
    pid_ = static_cast<pid_t>(g_ascii_strtoll(g_subprocess_get_identifier(program_), nullptr, 10));
    ASSERT_TRUE(spinUntil([&] { return (window_ = windowOf(pid_)) != 0; }, 30000)) << readFile(errPath());
    ui_ = UiDriver::attach(pid_);
    ASSERT_TRUE(ui_) << "the program is not on the accessibility bus";
    ui_->setWindow(window_);
  }

  // Closes the window with the title bar's close button; the process must
  // end at once, cleanly, with nothing on stderr from GTK.
  void closeWithTitleBar() {
    Node close = ui_->waitFor("push button", kCloseButton);
    ASSERT_TRUE(close);
    bool exited = false;
    g_subprocess_wait_async(
        program_, nullptr, [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &exited);
    ASSERT_TRUE(ui_->click(close));
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(spinUntil([&] { return exited; }, 10000)) << "the program lives on after its window closed";
    const auto lived = std::chrono::steady_clock::now() - clicked;
    // The click itself and the window manager take a few ms; a timer at
    // close (the fault this guards) keeps the process for well over a second.
    EXPECT_LT(lived, std::chrono::milliseconds(800))
        << "exit took " << std::chrono::duration_cast<std::chrono::milliseconds>(lived).count() << " ms";
    EXPECT_TRUE(g_subprocess_get_if_exited(program_)) << "ended by a signal: " << readFile(errPath());
    if (g_subprocess_get_if_exited(program_)) EXPECT_EQ(g_subprocess_get_exit_status(program_), 0);
    const std::string err = readFile(errPath());
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
    g_clear_object(&program_);
  }

  std::string errPath() const { return root_ + "/program-" + std::to_string(starts_) + ".err"; }

  std::vector<RecordedRequest> requests(const std::string& method, const std::string& apiPath) const {
    std::vector<RecordedRequest> out;
    for (auto& r : panel_.requestsTo(std::string(FakePanel::kApiBase) + apiPath)) {
      if (r.method == method) out.push_back(r);
    }
    return out;
  }

  std::string root_, dir_;
  DemoPanel demo_;
  FakePanel panel_;
  GSubprocess* program_ = nullptr;
  pid_t pid_ = 0;
  int starts_ = 0;
  Window window_ = 0;
  std::unique_ptr<UiDriver> ui_;
};

TEST_F(SessionRestartTest, ALoginSurvivesClosingAndStartingAgain) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kPhoneStep, 0, 20000)) << "no login page without a token";
  EXPECT_TRUE(requests("GET", "/me/heartbeat").empty());

  // Password login of the demo account (its profile is incomplete).
  Node toPassword = ui_->waitFor("push button", "ورود با رمز عبور");
  ASSERT_TRUE(ui_->click(toPassword));
  ASSERT_TRUE(ui_->waitFor("label", "رمز عبور"));
  ASSERT_TRUE(ui_->click(ui_->find("text")));
  UiDriver::type(DemoPanel::kDemoPhone);
  ASSERT_TRUE(ui_->click(ui_->find("password text")));
  UiDriver::type(demo_.options().password);
  UiDriver::key("Return");
  ASSERT_TRUE(ui_->waitFor("label", kProfileCompletion, 0, 20000));
  std::optional<std::string> token;
  ASSERT_TRUE(spinUntil([&] { return (token = storedToken()).has_value(); }, 10000)) << "no token stored";
  ASSERT_TRUE(demo_.isSessionValid(*token));
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());

  // The second start restores the session: the heartbeat and the profile go
  // out with the stored token, and the login page never shows.
  const std::size_t heartbeatsBefore = requests("GET", "/me/heartbeat").size();
  const std::size_t profilesBefore = requests("GET", "/profile").size();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kProfileCompletion, 0, 20000)) << readFile(errPath());
  auto heartbeats = requests("GET", "/me/heartbeat");
  ASSERT_EQ(heartbeats.size(), heartbeatsBefore + 1);
  EXPECT_EQ(heartbeats.back().bearerToken(), token);
  auto profiles = requests("GET", "/profile");
  ASSERT_GT(profiles.size(), profilesBefore);
  EXPECT_EQ(profiles.back().bearerToken(), token);
  EXPECT_FALSE(ui_->showsText(kPhoneStep));
  EXPECT_EQ(storedToken(), token);
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
}

TEST_F(SessionRestartTest, AnUnauthorisedTokenAtStartShowsTheLoginPageWithTheNotice) {
  storeToken("revoked-token");
  panel_.onApi("GET", "/me/heartbeat", Answer::json(401, {{"error", "unauthorized"}}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kPhoneStep, 0, 20000)) << readFile(errPath());
  EXPECT_TRUE(ui_->waitFor("label", kAccessEnded, 0, 5000)) << "no notice on the login page";
  auto heartbeats = requests("GET", "/me/heartbeat");
  ASSERT_EQ(heartbeats.size(), 1u);
  EXPECT_EQ(heartbeats[0].bearerToken(), std::optional<std::string>("revoked-token"));
  EXPECT_TRUE(spinUntil([] { return !storedToken().has_value(); }, 10000)) << "the revoked token stays stored";
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBar());
}

}  // namespace
