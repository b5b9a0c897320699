// The real program (runner + application library, demo flavour) in this
// session, driven from outside with real X input: splash, offline, the
// maximise button on the real window, code login of the demo account through
// profile completion, password login of a full account through the
// device-limit dialog, and the dark theme. The widgets are found on the
// accessibility bus; progress is checked in the fake panel's request log.
// Screenshots go to the artifacts.
#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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
using talvero::e2e::sleepMs;
using talvero::e2e::spinUntil;
using talvero::e2e::UiDriver;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;
using namespace std::chrono_literals;

constexpr const char* kTitle = "پنل اشتراکی تالورو";
constexpr const char* kPanelNotBuilt = "پنل هنوز ساخته نشده است.";

std::vector<unsigned long> longProperty(Window w, const char* name, Atom type) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Atom prop = XInternAtom(dpy, name, False);
  Atom actual;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> out;
  if (XGetWindowProperty(dpy, w, prop, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
          Success && data) {
    auto* values = reinterpret_cast<unsigned long*>(data);
    out.assign(values, values + count);
    XFree(data);
  }
  return out;
}

// The top-level window of that process with the program's title, or 0.
Window programWindow(pid_t pid) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  GdkDisplay* display = gdk_display_get_default();
  gdk_x11_display_error_trap_push(display);  // windows may go while read
  Atom wmName = XInternAtom(dpy, "_NET_WM_NAME", False);
  Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
  Window found = 0;
  for (unsigned long id : longProperty(DefaultRootWindow(dpy), "_NET_CLIENT_LIST", XA_WINDOW)) {
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* name = nullptr;
    if (XGetWindowProperty(dpy, id, wmName, 0, 1024, False, utf8, &type, &format, &n, &after, &name) == Success &&
        name) {
      bool match = std::string(reinterpret_cast<char*>(name), n) == kTitle;
      XFree(name);
      auto pids = longProperty(id, "_NET_WM_PID", XA_CARDINAL);
      if (match && !pids.empty() && static_cast<pid_t>(pids[0]) == pid) {
        found = id;
        break;
      }
    }
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  return found;
}

bool isMaximized(Window w) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  Atom horz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  Atom vert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  bool h = false, v = false;
  for (unsigned long a : longProperty(w, "_NET_WM_STATE", XA_ATOM)) {
    h |= a == horz;
    v |= a == vert;
  }
  return h && v;
}

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

Geometry geometryOf(Window w) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, w, &attrs);
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  return {rx, ry, attrs.width, attrs.height};
}

std::string screenshot(Window w, const std::string& name) {
  Geometry g = geometryOf(w);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), g.x, g.y, g.width, g.height);
  if (!shot) return {};
  const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
  std::string dir = artifacts ? artifacts : ".";
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".png";
  gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(shot);
  return path;
}

void copyFile(const std::string& from, const std::string& to, int mode) {
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(from.c_str(), &bytes, &size, nullptr)) << from;
  ASSERT_TRUE(g_file_set_contents(to.c_str(), bytes, static_cast<gssize>(size), nullptr)) << to;
  g_free(bytes);
  chmod(to.c_str(), mode);
}

void writeFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
}

std::string readFile(const std::string& path) {
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) return {};
  std::string out(bytes, size);
  g_free(bytes);
  return out;
}

std::vector<RecordedRequest> requestsOf(const FakePanel& panel, const std::string& method, const std::string& apiPath) {
  std::vector<RecordedRequest> out;
  for (auto& r : panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath)) {
    if (r.method == method) out.push_back(r);
  }
  return out;
}

// Waits for the first request of method and path and returns it.
std::optional<RecordedRequest> awaitRequest(const FakePanel& panel, const std::string& method,
                                            const std::string& apiPath, int ms = 10000) {
  std::optional<RecordedRequest> found;
  spinUntil(
      [&] {
        auto all = requestsOf(panel, method, apiPath);
        if (!all.empty()) found = all.front();
        return found.has_value();
      },
      ms);
  return found;
}

// The token the program keeps in the session keyring, or nullopt.
std::optional<std::string> storedToken() {
  auto& registry = talvero::engine::plugins();
  if (!registry.secureStorage()) talvero::engine::registerSecureStoragePlugin(registry);
  std::optional<std::string> value;
  bool done = false;
  registry.secureStorage()->read("access_token", [&](std::optional<std::string> v, std::optional<std::string>) {
    value = std::move(v);
    done = true;
  });
  spinUntil([&] { return done; }, 10000);
  return value;
}

