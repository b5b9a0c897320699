// The panel shell in the real program (demo flavour): a login lands on it;
// the update offer shows once; every section is visited through the rail and
// through the phone menu at a narrow width; the window is resized across the
// layouts; screenshots at phone, tablet and desktop widths in light and dark;
// logout from the phone menu. And with the proxy mode saved as on and a login
// stored by a previous run, a start lands in the panel connected through the
// stand-in core, which dies with the program.
#include <gtest/gtest.h>
#include <signal.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::awaitRequest;
using talvero::e2e::childrenRunning;
using talvero::e2e::requestsOf;
using talvero::e2e::Node;
using talvero::e2e::spinUntil;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;

using talvero::e2e::kSections;
constexpr const char* kAccountSubtitle = "اطلاعات حساب و خلاصهٔ خریدهای شما.";

bool gone(pid_t pid) {
  std::string stat = talvero::e2e::readFile("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return true;
  const auto close = stat.rfind(')');
  return close != std::string::npos && stat.size() > close + 2 && stat[close + 2] == 'Z';
}

class ShellE2eTest : public talvero::e2e::ProgramFixture {
 protected:
  // Password login of the full demo account, freeing its first device.
  void logIn(DemoPanel& demo) {
    ASSERT_NO_FATAL_FAILURE(logInFreeingADevice(DemoPanel::kFullPhone, demo.options().password));
  }

  // A section's page is showing: its label twice (the rail's or the menu's
  // item and the page's header), or a text only that page shows.
  bool sectionShowing(const std::string& label) {
    if (labelsShowing(label) >= 2) return true;
    if (label == "پنل سازمانی") return static_cast<bool>(ui_->find("label", "شرکت نمونهٔ آریا"));
    if (label == "پشتیبان چت") {
      return static_cast<bool>(ui_->find("label", "قابلیت پشتیبان چت")) ||
             static_cast<bool>(ui_->find("label", "گفتگوهای کدام اشتراک؟"));
    }
    return false;
  }
};

TEST_F(ShellE2eTest, LoginLandsOnTheShellEverySectionThroughTheRailAndThePhoneMenu) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));

  // The shell, and the update offer once the panel answers /version.
  ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  ASSERT_TRUE(waitFor("label", "نسخهٔ تازهٔ اپ آمده", 0, 20000));
  EXPECT_TRUE(ui_->showsText("نسخهٔ ۱.۳.۰ اپ تالورو منتشر شده است (نسخهٔ شما: ۱.۲.۴). برای امنیت و کارکردِ بهتر، "
                             "نسخهٔ تازه را از سایت دانلود و نصب کنید."));
  shot("e2e-shell-update-offer");
  ASSERT_NO_FATAL_FAILURE(press("push button", "انصراف"));
  ASSERT_TRUE(spinUntil([&] { return !ui_->find("label", "نسخهٔ تازهٔ اپ آمده"); }, 5000));

  // Desktop: the wide rail, tall enough for all its items; every section
  // through it.
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280, 960));
  EXPECT_TRUE(ui_->find("push button", "خروج"));
  for (const std::string& label : kSections) {
    ASSERT_NO_FATAL_FAILURE(pressItem(label));
    if (label == "حساب کاربری") {
      EXPECT_TRUE(waitFor("label", kAccountSubtitle)) << label;
    } else {
      EXPECT_TRUE(spinUntil([&] { return sectionShowing(label); }, 5000)) << label;
    }
  }
  ASSERT_NO_FATAL_FAILURE(press("push button", "حساب کاربری"));
  ASSERT_TRUE(waitFor("label", kAccountSubtitle));
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280));
  shot("e2e-shell-desktop-light");

  // Tablet: the compact rail with the short proxy label.
  ASSERT_NO_FATAL_FAILURE(resizeTo(900, 960));
  EXPECT_TRUE(waitFor("push button", "پروکسی"));
  ASSERT_NO_FATAL_FAILURE(resizeTo(900));
  EXPECT_TRUE(ui_->find("label", kAccountSubtitle)) << "the section stays";
  shot("e2e-shell-tablet-light");

  // Phone: the app bar and the bottom bar; the secondary sections through
  // the menu, each pushed with its back button.
  ASSERT_NO_FATAL_FAILURE(resizeTo(480));
  ASSERT_TRUE(waitFor("push button", "منو"));
  EXPECT_FALSE(ui_->find("push button", "پروکسی")) << "no rail on phone";
  EXPECT_TRUE(ui_->find("label", kAccountSubtitle));
  shot("e2e-shell-phone-light");
  for (std::size_t i = 4; i < kSections.size(); ++i) {
    ASSERT_NO_FATAL_FAILURE(press("push button", "منو"));
    ASSERT_NO_FATAL_FAILURE(pressItem(kSections[i]));
    ASSERT_TRUE(waitFor("push button", "بازگشت")) << kSections[i];
    EXPECT_TRUE(spinUntil([&] { return sectionShowing(kSections[i]); }, 5000)) << kSections[i];
    if (i == 8) shot("e2e-shell-phone-announcements");
    ASSERT_NO_FATAL_FAILURE(press("push button", "بازگشت"));
    ASSERT_TRUE(waitFor("push button", "منو"));
  }
  // The main sections through the bottom bar.
  for (std::size_t i = 0; i < 4; ++i) ASSERT_NO_FATAL_FAILURE(press("push button", kSections[i]));
  ASSERT_TRUE(waitFor("label", kAccountSubtitle));

  // Dark, at the three widths.
  ASSERT_NO_FATAL_FAILURE(setDark(true));
  shot("e2e-shell-phone-dark");
  ASSERT_NO_FATAL_FAILURE(press("push button", "منو"));
  shot("e2e-shell-phone-menu-dark");
  ASSERT_NO_FATAL_FAILURE(press("push button", "پشتیبانی"));
  ASSERT_TRUE(waitFor("push button", "بازگشت"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "بازگشت"));
  ASSERT_NO_FATAL_FAILURE(resizeTo(900));
  ASSERT_TRUE(sectionItem("هدیه"));
  shot("e2e-shell-tablet-dark");
  ASSERT_NO_FATAL_FAILURE(resizeTo(1280));
  ASSERT_TRUE(waitFor("push button", "اتصال با پروکسی"));
  shot("e2e-shell-desktop-dark");

  // Logout from the phone menu: the proxy stop, then the panel's logout,
  // and the login page with nothing pushed over it.
  ASSERT_NO_FATAL_FAILURE(resizeTo(480));
  ASSERT_NO_FATAL_FAILURE(press("push button", "منو"));
  ASSERT_NO_FATAL_FAILURE(press("push button", "خروج"));
  ASSERT_TRUE(awaitRequest(panel, "POST", "/auth/logout"));
  ASSERT_NO_FATAL_FAILURE(awaitPhoneStep());
  EXPECT_FALSE(ui_->find("push button", "بازگشت"));
  EXPECT_FALSE(ui_->find("push button", "منو"));
  EXPECT_EQ(requestsOf(panel, "GET", "/version").size(), 1u);
  shot("e2e-shell-after-logout");
}

