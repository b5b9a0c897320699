// The real program (runner + application library, demo flavour) as a test
// fixture: a private copy of the bundle, a data home of the test's own, the
// session keyring's token cleared around each test, the program started with
// its accessibility bridge on, and helpers to find, press and fill widgets
// and to take screenshots of its window.
#pragma once

#include <gtest/gtest.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/plugins.h"
#include "tests/e2e/program_output.h"
#include "tests/e2e/ui_driver.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/fake_panel.h"

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace talvero::e2e {

using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

inline constexpr const char* kTitle = "پنل اشتراکی تالورو";
// The shell's twelve sections, in the rail's order.
inline const std::vector<std::string> kSections = {"اشتراک من", "محصولات",    "کیف پول",  "حساب کاربری",
                                                   "هدیه",      "پنل سازمانی", "فاکتورها", "پرداخت‌ها",
                                                   "اطلاعیه‌ها", "پشتیبان چت", "اتصال با پروکسی", "پشتیبانی"};

inline std::vector<unsigned long> longProperty(Window w, const char* name, Atom type) {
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
inline Window programWindow(pid_t pid) {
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

inline bool isMaximized(Window w) {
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

inline Geometry geometryOf(Window w) {
  Display* dpy = gdk_x11_get_default_xdisplay();
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, w, &attrs);
  int rx = 0, ry = 0;
  Window child;
  XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &rx, &ry, &child);
  return {rx, ry, attrs.width, attrs.height};
}

// The window's pixels as on the screen now (null when it cannot be read).
inline GdkPixbuf* capture(Window w) {
  const Geometry g = geometryOf(w);
  return gdk_pixbuf_get_from_window(gdk_get_default_root_window(), g.x, g.y, g.width, g.height);
}

inline bool samePixels(GdkPixbuf* a, GdkPixbuf* b) {
  if (!a || !b || gdk_pixbuf_get_width(a) != gdk_pixbuf_get_width(b) ||
      gdk_pixbuf_get_height(a) != gdk_pixbuf_get_height(b) ||
      gdk_pixbuf_get_rowstride(a) != gdk_pixbuf_get_rowstride(b)) {
    return false;
  }
  guint na = 0, nb = 0;
  const guint8* pa = gdk_pixbuf_get_pixels_with_length(a, &na);
  const guint8* pb = gdk_pixbuf_get_pixels_with_length(b, &nb);
  return na == nb && std::memcmp(pa, pb, na) == 0;
}

// Captures the window a few frames apart until three in a row are identical
// (nothing moves: animations and scrolling are done) or ms pass. The last
// capture is kept in `still` when given (the caller owns it).
inline bool waitStill(Window w, int ms = 5000, GdkPixbuf** still = nullptr) {
  GdkPixbuf* last = nullptr;
  int same = 0;
  const bool done = testsupport::pollFor(
      [&] {
        GdkPixbuf* now = capture(w);
        same = samePixels(last, now) ? same + 1 : 0;
        if (last) g_object_unref(last);
        last = now;
        return same >= 2;
      },
      std::chrono::milliseconds(40), std::chrono::milliseconds(ms));
  if (still && done) {
    *still = last;
  } else if (last) {
    g_object_unref(last);
  }
  return done;
}

inline std::string savePng(GdkPixbuf* shot, const std::string& name) {
  const char* artifacts = g_getenv("TALVERO_TEST_ARTIFACTS");
  std::string dir = artifacts ? artifacts : ".";
  g_mkdir_with_parents(dir.c_str(), 0755);
  std::string path = dir + "/" + name + ".png";
  gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr);
  return path;
}

inline std::string screenshot(Window w, const std::string& name) {
  GdkPixbuf* shot = capture(w);
  if (!shot) return {};
  std::string path = savePng(shot, name);
  g_object_unref(shot);
  return path;
}

inline void copyFile(const std::string& from, const std::string& to, int mode) {
  gchar* bytes = nullptr;
  gsize size = 0;
  ASSERT_TRUE(g_file_get_contents(from.c_str(), &bytes, &size, nullptr)) << from;
  ASSERT_TRUE(g_file_set_contents(to.c_str(), bytes, static_cast<gssize>(size), nullptr)) << to;
  g_free(bytes);
  chmod(to.c_str(), mode);
}

inline void writeFile(const std::string& path, const std::string& text) {
  ASSERT_TRUE(g_file_set_contents(path.c_str(), text.c_str(), static_cast<gssize>(text.size()), nullptr));
}

inline std::string readFile(const std::string& path) {
  gchar* bytes = nullptr;
  gsize size = 0;
  if (!g_file_get_contents(path.c_str(), &bytes, &size, nullptr)) return {};
  std::string out(bytes, size);
  g_free(bytes);
  return out;
}

inline std::vector<RecordedRequest> requestsOf(const FakePanel& panel, const std::string& method,
                                               const std::string& apiPath) {
  std::vector<RecordedRequest> out;
  for (auto& r : panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath)) {
    if (r.method == method) out.push_back(r);
  }
  return out;
}

