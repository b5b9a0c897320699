// The real program (demo flavour) across restarts: a login survives closing
// the window and starting again (the start-up check finds the token in the
// keyring and goes past the login page), a 401 at start ends on the login
// page with its notice, and every start-close cycle ends at once, without a
// GTK critical (the program runs with criticals fatal).
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "tests/e2e/program_fixture.h"
#include "tests/support/panel/demo_panel.h"

namespace {

using talvero::e2e::Node;
using talvero::e2e::readFile;
using talvero::e2e::requestsOf;
using talvero::e2e::spinUntil;
using talvero::e2e::storedToken;
using talvero::e2e::storeToken;
using talvero::testsupport::Answer;
using talvero::testsupport::DemoPanel;
using talvero::testsupport::FakePanel;

constexpr const char* kPhoneStep = "شماره موبایل";
constexpr const char* kProfileCompletion = "تکمیل پروفایل";
constexpr const char* kAccessEnded =
    "دسترسی این دستگاه پایان یافت. اگر از پنل وب دستگاه را حذف کردهاید، دوباره وارد شوید.";

class SessionRestartTest : public talvero::e2e::ProgramFixture {
 protected:
  void SetUp() override {
    ProgramFixture::SetUp();
    criticalsFatal_ = true;
    demo_.install(panel_);
    trustPanel(panel_);
  }

  // Closes the window with the title bar's close button; the process must
  // end at once, cleanly, with nothing on stderr from GTK.
  void closeWithTitleBarAtOnce() {
    std::chrono::steady_clock::duration lived{};
    ASSERT_NO_FATAL_FAILURE(closeWithTitleBar(&lived));
    // The click itself and the window manager take a few ms; a timer at
    // close (the fault this guards) keeps the process for well over a second.
    EXPECT_LT(lived, std::chrono::milliseconds(800))
        << "exit took " << std::chrono::duration_cast<std::chrono::milliseconds>(lived).count() << " ms";
    const std::string err = readFile(errPath());
    EXPECT_EQ(err.find("CRITICAL"), std::string::npos) << err;
  }

  DemoPanel demo_;
  FakePanel panel_;
};

TEST_F(SessionRestartTest, ALoginSurvivesClosingAndStartingAgain) {
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kPhoneStep, 0, 20000)) << "no login page without a token";
  EXPECT_TRUE(requestsOf(panel_, "GET", "/me/heartbeat").empty());

  // Password login of the demo account (its profile is incomplete).
  ASSERT_NO_FATAL_FAILURE(logInWithPassword(DemoPanel::kDemoPhone, demo_.options().password));
  ASSERT_TRUE(ui_->waitFor("label", kProfileCompletion, 0, 20000));
  std::optional<std::string> token;
  ASSERT_TRUE(spinUntil([&] { return (token = storedToken()).has_value(); }, 10000)) << "no token stored";
  ASSERT_TRUE(demo_.isSessionValid(*token));
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBarAtOnce());

  // The second start restores the session: the heartbeat and the profile go
  // out with the stored token, and the login page never shows.
  const std::size_t heartbeatsBefore = requestsOf(panel_, "GET", "/me/heartbeat").size();
  const std::size_t profilesBefore = requestsOf(panel_, "GET", "/profile").size();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kProfileCompletion, 0, 20000)) << readFile(errPath());
  auto heartbeats = requestsOf(panel_, "GET", "/me/heartbeat");
  ASSERT_EQ(heartbeats.size(), heartbeatsBefore + 1);
  EXPECT_EQ(heartbeats.back().bearerToken(), token);
  auto profiles = requestsOf(panel_, "GET", "/profile");
  ASSERT_GT(profiles.size(), profilesBefore);
  EXPECT_EQ(profiles.back().bearerToken(), token);
  EXPECT_FALSE(ui_->showsText(kPhoneStep));
  EXPECT_EQ(storedToken(), token);
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBarAtOnce());
}

TEST_F(SessionRestartTest, AnUnauthorisedTokenAtStartShowsTheLoginPageWithTheNotice) {
  storeToken("revoked-token");
  panel_.onApi("GET", "/me/heartbeat", Answer::json(401, {{"error", "unauthorized"}}));
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(ui_->waitFor("label", kPhoneStep, 0, 20000)) << readFile(errPath());
  EXPECT_TRUE(ui_->waitFor("alert", kAccessEnded, 0, 5000)) << "no notice on the login page";
  auto heartbeats = requestsOf(panel_, "GET", "/me/heartbeat");
  ASSERT_EQ(heartbeats.size(), 1u);
  EXPECT_EQ(heartbeats[0].bearerToken(), std::optional<std::string>("revoked-token"));
  EXPECT_TRUE(spinUntil([] { return !storedToken().has_value(); }, 10000)) << "the revoked token stays stored";
  ASSERT_NO_FATAL_FAILURE(closeWithTitleBarAtOnce());
}

}  // namespace
