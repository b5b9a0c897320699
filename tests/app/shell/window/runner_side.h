// The runner's end of the window channel for tests: records every call as
// "method" or "method <integer argument>", and sends "maximized".
#pragma once

#include <string>
#include <vector>

#include "app/shell/window/window_channel.h"
#include "engine/messenger.h"
#include "engine/method_channel.h"

namespace talvero::windowtest {

struct RunnerSide {
  engine::MethodChannel channel{engine::platformMessenger(), kWindowChannel};
  std::vector<std::string> calls;
  RunnerSide() {
    channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult result) {
      std::string text = call.method;
      if (call.arguments.isInt()) text += " " + std::to_string(call.arguments.asInt64());
      calls.push_back(text);
      result.success();
    });
  }
  ~RunnerSide() { channel.setMethodCallHandler({}); }
  // Calls other than the "focus" every press sends.
  std::vector<std::string> commands() const {
    std::vector<std::string> out;
    for (auto& c : calls) {
      if (c != "focus") out.push_back(c);
    }
    return out;
  }
  // Delivered from the main loop, like every message.
  void maximized(bool value) { channel.invokeMethod("maximized", engine::Value(value)); }
};

}  // namespace talvero::windowtest