// Waits for the first request (in arrival order) that matches and returns it.
inline std::optional<RecordedRequest> awaitRequestWhere(const FakePanel& panel,
                                                        const std::function<bool(const RecordedRequest&)>& matches,
                                                        int ms = 10000) {
  std::optional<RecordedRequest> found;
  spinUntil(
      [&] {
        for (const auto& r : panel.requests()) {
          if (matches(r)) {
            found = r;
            break;
          }
        }
        return found.has_value();
      },
      ms);
  return found;
}

// Waits for the first request of method and path and returns it.
inline std::optional<RecordedRequest> awaitRequest(const FakePanel& panel, const std::string& method,
                                                   const std::string& apiPath, int ms = 10000) {
  const std::string path = std::string(FakePanel::kApiBase) + apiPath;
  return awaitRequestWhere(panel, [&](const RecordedRequest& r) { return r.method == method && r.path == path; }, ms);
}

// Whether the request's Host (port ignored) is `host`.
inline bool sentToHost(const RecordedRequest& request, const std::string& host) {
  const std::string h = request.header("Host").value_or("");
  return h.substr(0, h.rfind(':')) == host;
}

// The requests for the service page whose Host is `host` (port ignored).
inline std::vector<RecordedRequest> servicePageRequests(const FakePanel& panel, const std::string& host) {
  std::vector<RecordedRequest> out;
  for (auto& r : panel.requestsTo("/workspace")) {
    if (sentToHost(r, host)) out.push_back(r);
  }
  return out;
}

// Waits for the first service-page request of host and returns it.
inline std::optional<RecordedRequest> awaitServicePageRequest(const FakePanel& panel, const std::string& host,
                                                              int ms = 30000) {
  return awaitRequestWhere(
      panel, [&](const RecordedRequest& r) { return r.path == "/workspace" && sentToHost(r, host); }, ms);
}

// The value of cookie `name` in a Cookie header, or nullopt.
inline std::optional<std::string> cookie(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  while (at < header.size()) {
    std::size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string pair = header.substr(at, end - at);
    pair.erase(0, pair.find_first_not_of(' '));
    if (pair.rfind(name + "=", 0) == 0) return pair.substr(name.size() + 1);
    at = end + 1;
  }
  return std::nullopt;
}

// Pids of the live (not zombie) processes whose executable is `exe` and
// whose parent is `parent`.
inline std::vector<pid_t> childrenRunning(pid_t parent, const std::string& exe) {
  std::vector<pid_t> out;
  GDir* dir = g_dir_open("/proc", 0, nullptr);
  if (!dir) return out;
  while (const char* name = g_dir_read_name(dir)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(name));
    if (pid <= 0) continue;
    char path[PATH_MAX];
    const std::string link = "/proc/" + std::string(name) + "/exe";
    const ssize_t n = readlink(link.c_str(), path, sizeof path - 1);
    if (n <= 0) continue;
    path[n] = 0;
    if (exe != path) continue;
    std::string stat = readFile("/proc/" + std::string(name) + "/stat");
    const auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    std::sscanf(stat.c_str() + close + 2, "%c %d", &state, &ppid);
    if (state != 'Z' && (parent == 0 || ppid == parent)) out.push_back(pid);
  }
  g_dir_close(dir);
  return out;
}