// The accessibility bus launcher puts its socket in the user's runtime
// folder, which defaults to ~/.cache for every session on the machine:
// before it first starts in this session, give the session's activated
// services a runtime folder of this test's own, so that parallel sessions
// never share (or take over) one accessibility bus.
void usePrivateAccessibilityBus() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", "org.a11y.Bus"), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean running = FALSE;
  if (owned) {
    g_variant_get(owned, "(b)", &running);
    g_variant_unref(owned);
  }
  if (!running) {
    const std::string dir = std::string(g_getenv("TALVERO_TEST_TMP")) + "/a11y-run";
    g_mkdir_with_parents(dir.c_str(), 0700);
    GVariantBuilder env;
    g_variant_builder_init(&env, G_VARIANT_TYPE("a{ss}"));
    g_variant_builder_add(&env, "{ss}", "XDG_RUNTIME_DIR", dir.c_str());
    GError* error = nullptr;
    GVariant* done = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                 "org.freedesktop.DBus", "UpdateActivationEnvironment",
                                                 g_variant_new("(a{ss})", &env), nullptr, G_DBUS_CALL_FLAGS_NONE,
                                                 5000, nullptr, &error);
    EXPECT_NE(done, nullptr) << (error ? error->message : "");
    if (done) g_variant_unref(done);
    g_clear_error(&error);
  }
  g_object_unref(bus);
}

class ProgramE2eTest : public testing::Test {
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
    root_ = std::string(tmp) + "/e2e-" + std::to_string(g_random_int());
    dir_ = root_ + "/bundle";
    g_mkdir_with_parents((dir_ + "/lib").c_str(), 0755);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0755);
    g_mkdir_with_parents((root_ + "/home-data").c_str(), 0700);
    // A private copy of the bundle: the program finds lib/ and data/ beside
    // its real path, and the demo CA file is this test's own.
    copyFile(b + "/talvero", dir_ + "/talvero", 0755);
    for (const char* lib : {"libappcode.so", "libtalvero_engine.so", "TalveroCore"}) {
      symlink((b + "/lib/" + lib).c_str(), (dir_ + "/lib/" + lib).c_str());
    }
    for (const char* item : {"fonts", "logo.png", "app_icon.png"}) {
      symlink((b + "/data/" + item).c_str(), (dir_ + "/data/" + item).c_str());
    }
    clearStoredToken();
  }

  void TearDown() override {
    for (GSubprocess* p : processes_) {
      if (g_subprocess_get_identifier(p)) {  // still running
        g_subprocess_send_signal(p, SIGTERM);
        g_subprocess_wait(p, nullptr, nullptr);
      }
      g_object_unref(p);
    }
    clearStoredToken();
  }

  // The program's access token lives in the session keyring: start without one.
  static void clearStoredToken() {
    auto& registry = talvero::engine::plugins();
    if (!registry.secureStorage()) talvero::engine::registerSecureStoragePlugin(registry);
    bool done = false;
    registry.secureStorage()->remove("access_token", [&](std::optional<std::string>) { done = true; });
    spinUntil([&] { return done; }, 10000);
  }

  void trustPanel(const FakePanel& panel) {
    writeFile(dir_ + "/data/demo-panel-ca.pem", panel.ca().caPem);
    writeFile(dir_ + "/data/demo-panel-port", std::to_string(panel.port()));
  }

  // The program's settings.json (its data home is this test's own).
  std::string settingsPath() const { return root_ + "/home-data/com.velmarosh.quorvane/settings.json"; }

  void presetSettings(const std::string& json) {
    g_mkdir_with_parents((root_ + "/home-data/com.velmarosh.quorvane").c_str(), 0700);
    writeFile(settingsPath(), json);
  }

  // Starts the program with its accessibility bridge on; waits for its
  // window and for it on the accessibility bus.
  void start() {
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ + "/home-data").c_str(), TRUE);
    g_subprocess_launcher_unsetenv(launcher, "NO_AT_BRIDGE");
    g_subprocess_launcher_set_stdout_file_path(launcher, (root_ + "/program.log").c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, (root_ + "/program.err").c_str());
    std::string program = dir_ + "/talvero";
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), nullptr);
    g_object_unref(launcher);
    ASSERT_NE(p, nullptr) << (error ? error->message : "");
    processes_.push_back(p);
    const pid_t pid = static_cast<pid_t>(g_ascii_strtoll(g_subprocess_get_identifier(p), nullptr, 10));
    spinUntil([&] { return (window_ = programWindow(pid)) != 0; }, 30000);
    ASSERT_NE(window_, 0u) << "no window; see " << root_ << "/program.err";
    ui_ = UiDriver::attach(pid);
    ASSERT_TRUE(ui_) << "the program is not on the accessibility bus";
    ui_->setWindow(window_);
  }

  // A screenshot once animations (progress bars, button states) are done,
  // with the pointer away from buttons and their tooltips.
  void shot(const std::string& name, int settleMs = 400) {
    const Geometry g = geometryOf(window_);
    const std::string away =
        "xdotool mousemove " + std::to_string(g.x + 24) + " " + std::to_string(g.y + g.height - 24);
    EXPECT_EQ(std::system(away.c_str()), 0);
    sleepMs(settleMs);
    screenshot(window_, name);
  }

  Node waitFor(const std::string& role, const std::string& name, int index = 0, int ms = 15000) {
    Node n = ui_->waitFor(role, name, index, ms);
    EXPECT_TRUE(n) << "not shown: " << name;
    return n;
  }

  // Waits for the widget and clicks it.
  void press(const std::string& role, const std::string& name, int index = 0) {
    Node n = waitFor(role, name, index);
    ASSERT_TRUE(n);
    ASSERT_TRUE(ui_->click(n)) << "click on " << name;
  }

  // Clicks a text field and types into it; a hidden field shows as many
  // characters as were typed.
  void fill(const Node& field, const std::string& text, bool hidden = false) {
    ASSERT_TRUE(field) << "no field " << field.role << " #" << field.index;
    ASSERT_TRUE(ui_->click(field));
    EXPECT_TRUE(spinUntil([&] { return ui_->refresh(field).focused; }, 5000)) << "the click did not focus the field";
    UiDriver::type(text);
    std::string shown;
    EXPECT_TRUE(spinUntil(
        [&] {
          shown = ui_->refresh(field).text;
          return hidden ? g_utf8_strlen(shown.c_str(), -1) == glong(text.size()) : shown == text;
        },
        5000))
        << "the field reads '" << shown << "', typed '" << text << "'";
  }

  // The phone step of the login page, after the start-up check.
  void awaitPhoneStep() {
    ASSERT_TRUE(waitFor("label", "شماره موبایل", 0, 20000));
  }

  std::string root_, dir_;
  std::vector<GSubprocess*> processes_;
  Window window_ = 0;
  std::unique_ptr<UiDriver> ui_;
};

