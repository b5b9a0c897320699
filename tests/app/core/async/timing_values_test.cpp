// The production values of every wait on time, in one place. Tests elsewhere
// pass short values or advance a virtual clock; these are the ones the
// program runs with.
#include <gtest/gtest.h>

#include <chrono>

#include "app/account/login/login_view_model.h"
#include "app/core/api/api_client.h"
#include "app/core/session/auth_controller.h"
#include "app/services/browser/navigation_policy.h"
#include "app/services/browser/service_session.h"
#include "app/services/downloads/download_controller.h"
#include "app/services/downloads/download_records.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "app/services/proxy/launcher/core_launcher.h"
#include "app/shell/panel/shell_view_model.h"
#include "app/store/gifts/gifts_flow.h"
#include "app/store/products/product_card.h"
#include "app/store/purchase/purchase_flow.h"
#include "app/store/wallet/wallet_top_up.h"
#include "app/ui/nav/modal_host.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;

TEST(TimingValues, AsTheProgramRunsWithThem) {
  // The panel API: connect and receive are separate limits.
  const ApiConfig api;
  EXPECT_EQ(api.connectTimeout, 15000ms);
  EXPECT_EQ(api.receiveTimeout, 20000ms);

  // A profile that failed to load while the session holds: reloads.
  EXPECT_EQ(kProfileRetryTimings.first, 2000ms);
  EXPECT_EQ(kProfileRetryTimings.longest, 30000ms);

  // Login: the VPN check and the resend countdown's tick.
  EXPECT_EQ(kVpnCheckInterval, 3000ms);
  EXPECT_EQ(kResendTickInterval, 1000ms);

  // Service tabs.
  const ServiceSessionTiming session;
  EXPECT_EQ(session.heartbeat, 300s);
  EXPECT_EQ(session.loadingLimit, 25s);
  EXPECT_EQ(session.cookieMaxAgeSeconds, 3600);
  EXPECT_EQ(session.downloadResponse, 120s);
  EXPECT_EQ(NavigationGuard::kCancelQuiet, 1500ms);

  // Downloads.
  const DownloadLimits downloads;
  EXPECT_EQ(downloads.connectTimeout, 20s);
  EXPECT_EQ(downloads.responseTimeout, 120s);
  EXPECT_EQ(downloads.jobTimeout, 180s);
  EXPECT_EQ(kDownloadingSnackDuration, 30s);
  EXPECT_EQ(kSavedSnackDuration, 6s);
  EXPECT_EQ(kSnackDefaultMs, 4000u);

  // The proxy: watchdog, probes, the core's start.
  EXPECT_EQ(ProxyController::Options{}.watchdogPeriod, 15000ms);
  const ProbeTimings probes;
  EXPECT_EQ(probes.pingBudget, 10000ms);
  EXPECT_EQ(probes.tcpConnect, 3000ms);
  EXPECT_EQ(probes.freshFor, 60000ms);
  EXPECT_EQ(probes.configMaxAge, 600000ms);
  const CoreLauncher::Timings core;
  EXPECT_EQ(core.readyWait, 9000ms);
  EXPECT_EQ(core.portWait, 3000ms);
  EXPECT_EQ(core.portAttempt, 400ms);
  EXPECT_EQ(core.portRetry, 200ms);
  EXPECT_EQ(core.killWait, 3000ms);

  // The shell's and the gifts' resume rules.
  EXPECT_EQ(kResumeInboxMinInterval, 20s);
  const GiftsFlowOptions gifts;
  EXPECT_EQ(gifts.pollInterval, 5000ms);
  EXPECT_EQ(gifts.pollRounds, 40);
  EXPECT_EQ(gifts.resumeReloadAfter, 20000ms);

  // Polls of orders and top-ups; the presale countdown.
  EXPECT_EQ(kOrderPollTimings.fastInterval, 3000ms);
  EXPECT_EQ(kOrderPollTimings.fastRounds, 60);
  EXPECT_EQ(kOrderPollTimings.slowInterval, 15000ms);
  EXPECT_EQ(kOrderPollTimings.rounds, 128);
  EXPECT_EQ(kWalletPollTimings.interval, 5000ms);
  EXPECT_EQ(kWalletPollTimings.ticks, 40);
  EXPECT_EQ(kProductsPageTimings.presaleTick, 1000ms);
}

}  // namespace
}  // namespace talvero