inline talvero::engine::SecureStorage& sessionKeyring() {
  auto& registry = talvero::engine::plugins();
  if (!registry.secureStorage()) talvero::engine::registerSecureStoragePlugin(registry);
  return *registry.secureStorage();
}

// The token the program keeps in the session keyring, or nullopt.
inline std::optional<std::string> storedToken() {
  std::optional<std::string> value;
  bool done = false;
  sessionKeyring().read("access_token", [&](std::optional<std::string> v, std::optional<std::string>) {
    value = std::move(v);
    done = true;
  });
  spinUntil([&] { return done; }, 10000);
  return value;
}

// Stores the program's token as a previous run would have, or removes it.
inline void storeToken(const std::optional<std::string>& token) {
  bool done = false;
  auto finished = [&](std::optional<std::string>) { done = true; };
  if (token) {
    sessionKeyring().write("access_token", *token, finished);
  } else {
    sessionKeyring().remove("access_token", finished);
  }
  spinUntil([&] { return done; }, 10000);
}

// The accessibility bus launcher puts its socket in the user's runtime
// folder, which defaults to ~/.cache for every session on the machine:
// before it first starts in this session, give the session's activated
// services a runtime folder of the session's own (the test's, outside a
// test session), so that parallel sessions never share (or take over) one
// accessibility bus.
inline void usePrivateAccessibilityBus() {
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
    const char* session = g_getenv("TALVERO_SESSION_DIR");
    const std::string dir = session && *session ? std::string(session) + "/run"
                                                : std::string(g_getenv("TALVERO_TEST_TMP")) + "/a11y-run";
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

class ProgramFixture : public testing::Test {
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
    // Short: sockets of the program lie below it.
    char id[16];
    std::snprintf(id, sizeof id, "/e%08x", g_random_int());
    root_ = std::string(tmp) + id;
    dir_ = root_ + "/bundle";
    g_mkdir_with_parents((dir_ + "/lib").c_str(), 0755);
    g_mkdir_with_parents((dir_ + "/data").c_str(), 0755);
    g_mkdir_with_parents((root_ + "/home-data").c_str(), 0700);
    // A private copy of the bundle: the program finds lib/ and data/ beside
    // its real path, and the demo CA file is this test's own.
    copyFile(b + "/talvero", dir_ + "/talvero", 0755);
    for (const char* lib : {"libappcode.so", "libtalvero_engine.so"}) {
      symlink((b + "/lib/" + lib).c_str(), (dir_ + "/lib/" + lib).c_str());
    }
    // The runner's core check takes no symbolic link: a copy of the core.
    copyFile(b + "/lib/TalveroCore", dir_ + "/lib/TalveroCore", 0755);
    for (const char* item : {"fonts", "logo.png", "app_icon.png"}) {
      symlink((b + "/data/" + item).c_str(), (dir_ + "/data/" + item).c_str());
    }
    storeToken(std::nullopt);
  }

  // Every start of the program ends here, and is checked: ended by itself
  // with status 0, or by the signal the test sent, and nothing on its
  // standard error that programFaults() counts.
  void TearDown() override {
    for (std::size_t i = 0; i < processes_.size(); ++i) {
      GSubprocess* p = processes_[i];
      if (g_subprocess_get_identifier(p)) {  // not waited for yet
        if (!signalled_[i]) signalled_[i] = SIGTERM;
        g_subprocess_send_signal(p, signalled_[i]);
        g_subprocess_wait(p, nullptr, nullptr);
      }
      checkEnded(i);
      g_object_unref(p);
    }
    storeToken(std::nullopt);  // the next test starts without a login
  }

  void checkEnded(std::size_t i) {
    GSubprocess* p = processes_[i];
    const std::string err = readFile(errPaths_[i]);
    const std::string which = "start " + std::to_string(i + 1) + " (" + errPaths_[i] + ")";
    if (g_subprocess_get_if_exited(p)) {
      EXPECT_EQ(g_subprocess_get_exit_status(p), 0) << which << " exited with a failure:\n" << err;
    } else if (g_subprocess_get_if_signaled(p)) {
      EXPECT_EQ(g_subprocess_get_term_sig(p), signalled_[i])
          << which << " ended by signal " << g_subprocess_get_term_sig(p) << ":\n" << err;
    }
    EXPECT_EQ(programFaults(err), "") << which;
  }

  void trustPanel(const FakePanel& panel) {
    writeFile(dir_ + "/data/demo-panel-ca.pem", panel.ca().caPem);
    writeFile(dir_ + "/data/demo-panel-port", std::to_string(panel.port()));
  }

  // The program's settings.json (its data home is this test's own).
  std::string settingsPath() const { return root_ + "/home-data/com.velmarosh.quorvane/settings.json"; }

  // Home, configuration, cache and temporary folders of the test's own,
  // for the program and its web processes. The runtime folder defaults to
  // the cache folder: the accessibility bridge's socket lies in it, and a
  // socket path may not pass 99 bytes (the folder names are short).
  void usePrivateFolders() {
    for (const char* dir : {"home", "config", "c", "tmp"}) g_mkdir_with_parents((root_ + "/" + dir).c_str(), 0700);
    environment_ = {{"HOME", root_ + "/home"},
                    {"XDG_CONFIG_HOME", root_ + "/config"},
                    {"XDG_CACHE_HOME", root_ + "/c"},
                    {"TMPDIR", root_ + "/tmp"}};
  }

  void presetSettings(const std::string& json) {
    g_mkdir_with_parents((root_ + "/home-data/com.velmarosh.quorvane").c_str(), 0700);
    writeFile(settingsPath(), json);
  }

  // Starts the program with its accessibility bridge on (and GTK criticals
  // fatal when criticalsFatal_, for a core dump at the first); waits for its
  // window and for it on the accessibility bus. Each start writes its own
  // output files, checked in TearDown().
  void start() {
    ++starts_;
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", (root_ + "/home-data").c_str(), TRUE);
    if (criticalsFatal_) g_subprocess_launcher_setenv(launcher, "G_DEBUG", "fatal-criticals", TRUE);
    for (const auto& [name, value] : environment_) g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);
    g_subprocess_launcher_unsetenv(launcher, "NO_AT_BRIDGE");
    g_subprocess_launcher_set_stdout_file_path(launcher, (root_ + "/program-" + std::to_string(starts_) + ".log").c_str());
    g_subprocess_launcher_set_stderr_file_path(launcher, errPath().c_str());
    if (!workDir_.empty()) g_subprocess_launcher_set_cwd(launcher, workDir_.c_str());
    std::string program = dir_ + "/talvero";
    GError* error = nullptr;
    GSubprocess* p = g_subprocess_launcher_spawn(launcher, &error, program.c_str(), nullptr);
    g_object_unref(launcher);
    ASSERT_NE(p, nullptr) << (error ? error->message : "");
    processes_.push_back(p);
    signalled_.push_back(0);
    errPaths_.push_back(errPath());
    const pid_t pid = static_cast<pid_t>(g_ascii_strtoll(g_subprocess_get_identifier(p), nullptr, 10));
    pid_ = pid;
    spinUntil([&] { return (window_ = programWindow(pid)) != 0; }, 30000);
    ASSERT_NE(window_, 0u) << "no window: " << readFile(errPath());
    ui_ = UiDriver::attach(pid);
    ASSERT_TRUE(ui_) << "the program is not on the accessibility bus";
    ui_->setWindow(window_);
  }

  // A screenshot once animations (progress bars, button states) are done,
  // with the pointer away from buttons and their tooltips; with still false
  // at once (a screen whose spinner runs).
  void shot(const std::string& name, bool still = true) {
    const Geometry g = geometryOf(window_);
    const std::string away =
        "xdotool mousemove " + std::to_string(g.x + 24) + " " + std::to_string(g.y + g.height - 24);
    EXPECT_EQ(std::system(away.c_str()), 0);
    if (!still) {
      screenshot(window_, name);
      return;
    }
    GdkPixbuf* settled = nullptr;
    EXPECT_TRUE(waitStill(window_, 10000, &settled)) << "the window kept moving before " << name;
    if (!settled) return;
    savePng(settled, name);
    g_object_unref(settled);
  }

  Node waitFor(const std::string& role, const std::string& name, int index = 0, int ms = 15000) {
    const gint64 from = g_get_monotonic_time();
    Node n = ui_->waitFor(role, name, index, ms);
    EXPECT_TRUE(n) << "not shown: " << name << " (" << (g_get_monotonic_time() - from) / 1000 << " ms)";
    return n;
  }

  // Waits for the widget and clicks it.
  // A rail or menu item by its label: an item with a count is named
  // "label، N مورد".
  Node sectionItem(const std::string& label, int ms = 15000) {
    static const char* const kDigits[] = {"۱", "۲", "۳", "۴", "۵", "۶", "۷", "۸", "۹"};
    Node found;
    spinUntil(
        [&] {
          found = ui_->find("push button", label);
          for (int n = 0; n < 9 && !found; ++n) found = ui_->find("push button", label + "، " + kDigits[n] + " مورد");
          return static_cast<bool>(found);
        },
        ms);
    EXPECT_TRUE(found) << "not shown: " << label;
    return found;
  }
  void pressItem(const std::string& label) {
    Node n = sectionItem(label);
    ASSERT_TRUE(n);
    ASSERT_TRUE(ui_->click(n)) << "click on " << label;
  }

  void press(const std::string& role, const std::string& name, int index = 0) {
    Node n = waitFor(role, name, index);
    ASSERT_TRUE(n);
    ASSERT_TRUE(ui_->click(n)) << "click on " << name;
  }

  // Closes the window with the title bar's close button and waits for the
  // process to end by itself, with exit status 0; `lived` (when given) gets
  // the time from the click to the end.
  void closeWithTitleBar(std::chrono::steady_clock::duration* lived = nullptr) {
    GSubprocess* program = processes_.back();
    Node close = ui_->waitFor("push button", "بستن");
    ASSERT_TRUE(close);
    bool exited = false;
    g_subprocess_wait_async(
        program, nullptr, [](GObject*, GAsyncResult*, gpointer done) { *static_cast<bool*>(done) = true; },
        &exited);
    ASSERT_TRUE(ui_->click(close));
    const auto clicked = std::chrono::steady_clock::now();
    ASSERT_TRUE(spinUntil([&] { return exited; }, 10000)) << "the program lives on after its window closed";
    if (lived) *lived = std::chrono::steady_clock::now() - clicked;
    ASSERT_TRUE(g_subprocess_get_if_exited(program)) << "ended by a signal: " << readFile(errPath());
    EXPECT_EQ(g_subprocess_get_exit_status(program), 0) << readFile(errPath());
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

  // Resizes the window and waits for the window manager to apply it.
  void resizeTo(int width, int height = 720) {
    const std::string cmd =
        "xdotool windowsize " + std::to_string(window_) + " " + std::to_string(width) + " " + std::to_string(height);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    ASSERT_TRUE(spinUntil([&] { return geometryOf(window_).width == width && geometryOf(window_).height == height; },
                          5000))
        << "width " << geometryOf(window_).width;
    ASSERT_TRUE(spinUntil(
        [&] {
          const Node frame = ui_->find("frame");
          return frame.rect.width == width && frame.rect.height == height;
        },
        5000))
        << "the page did not take the new size";
    ASSERT_TRUE(waitStill(window_, 10000)) << "the page kept moving after the resize";
  }

  // The login page's password step: the phone and the password typed (and
  // checked as shown), then sent.
  void logInWithPassword(const std::string& phone, const std::string& password) {
    ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
    ASSERT_NO_FATAL_FAILURE(press("push button", "ورود با رمز عبور"));
    ASSERT_TRUE(waitFor("label", "رمز عبور"));
    ASSERT_NO_FATAL_FAILURE(fill(ui_->find("text"), phone));
    ASSERT_NO_FATAL_FAILURE(fill(ui_->find("password text"), password, true));
    UiDriver::key("Return");
  }

  // The login page's SMS step: the phone, then the code (the code step goes
  // on by itself once the code is complete).
  void logInWithCode(const std::string& phone, const std::string& code) {
    ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
    ASSERT_NO_FATAL_FAILURE(fill(ui_->find("text"), phone));
    ASSERT_NO_FATAL_FAILURE(press("push button", "ادامه"));
    ASSERT_TRUE(waitFor("label", "کد تأیید"));
    Node field = ui_->find("text");
    ASSERT_TRUE(field);
    if (!spinUntil([&] { return ui_->refresh(field).focused; }, 3000)) ui_->click(field);
    UiDriver::type(code);
  }

  // Password login of an account whose devices are all taken: its first
  // device is freed.
  void logInFreeingADevice(const std::string& phone, const std::string& password) {
    ASSERT_NO_FATAL_FAILURE(logInWithPassword(phone, password));
    ASSERT_TRUE(waitFor("label", "سقف دستگاه‌ها پر است", 0, 20000));
    ASSERT_NO_FATAL_FAILURE(press("push button", "خروج از این دستگاه", 0));
  }

  // The title bar's theme switch, waited for until it offers the other theme.
  void setDark(bool dark) {
    ASSERT_NO_FATAL_FAILURE(press("push button", dark ? "حالت تیره" : "حالت روشن"));
    ASSERT_TRUE(waitFor("push button", dark ? "حالت روشن" : "حالت تیره"));
  }

  // The same screen in light ("<name>-light") and in dark ("<name>-dark");
  // the theme is light again afterwards.
  void shotLightAndDark(const std::string& name) {
    shot(name + "-light");
    ASSERT_NO_FATAL_FAILURE(setDark(true));
    shot(name + "-dark");
    ASSERT_NO_FATAL_FAILURE(setDark(false));
  }

  // Ends the program started last with the signal and waits for it.
  void stop(int signal = SIGTERM) {
    ASSERT_FALSE(processes_.empty());
    signalled_.back() = signal;
    g_subprocess_send_signal(processes_.back(), signal);
    g_subprocess_wait(processes_.back(), nullptr, nullptr);
  }

  // How many widgets of that role and name show (up to max).
  int countShowing(const std::string& role, const std::string& name, int max = 16) const {
    int n = 0;
    while (n < max && ui_->find(role, name, n)) ++n;
    return n;
  }
  int labelsShowing(const std::string& text) const { return countShowing("label", text); }

  // Waits for a widget of that role and name other than the one at `other`
  // (the rail and a sheet may both show a button of one name).
  Node findElsewhere(const std::string& role, const std::string& name, const Node& other, int ms = 15000) {
    Node found;
    spinUntil(
        [&] {
          for (int i = 0; i < 4; ++i) {
            Node n = ui_->find(role, name, i);
            if (!n) break;
            if (n.rect.x != other.rect.x || n.rect.y != other.rect.y) {
              found = n;
              return true;
            }
          }
          return false;
        },
        ms);
    EXPECT_TRUE(found) << "no second " << name;
    return found;
  }

  // A desktop whose default application for each of `mimeTypes` appends the
  // argument it is given to the returned file, one line per launch; with
  // working false the application's program is missing (the desktop then
  // has no application for them). Its configuration home is the one in
  // environment_, else one of the test's own; set before start().
  std::string installOpenerStandIn(const std::vector<std::string>& mimeTypes, bool working = true) {
    const std::string log = root_ + "/opened.txt";
    const std::string script = root_ + (working ? "/e2e-open.sh" : "/no-such-opener");
    if (working) {
      writeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
      chmod(script.c_str(), 0755);
    }
    std::string config;
    for (const auto& [name, value] : environment_) {
      if (name == "XDG_CONFIG_HOME") config = value;
    }
    if (config.empty()) {
      config = root_ + "/config";
      environment_.push_back({"XDG_CONFIG_HOME", config});
    }
    const std::string apps = root_ + "/home-data/applications";
    g_mkdir_with_parents(apps.c_str(), 0700);
    g_mkdir_with_parents(config.c_str(), 0700);
    std::string types, defaults;
    for (const auto& type : mimeTypes) {
      types += type + ";";
      defaults += type + "=e2e-open.desktop\n";
    }
    writeFile(apps + "/e2e-open.desktop", "[Desktop Entry]\nType=Application\nName=e2e open\nExec=" + script +
                                              " %u\nMimeType=" + types + "\nNoDisplay=true\n");
    writeFile(config + "/mimeapps.list", "[Default Applications]\n" + defaults);
    return log;
  }

  // Wheel clicks (4 up, 5 down) over the middle of the page.
  void wheel(int button, int clicks) {
    const Geometry g = geometryOf(window_);
    const std::string cmd = "xdotool mousemove " + std::to_string(g.x + g.width / 2 - 100) + " " +
                            std::to_string(g.y + g.height / 2) + " click --repeat " + std::to_string(clicks) +
                            " --delay 60 " + std::to_string(button);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }

  // Turns the wheel up well past the page's top.
  void scrollToTop() {
    ASSERT_NO_FATAL_FAILURE(wheel(4, 30));
    ASSERT_TRUE(waitStill(window_, 10000)) << "the page kept scrolling";
  }

  // Scrolls the page until the widget lies inside the window, and returns it
  // as it is then.
  Node reveal(const Node& node) {
    Node n = node;
    for (int i = 0; i < 40 && n; ++i) {
      const Geometry g = geometryOf(window_);
      if (n.rect.y + n.rect.height > g.y + g.height - 20) {
        wheel(5, 1);
      } else if (n.rect.y < g.y + 96) {
        wheel(4, 1);
      } else {
        break;
      }
      // The step moves the widget unless the page is at its end.
      const Rect was = n.rect;
      spinUntil(
          [&] {
            n = ui_->refresh(n);
            return !n || n.rect.y != was.y;
          },
          2000);
      if (n && n.rect.y == was.y) break;
    }
    // The last step's scrolling has come to rest.
    spinUntil(
        [&] {
          const Node now = ui_->refresh(n);
          const bool rests = now && now.rect.y == n.rect.y;
          n = now;
          return !n || rests;
        },
        2000);
    return n;
  }

  // A widget below or above the visible part of the page shows on the
  // accessibility bus only once scrolled to: scrolls down, then up, until it
  // shows, and then into the window. Fails unless it ends whole inside it.
  Node seek(const std::string& role, const std::string& name, int index = 0, int waitMs = 3000) {
    Node n = ui_->waitFor(role, name, index, waitMs);
    for (int i = 0; i < 60 && !n; ++i) {
      wheel(i < 25 ? 5 : 4, 2);
      waitStill(window_);  // the step scrolled (or the page is at its end)
      n = ui_->find(role, name, index);
    }
    EXPECT_TRUE(n) << "not found on the page: " << name;
    if (!n) return n;
    n = reveal(n);
    const Geometry g = geometryOf(window_);
    EXPECT_TRUE(n && n.rect.y >= g.y + 60 && n.rect.y + n.rect.height <= g.y + g.height - 20)
        << "not whole in the window: " << name;
    return n;
  }

  // seek(), then a click on it.
  void pressShown(const std::string& role, const std::string& name, int index = 0) {
    Node n = seek(role, name, index);
    ASSERT_TRUE(n);
    ASSERT_TRUE(ui_->click(n)) << "click on " << name;
  }

  // The demo panel offers a newer version once per run: dismissed.
  void dismissUpdateOffer() {
    ASSERT_TRUE(waitFor("label", "نسخهٔ تازهٔ اپ آمده", 0, 30000));
    ASSERT_NO_FATAL_FAILURE(press("push button", "انصراف"));
    ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "نسخهٔ تازهٔ اپ آمده"); }, 5000));
  }

  // The phone step of the login page, after the start-up check.
  void awaitPhoneStep() {
    ASSERT_TRUE(waitFor("label", "شماره موبایل", 0, 20000));
  }

  // The standard error of the program started last.
  std::string errPath() const { return root_ + "/program-" + std::to_string(starts_) + ".err"; }

  std::string root_, dir_;
  bool criticalsFatal_ = false;
  int starts_ = 0;
  // Further environment of the program (name, value), set before start().
  std::vector<std::pair<std::string, std::string>> environment_;
  std::vector<GSubprocess*> processes_;
  std::vector<int> signalled_;          // by start: the signal the test sent, or 0
  std::vector<std::string> errPaths_;  // by start: its standard error
  pid_t pid_ = 0;  // the program started last
  Window window_ = 0;
  // The program's working directory (its children's too) when set before start().
  std::string workDir_;
  std::unique_ptr<UiDriver> ui_;
};

}  // namespace talvero::e2e
