// A test world for the panel shell: the fake panel with the shell's calls,
// a signed-in session, a proxy controller and an update check of the test's
// own, and the proxy actions recorded in order.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/core/notifiers/notifier_tasks.h"
#include "app/core/session/auth_controller.h"
#include "app/core/update/update_repository.h"
#include "app/shell/panel/shell_view_model.h"
#include "tests/support/world/panel_world.h"
#include "tests/support/virtual_clock.h"

namespace talvero::shelltest {

using testsupport::Answer;
using testsupport::FakePanel;
using testsupport::waitFor;
using namespace std::chrono_literals;
using Json = nlohmann::ordered_json;

// Handles the main-loop work already queued, without waiting for more.
inline void drainQueued() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

inline const Json kCompleteProfile = {{"id", "u1"},          {"phone", "09121234567"}, {"firstName", "سارا"},
                                      {"lastName", "رضایی"}, {"profileComplete", true}};

struct ShellWorld : testsupport::PanelWorld {
  std::unique_ptr<AuthController> auth;
  std::unique_ptr<ProxyController> proxy;
  OpenServiceHub hub;
  TitleBarHooksSlot titleBarHooks;
  AppNotifiers notifiers;
  std::unique_ptr<UpdateCheck> update;
  // "stop", "restore", "reconnect" in the order the shell asked for them.
  std::vector<std::string> proxyCalls;
  // /auth/logout requests seen when the stop was asked for.
  std::size_t logoutsAtStop = 0;
  std::chrono::milliseconds stopTakes{0};
  testsupport::HandSetNow clock;  // the resume rule's now()
  int inboxRefreshes = 0;

  explicit ShellWorld(const std::string& name, std::string latest = "1.2.4") : PanelWorld(name) {
    panel.onApi("GET", "/profile", Answer::json(200, kCompleteProfile));
    panel.onApi("GET", "/me/heartbeat", Answer::json(200, {{"ok", true}}));
    panel.onApi("GET", "/inbox", Answer::json(200, {{"gifts", 0}, {"invites", 0}}));
    panel.onApi("GET", "/announcements", Answer::json(200, {{"unread", 0}, {"items", Json::array()}}));
    panel.onApi("GET", "/version", Answer::json(200, {{"latest", latest}}));
    panel.onApi("POST", "/auth/logout", Answer::json(200, {{"ok", true}}));
    auth = std::make_unique<AuthController>(authEnvironment());
    ProxyController::Options options;
    options.api = api.get();
    options.settings = settings.get();
    options.webView = &web;
    proxy = std::make_unique<ProxyController>(options);
    update = std::make_unique<UpdateCheck>([this]() -> Task<std::optional<std::string>> {
      UpdateRepository repository(*api);
      co_return co_await repository.fetchLatestVersion();
    });
  }

  // A stored token, the heartbeat and the complete profile: authenticated.
  void signIn() {
    bool written = false;
    secure.write("access_token", "t-1", [&](std::optional<std::string>) { written = true; });
    waitFor([&] { return written; });
    spawn(auth->bootstrapSession());
    waitFor([&] { return auth->status() == AuthStatus::authenticated && auth->profile(); }, 10s);
  }

  // Sends one request of its own through the client (its answer does not
  // matter) and waits for its end. The client sends in order, so what it
  // started before is in the panel's log when this returns.
  bool roundTrip() {
    auto done = std::make_shared<bool>(false);
    spawnWithCallback([](ApiClient& client) -> Task<void> { co_await client.apiGet("/round-trip"); }(*api), nullptr,
                      [done](std::exception_ptr) { *done = true; });
    return waitFor([&] { return *done; });
  }

  ShellEnvironment environment() {
    ShellEnvironment env;
    env.auth = auth.get();
    env.api = api.get();
    env.settings = settings.get();
    env.proxy = proxy.get();
    env.hub = &hub;
    env.titleBarHooks = &titleBarHooks;
    env.notifiers = &notifiers;
    env.update = update.get();
    env.announcements = AnnouncementsRepository(*api);
    env.refreshInbox = [this]() -> Task<void> {
      ++inboxRefreshes;
      co_await refreshInboxCountsWith([this] { return api->apiGet("/inbox"); }, notifiers.inboxRefreshOrder());
    };
    env.restoreProxy = [this]() -> Task<void> {
      proxyCalls.push_back("restore");
      co_return;
    };
    env.reconnectAfterCoreExit = [this]() -> Task<void> {
      proxyCalls.push_back("reconnect");
      co_return;
    };
    env.stopProxy = [this](bool reset) -> Task<void> {
      proxyCalls.push_back(reset ? "stop-reset" : "stop");
      logoutsAtStop = callsTo("/auth/logout");
      co_await delay(stopTakes);
      co_await proxy->stopProxy(reset);
    };
    return env;
  }
};

}  // namespace talvero::shelltest
