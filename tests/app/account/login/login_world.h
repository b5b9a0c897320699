// A test world for the login and profile logic: the panel world and the
// session controller on top of it.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/core/async/task.h"
#include "app/core/session/auth_controller.h"
#include "tests/support/world/panel_world.h"

namespace talvero::logintest {

using testsupport::Answer;
using testsupport::FakePanel;
using namespace std::chrono_literals;

using testsupport::waitFor;

inline const nlohmann::ordered_json kSessionAnswer = {
    {"accessToken", "fresh-token"}, {"user", {{"id", "u1"}, {"phone", "09121234567"}}}};
inline const nlohmann::ordered_json kIncompleteProfile = {
    {"id", "u1"}, {"phone", "09121234567"}, {"profileComplete", false}};

struct World : testsupport::PanelWorld {
  std::unique_ptr<AuthController> auth;
  int keyRequests = 0;
  std::optional<std::string> publicKey = std::string("PUBKEY");

  explicit World(const std::string& name) : PanelWorld(name) {
    auth = std::make_unique<AuthController>(authEnvironment());
    panel.onApi("GET", "/profile", Answer::json(200, kIncompleteProfile));
  }

  // Sends one request through the program's client and waits for its
  // answer (a 404). The panel answers in the order requests came, so a
  // request sent before it is in the log by then: the later event that
  // shows nothing else went out.
  void roundTrip() {
    try {
      runUntilComplete(api->apiGet("/test-round-trip"));
    } catch (const ApiError&) {
    }
  }

  // The device key as the seal channel would give it, counting the asks.
  std::function<Task<std::optional<std::string>>()> keySource() {
    return [this]() -> Task<std::optional<std::string>> {
      ++keyRequests;
      co_return publicKey;
    };
  }
};

}  // namespace talvero::logintest
