// The gate's screen table, the splash pulse and the demo flavour's panel
// override, without a display.
#include <gtest/gtest.h>
#include <glib.h>

#include <filesystem>
#include <fstream>

#include "app/core/api/process_config.h"
#include "app/shell/root/root_rules.h"
#include "talvero/build_config.h"

namespace talvero {
namespace {

// The profile counts only once the status is authenticated: none yet keeps the preparing splash,
// an incomplete one asks for completion, a complete one opens the panel. The complete profile
// paired with unknown and with unauthenticated shows that a profile left over does not get past
// the splash or the login.
TEST(GateScreenTest, FollowsStatusAndProfile) {
  UserProfile incomplete;
  incomplete.profileComplete = false;
  UserProfile complete;
  complete.profileComplete = true;
  struct Case {
    AuthStatus status;
    std::optional<UserProfile> profile;
    GateScreen screen;
  };
  const Case cases[] = {
      {AuthStatus::unknown, std::nullopt, GateScreen::splash},
      {AuthStatus::unknown, complete, GateScreen::splash},
      {AuthStatus::authenticated, std::nullopt, GateScreen::splashPreparing},
      {AuthStatus::authenticated, incomplete, GateScreen::profileCompletion},
      {AuthStatus::authenticated, complete, GateScreen::panelShell},
      {AuthStatus::unauthenticated, complete, GateScreen::login},
      {AuthStatus::offline, std::nullopt, GateScreen::offline},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gateScreenFor(c.status, c.profile), c.screen) << toString(c.status);
  }
}

TEST(SplashPulseTest, RunsForwardAndBackWithTheEasedCurve) {
  struct Case {
    double ms, scale, opacity, blur;
  };
  // One pulse takes 1100 ms out and 1100 ms back. At 550 ms every value is halfway, e.g. scale
  // (0.92 + 1.04) / 2 = 0.98, and 1650 ms meets the same point on the way back. 3300 is 2200 +
  // 1100, so the second cycle peaks again.
  const Case cases[] = {
      {0, 0.92, 0.18, 24},     {550, 0.98, 0.29, 37},    {1100, 1.04, 0.40, 50},
      {1650, 0.98, 0.29, 37},  {2200, 0.92, 0.18, 24},   {3300, 1.04, 0.40, 50},
  };
  for (const Case& c : cases) {
    SplashPulse p = splashPulseAt(c.ms);
    EXPECT_NEAR(p.scale, c.scale, 1e-6) << c.ms;
    EXPECT_NEAR(p.shadowOpacity, c.opacity, 1e-6) << c.ms;
    EXPECT_NEAR(p.shadowBlur, c.blur, 1e-6) << c.ms;
  }
  // Ease in and out: slow at the ends, fast in the middle.
  EXPECT_LT(easeInOut(0.1), 0.1);
  // The table samples only the ends and the midpoint, where a straight line would give the same
  // numbers. This pair tells the eased curve from a linear one.
  EXPECT_GT(easeInOut(0.9), 0.9);
  EXPECT_EQ(kPulseMs, 1100);
}

class DemoOverrideTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = g_getenv("TALVERO_TEST_TMP");
    dir = std::filesystem::path(tmp ? tmp : "/tmp/talvero-test") / "demo-override";
    // Both tests use this directory, so a CA or port file left by an earlier one would change what
    // the next reads.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next read. Writing again replaces the old content.
  void write(const char* name, const std::string& text) { std::ofstream(dir / name) << text; }
  std::filesystem::path dir;
};

TEST_F(DemoOverrideTest, ReadsTheCaAndAValidPortOnly) {
  EXPECT_FALSE(readDemoPanelOverride(dir.string()).has_value()) << "no CA file";
  write(kDemoPanelCaFile, "not a certificate");
  EXPECT_FALSE(readDemoPanelOverride(dir.string()).has_value());
  const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  write(kDemoPanelCaFile, pem);
  struct Case {
    std::optional<std::string> portFile;
    std::optional<int> port;
  };
  // The newline after 40123 is tolerated. 0 and 70000 fall outside the port range 1 to 65535, and
  // "12ab" is refused whole rather than read as 12.
  const Case cases[] = {{std::nullopt, std::nullopt}, {"40123\n", 40123}, {"0", std::nullopt},
                        {"70000", std::nullopt},      {"12ab", std::nullopt}, {"", std::nullopt}};
  for (const Case& c : cases) {
    std::filesystem::remove(dir / kDemoPanelPortFile);
    if (c.portFile) write(kDemoPanelPortFile, *c.portFile);
    auto got = readDemoPanelOverride(dir.string());
    // A missing or bad port loses only the port; the CA alone is enough for an override.
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->rootsPem, pem);
    EXPECT_EQ(got->port, c.port) << c.portFile.value_or("(none)");
  }
}

TEST_F(DemoOverrideTest, OnlyTheDemoFlavourTakesIt) {
  const std::string pem = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
  write(kDemoPanelCaFile, pem);
  write(kDemoPanelPortFile, "40123");
  ApiConfig config = processApiConfig(dir.string());
  if (build::kDemoFlavour) {
    EXPECT_EQ(config.rootsPem, pem);
    EXPECT_EQ(config.baseUrl, std::string("https://panel.") + build::kPanelDomain + ":40123/api/app");
  } else {
    EXPECT_EQ(config.rootsPem, builtInRootsPem());
    EXPECT_EQ(config.baseUrl, defaultApiBaseUrl());
  }
  // Without an override the defaults stay.
  std::filesystem::remove(dir / kDemoPanelCaFile);
  // The port file is still there, which shows that a port without a CA changes nothing.
  config = processApiConfig(dir.string());
  EXPECT_EQ(config.rootsPem, builtInRootsPem());
  EXPECT_EQ(config.baseUrl, defaultApiBaseUrl());
}

}  // namespace
}  // namespace talvero