TEST_F(ProgramE2eTest, ShowsTheSplashThenOfflineAndTheMaximiseButtonMaximises) {
  // The panel holds the start-up check for a while, then drops it.
  FakePanel panel;
  panel.onApi("GET", "/products", Answer::dropConnection().after(2500ms));
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  Geometry g = geometryOf(window_);
  EXPECT_EQ(g.width, 1280);
  EXPECT_EQ(g.height, 720);
  ASSERT_TRUE(awaitRequest(panel, "GET", "/products")) << "the program never reached the fake panel";
  EXPECT_FALSE(ui_->find("push button", "تلاش مجدد")) << "offline before the check ended";
  shot("e2e-splash", 300);

  ASSERT_TRUE(waitFor("label", "اتصال به اینترنت برقرار نیست"));
  EXPECT_TRUE(ui_->find("push button", "تلاش مجدد"));
  shot("e2e-offline");

  EXPECT_FALSE(isMaximized(window_));
  ASSERT_NO_FATAL_FAILURE(press("push button", "تمام\u200cصفحه"));
  ASSERT_TRUE(spinUntil([&] { return isMaximized(window_); }, 10000)) << "the window did not maximise";
  EXPECT_TRUE(spinUntil([&] { return geometryOf(window_).width == 1920 && geometryOf(window_).height == 1080; },
                        3000));
  shot("e2e-maximized");
  ASSERT_NO_FATAL_FAILURE(press("push button", "اندازهٔ قبلی"));
  ASSERT_TRUE(spinUntil([&] { return !isMaximized(window_); }, 10000)) << "the window did not restore";
  EXPECT_TRUE(spinUntil([&] { return geometryOf(window_).width == 1280; }, 3000));
}

