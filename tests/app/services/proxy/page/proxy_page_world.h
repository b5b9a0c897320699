// The proxy page's world: the fake panel with its proxy routes and /ping,
// the runner's seal channel, the stand-in core and a controller of its own.
#pragma once

#include "app/core/settings/settings_store.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/main_loop.h"
#include "tests/support/panel/ping_route.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/proxy_world.h"
#include "tests/support/proxy_fixtures/runner_seal.h"
#include "tests/support/standin_core/echo_server.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>
#include <string>

namespace talvero::testsupport {

struct ProxyPageWorld : ProxyTestWorld {
  // Servers s1 "Frankfurt", s2 "Paris", s3 "Helsinki" lead to the panel;
  // "silent" leads to a server that never answers.
  explicit ProxyPageWorld(const std::string& name) : ProxyTestWorld(name), ping(panel) {
    routes.addServer("s1", "Frankfurt", vlessLinkTo(panel.port()));
    routes.addServer("silent", "Silent", vlessLinkTo(silent.port()));
    routes.addServer("s2", "Paris", vlessLinkTo(panel.port()));
    routes.addServer("s3", "Helsinki", vlessLinkTo(panel.port()));
    ProxyController::Options o = controllerOptions(web);
    o.probeTimings.pingBudget = std::chrono::milliseconds(1500);
    controller = std::make_unique<ProxyController>(o);
  }

  ~ProxyPageWorld() {
    waitFor([&] { return !controller->pingRunning() && !controller->busy(); }, std::chrono::seconds(15));
    runUntilComplete(controller->stopProxy(true));
    controller.reset();
    // Killed cores are reaped from the loop.
    waitFor([] { return liveStandinChildren().empty(); }, std::chrono::seconds(5));
    expectNoCoreLeft();
  }

  // Results as if a round through the cores had just ended.
  void setFreshResults(PingResults results) {
    auto& probes = controller->probes();
    probes.pingResults = std::move(results);
    probes.pingedViaCore = true;
    probes.pingError.reset();
    probes.lastPingAt = talvero::appClock().now();
  }

  PingRoute ping;
  SilentServer silent;
  RecordingWebViewEnvironment web;
  std::unique_ptr<ProxyController> controller;
};

}  // namespace talvero::testsupport