TEST_F(ShellE2eTest, SavedProxyAndStoredLoginLandInThePanelConnectedAndTheCoreDiesWithTheProgram) {
  DemoPanel demo;
  FakePanel panel;
  demo.install(panel);
  trustPanel(panel);
  // A previous run logged in and closed; its token stays in the keyring.
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(logIn(demo));
  ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  std::optional<std::string> token;
  ASSERT_TRUE(spinUntil([&] { return (token = talvero::e2e::storedToken()).has_value(); }, 10000)) << "no token stored";
  ASSERT_NO_FATAL_FAILURE(stop(SIGTERM));
  EXPECT_TRUE(requestsOf(panel, "POST", "/proxies/config").empty()) << "no proxy was on in the first run";

  // The proxy was on at the last run, with a listed server.
  nlohmann::json settings = nlohmann::json::object();
  if (std::string saved = talvero::e2e::readFile(settingsPath()); !saved.empty()) {
    settings = nlohmann::json::parse(saved, nullptr, false);
    ASSERT_TRUE(settings.is_object()) << saved;
  }
  settings["proxy_on"] = "1";
  settings["proxy_id"] = "px-de";
  presetSettings(settings.dump());

  // The start lands in the panel with the stored login and connects: no click.
  const std::size_t heartbeatsBefore = requestsOf(panel, "GET", "/me/heartbeat").size();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(waitFor("push button", "اشتراک من", 0, 20000));
  EXPECT_FALSE(ui_->showsText("شماره موبایل")) << "the login page showed";
  auto heartbeats = requestsOf(panel, "GET", "/me/heartbeat");
  ASSERT_GT(heartbeats.size(), heartbeatsBefore);
  EXPECT_EQ(heartbeats.back().bearerToken(), token);
  auto config = awaitRequest(panel, "POST", "/proxies/config", 20000);
  ASSERT_TRUE(config) << "no sealed configuration was asked for";
  EXPECT_EQ(config->json().value("proxyId", ""), "px-de");
  EXPECT_EQ(config->bearerToken(), token);
  EXPECT_TRUE(waitFor("push button", "اتصال با پروکسی: روشن", 0, 20000)) << "the title bar shows the proxy on";
  char core[PATH_MAX];
  ASSERT_NE(realpath((dir_ + "/lib/TalveroCore").c_str(), core), nullptr);
  std::vector<pid_t> cores;
  ASSERT_TRUE(spinUntil([&] { return !(cores = childrenRunning(pid_, core)).empty(); }, 10000))
      << "no core runs under the program";
  shot("e2e-shell-proxy-restored");

  // SIGKILL: the program cannot clean up; its core must not outlive it.
  ASSERT_NO_FATAL_FAILURE(stop(SIGKILL));
  for (pid_t pid : cores) EXPECT_TRUE(spinUntil([&] { return gone(pid); }, 5000)) << "core " << pid << " left behind";
}

}  // namespace