TEST_F(ProgramE2eTest, CodeLoginOfTheDemoAccountCompletesTheProfile) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());

  // No stored token: the product list decides, and the login page shows.
  auto products = awaitRequest(panel, "GET", "/products", 20000);
  ASSERT_TRUE(products) << "the program never reached the fake panel";
  EXPECT_TRUE(products->header("X-Install-Id").has_value());
  EXPECT_FALSE(products->bearerToken().has_value());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  Node phone = ui_->find("text");
  ASSERT_TRUE(phone);
  EXPECT_FALSE(phone.focused) << "the phone field has no autofocus";
  shot("e2e-login-phone");

  fill(phone, DemoPanel::kDemoPhone);
  ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
  auto requestCode = awaitRequest(panel, "POST", "/auth/request-code");
  ASSERT_TRUE(requestCode);
  EXPECT_EQ(requestCode->json().dump(), R"({"phone":"09121234567"})");

  // The code step: its field takes the focus, the 5th digit submits.
  ASSERT_TRUE(waitFor("label", "کد تأیید"));
  Node code = ui_->find("text");
  ASSERT_TRUE(code);
  EXPECT_TRUE(ui_->showsText(DemoPanel::kDemoPhone)) << "the code step names the number";
  EXPECT_TRUE(spinUntil([&] { return ui_->refresh(code).focused; }, 3000))
      << "the code field did not take the focus";
  shot("e2e-login-code");
  if (!ui_->refresh(code).focused) ui_->click(code);
  UiDriver::type("12345");
  auto verify = awaitRequest(panel, "POST", "/auth/verify-code");
  ASSERT_TRUE(verify) << "the fifth digit did not submit";
  auto body = verify->json();
  EXPECT_EQ(body.value("phone", ""), DemoPanel::kDemoPhone);
  EXPECT_EQ(body.value("code", ""), "12345");
  ASSERT_TRUE(body.contains("devicePublicKey") && body["devicePublicKey"].is_string());
  const std::string publicKey = body["devicePublicKey"].get<std::string>();
  EXPECT_FALSE(publicKey.empty());

  // The session took the demo account's free slot; the profile is incomplete.
  ASSERT_TRUE(waitFor("label", "تکمیل پروفایل"));
  EXPECT_EQ(requestsOf(panel, "POST", "/auth/verify-code").size(), 1u);
  auto devices = demo.devicesOf(DemoPanel::kDemoPhone);
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_EQ(devices[1].publicKey, publicKey);
  auto token = storedToken();
  ASSERT_TRUE(token) << "the session's token is not in the keyring";
  EXPECT_TRUE(demo.isSessionValid(*token));
  auto profileGet = awaitRequest(panel, "GET", "/profile");
  ASSERT_TRUE(profileGet);
  EXPECT_EQ(profileGet->bearerToken(), token);
  EXPECT_TRUE(ui_->showsText("آیدی تلگرام"));
  shot("e2e-profile-completion");

  // Saving with empty fields sends nothing and names each field.
  ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));
  EXPECT_TRUE(waitFor("label", "نام را وارد کنید"));
  EXPECT_TRUE(ui_->showsText("نام خانوادگی را وارد کنید"));
  EXPECT_TRUE(ui_->showsText("آیدی را وارد کنید"));
  EXPECT_TRUE(requestsOf(panel, "PATCH", "/profile").empty());
  shot("e2e-profile-errors");

  fill(ui_->find("text", "", 0), "Sara");
  fill(ui_->find("text", "", 1), "Karimi");
  ASSERT_NO_FATAL_FAILURE(press("toggle button", "بله"));
  ASSERT_TRUE(waitFor("label", "آیدی بله"));
  fill(ui_->find("text", "", 2), "sara_k");
  shot("e2e-profile-filled");
  ASSERT_NO_FATAL_FAILURE(press("push button", "ذخیره و ادامه"));

  auto patch = awaitRequest(panel, "PATCH", "/profile");
  ASSERT_TRUE(patch);
  EXPECT_EQ(patch->json().dump(),
            R"({"firstName":"Sara","lastName":"Karimi","contactType":"bale","contactId":"sara_k"})");
  EXPECT_EQ(patch->bearerToken(), token);

  // The reloaded profile is complete: the gate moves on.
  ASSERT_TRUE(waitFor("label", kPanelNotBuilt));
  auto profile = demo.profileOf(DemoPanel::kDemoPhone);
  ASSERT_TRUE(profile);
  EXPECT_EQ((*profile)["profileComplete"], true);
  EXPECT_EQ(requestsOf(panel, "GET", "/profile").size(), 2u);
  shot("e2e-panel-not-built");
}

