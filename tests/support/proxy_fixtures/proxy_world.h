// The common ground of the proxy controller's tests: a fake panel with its
// proxy routes, the stand-in core's folder, settings on a memory keyring, an
// API client to the panel and the core-file check; options for a controller
// over them; and the check that no core outlives a test.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "app/core/settings/settings_store.h"
#include "app/services/proxy/controller/proxy_controller.h"
#include "tests/support/fakes/fake_plugins.h"
#include "tests/support/proxy_fixtures/proxy_fixtures.h"
#include "tests/support/proxy_fixtures/runner_seal.h"

namespace talvero::testsupport {

struct ProxyTestWorld {
  explicit ProxyTestWorld(const std::string& name)
      : core(name), routes(panel), settings(SettingsStore::Options{core.dir() / "settings", &storage}), api([this] {
          ApiConfig c;
          c.baseUrl = panel.apiBase();
          c.rootsPem = panel.ca().caPem;
          c.settings = &settings;
          return c;
        }()) {}

  // A controller on this panel, the runner's real seal channel and the
  // stand-in core, with waits that hold on a loaded machine.
  ProxyController::Options controllerOptions(engine::WebViewEnvironment& web) {
    ProxyController::Options o;
    o.api = &api;
    o.settings = &settings;
    o.webView = &web;
    o.repository.messenger = &runnerSealMessenger();
    o.launcher.corePath = standinCorePath();
    o.launcher.messenger = &coreCheck.messenger();
    o.launcher.timings.readyWait = std::chrono::milliseconds(2000);
    o.launcher.timings.killWait = std::chrono::milliseconds(2000);
    return o;
  }

  // Fails the test for every stand-in core still running, and kills it.
  static void expectNoCoreLeft() {
    for (pid_t pid : liveStandinChildren()) {
      ADD_FAILURE() << "core " << pid << " outlived the test";
      kill(pid, SIGKILL);
    }
  }

  std::size_t requestsTo(const std::string& apiPath) const {
    return panel.requestsTo(std::string(FakePanel::kApiBase) + apiPath).size();
  }

  StandinDir core;
  FakePanel panel;
  ProxyPanelRoutes routes;
  MemorySecureStorage storage;
  SettingsStore settings;
  ApiClient api;
  CoreCheckChannel coreCheck;
};

}  // namespace talvero::testsupport
