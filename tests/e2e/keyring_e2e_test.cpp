// The real program (demo flavour) whose keyring goes away mid-run: the
// program runs on a D-Bus session bus of this test's own, with a keyring
// daemon of its own and no service activation, so that killing the daemon
// leaves the program without any keyring. The login of this run must hold:
// the next panel request still carries the token and nothing ends the
// session.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequestWhere;
using talvero::e2e::readFile;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::e2e::writeFile;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;
using talvero::testsupport::RecordedRequest;

constexpr const char* kAccessEnded =
    "دسترسی این دستگاه پایان یافت. اگر از پنل وب دستگاه را حذف کردهاید، دوباره وارد شوید.";

// Waits for a line on the process's standard output.
std::string readLine(GSubprocess* process) {
  GDataInputStream* in = g_data_input_stream_new(g_subprocess_get_stdout_pipe(process));
  gchar* line = g_data_input_stream_read_line_utf8(in, nullptr, nullptr, nullptr);
  std::string out = line ? line : "";
  g_free(line);
  g_object_unref(in);
  return out;
}

bool nameHasOwner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", name),
                                                G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  gboolean owned = FALSE;
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  return owned;
}

class KeyringE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  void TearDown() override {
    ProgramFixture::TearDown();
    for (GSubprocess* p : {keyring_, bus_}) {
      if (!p) continue;
      if (g_subprocess_get_identifier(p)) {
        g_subprocess_send_signal(p, SIGTERM);
        g_subprocess_wait(p, nullptr, nullptr);
      }
      g_object_unref(p);
    }
    if (busConnection_) g_object_unref(busConnection_);
  }

  // A session bus without activation, a keyring daemon on it (unlocked, in a
  // data folder of its own), and the program pointed at both; its
  // accessibility bridge stays on the test's accessibility bus.
  void privateSession() {
    const std::string config = root_ + "/bus.conf";
    writeFile(config,
              "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
              "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
              "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>"
              "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
              "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
    GError* error = nullptr;
    bus_ = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error, "dbus-daemon", ("--config-file=" + config).c_str(),
                            "--nofork", "--print-address=1", nullptr);
    ASSERT_NE(bus_, nullptr) << (error ? error->message : "");
    busAddress_ = readLine(bus_);
    ASSERT_FALSE(busAddress_.empty()) << "the bus printed no address";
    busConnection_ = g_dbus_connection_new_for_address_sync(
        busAddress_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    ASSERT_NE(busConnection_, nullptr) << (error ? error->message : "");

    const std::string keyringData = root_ + "/keyring-data";
    const std::string keyringRun = root_ + "/keyring-run";
    g_mkdir_with_parents(keyringData.c_str(), 0700);
    g_mkdir_with_parents(keyringRun.c_str(), 0700);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDIN_PIPE);
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", busAddress_.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_DATA_HOME", keyringData.c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", keyringRun.c_str(), TRUE);
    keyring_ = g_subprocess_launcher_spawn(launcher, &error, "gnome-keyring-daemon", "--foreground", "--unlock",
                                           "--components=secrets", nullptr);
    g_object_unref(launcher);
    ASSERT_NE(keyring_, nullptr) << (error ? error->message : "");
    GOutputStream* in = g_subprocess_get_stdin_pipe(keyring_);
    g_output_stream_write_all(in, "pw", 2, nullptr, nullptr, nullptr);
    g_output_stream_close(in, nullptr, nullptr);
    ASSERT_TRUE(spinUntil([&] { return nameHasOwner(busConnection_, "org.freedesktop.secrets"); }, 10000))
        << "the keyring did not come up on the private bus";

    // The accessibility bus of the test's session, where the driver looks.
    GDBusConnection* session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    ASSERT_NE(session, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                                                  "GetAddress", nullptr, G_VARIANT_TYPE("(s)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    g_object_unref(session);
    ASSERT_NE(reply, nullptr) << (error ? error->message : "");
    const gchar* a11y = nullptr;
    g_variant_get(reply, "(&s)", &a11y);
    environment_.push_back({"AT_SPI_BUS_ADDRESS", a11y});
    g_variant_unref(reply);
    environment_.push_back({"DBUS_SESSION_BUS_ADDRESS", busAddress_});
  }

  GSubprocess* bus_ = nullptr;
  GSubprocess* keyring_ = nullptr;
  GDBusConnection* busConnection_ = nullptr;
  std::string busAddress_;
};

TEST_F(KeyringE2eTest, TheKeyringGoingAwayMidRunKeepsTheLogin) {
  DemoPanel::Options options;
  options.latestVersion = "1.2.4";  // no update offer over the pages
  DemoPanel demo(options);
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(privateSession());
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo.options().password));
  ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  auto profile = awaitRequestWhere(
      panel, [](const RecordedRequest& r) { return r.method == "GET" && r.path.ends_with("/profile"); });
  ASSERT_TRUE(profile);
  const std::optional<std::string> token = profile->bearerToken();
  ASSERT_TRUE(token && demo.isSessionValid(*token));

  // The keyring daemon dies.
  g_subprocess_send_signal(keyring_, SIGKILL);
  g_subprocess_wait(keyring_, nullptr, nullptr);
  ASSERT_TRUE(spinUntil([&] { return !nameHasOwner(busConnection_, "org.freedesktop.secrets"); }, 5000));

  // The wallet's load still carries the token, and its page shows: the
  // session goes on.
  const std::size_t before = panel.requests().size();
  ASSERT_NO_FATAL_FAILURE(press("push button", "کیف پول"));
  std::optional<RecordedRequest> load;
  ASSERT_TRUE(spinUntil(
      [&] {
        const auto all = panel.requests();
        for (std::size_t i = before; i < all.size() && !load; ++i) {
          if (all[i].method == "GET" && all[i].path == std::string(FakePanel::kApiBase) + "/wallet") load = all[i];
        }
        return load.has_value();
      },
      15000))
      << "the wallet was not loaded";
  EXPECT_EQ(load->bearerToken(), token);
  EXPECT_TRUE(waitFor("label", "موجودی کیف پول"));
  EXPECT_TRUE(requestsOf(panel, "POST", "/auth/logout").empty());
  EXPECT_FALSE(ui_->find("alert", kAccessEnded)) << "the session ended";
  EXPECT_FALSE(ui_->find("label", "شماره موبایل")) << "the login page showed";
  shot("e2e-keyring-gone");
  EXPECT_EQ(readFile(errPath()).find("CRITICAL"), std::string::npos) << readFile(errPath());
}

}  // namespace