TEST_F(ProgramE2eTest, PasswordLoginOfAFullAccountFreesADevice) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  const auto before = demo.devicesOf(DemoPanel::kFullPhone);
  ASSERT_EQ(before.size(), 2u);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());

  ASSERT_NO_FATAL_FAILURE(press("push button", "ورود با رمز عبور"));
  ASSERT_TRUE(waitFor("label", "رمز عبور"));
  EXPECT_TRUE(ui_->find("push button", "ورود با کد پیامکی"));
  fill(ui_->find("text"), DemoPanel::kFullPhone);
  Node password = ui_->find("password text");
  ASSERT_TRUE(password);
  fill(password, demo.options().password, true);
  shot("e2e-login-password");
  UiDriver::key("Return");  // the password field submits

  auto login = awaitRequest(panel, "POST", "/auth/password-login");
  ASSERT_TRUE(login);
  auto body = login->json();
  EXPECT_EQ(body.value("phone", ""), DemoPanel::kFullPhone);
  EXPECT_EQ(body.value("password", ""), demo.options().password);
  ASSERT_TRUE(body.contains("devicePublicKey") && body["devicePublicKey"].is_string());
  const std::string publicKey = body["devicePublicKey"].get<std::string>();

  // Both slots are taken: the dialog lists them.
  ASSERT_TRUE(waitFor("label", "سقف دستگاهها پر است"));
  for (const auto& device : before) EXPECT_TRUE(ui_->showsText(device.label)) << device.label;
  EXPECT_FALSE(storedToken()) << "a pending login stored a token";
  shot("e2e-device-limit");

  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج از این دستگاه", 0));
  auto freeDevice = awaitRequest(panel, "POST", "/auth/free-device");
  ASSERT_TRUE(freeDevice);
  auto bearer = freeDevice->bearerToken();
  ASSERT_TRUE(bearer);
  EXPECT_EQ(bearer->rfind("pend-", 0), 0u) << "free-device must carry the pending token, got " << *bearer;
  EXPECT_EQ(freeDevice->json().value("deviceId", ""), before[0].id);
  EXPECT_EQ(freeDevice->json().value("devicePublicKey", ""), publicKey);

  // The account is complete: logged in, on the panel page.
  ASSERT_TRUE(waitFor("label", kPanelNotBuilt));
  EXPECT_FALSE(ui_->showsText("سقف دستگاهها پر است"));
  auto after = demo.devicesOf(DemoPanel::kFullPhone);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].id, before[1].id);
  EXPECT_EQ(after[1].publicKey, publicKey);
  auto token = storedToken();
  ASSERT_TRUE(token);
  EXPECT_TRUE(demo.isSessionValid(*token));
  shot("e2e-logged-in");
}

TEST_F(ProgramE2eTest, DarkThemeFromTheSettingsAndTheTitleBarToggle) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  presetSettings(R"({"theme_mode":"dark"})");
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  EXPECT_TRUE(waitFor("push button", "حالت روشن")) << "the title bar offers the light theme";
  shot("e2e-login-phone-dark");

  fill(ui_->find("text"), DemoPanel::kDemoPhone);
  ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
  ASSERT_TRUE(waitFor("label", "کد تأیید"));
  shot("e2e-login-code-dark");

  // The title bar's toggle turns the theme light and stores it.
  ASSERT_NO_FATAL_FAILURE(press("push button", "حالت روشن"));
  EXPECT_TRUE(spinUntil(
      [&] {
        auto stored = nlohmann::json::parse(readFile(settingsPath()), nullptr, false);
        return stored.is_object() && stored.value("theme_mode", "") == "light";
      },
      10000))
      << readFile(settingsPath());
  EXPECT_TRUE(waitFor("push button", "حالت تیره"));
  EXPECT_TRUE(ui_->showsText("کد تأیید")) << "the code step survives the theme change";
  shot("e2e-login-code-light-after-toggle");
}

}  // namespace
