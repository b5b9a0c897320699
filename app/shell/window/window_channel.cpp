#include "app/shell/window/window_channel.h"

#include "engine/messenger.h"

namespace talvero {

namespace {

engine::MethodChannel& channel() {
  static auto* channel = new engine::MethodChannel(engine::messenger(), kWindowChannel);
  return *channel;
}

struct Registration {
  LifetimeToken alive;
  std::function<void(bool)> onMaximized;
};

Registration& registration() {
  static auto* r = new Registration();
  return *r;
}

}  // namespace

void windowCommand(const std::string& name) { channel().invokeMethod(name); }

void windowResize(int edge) { channel().invokeMethod(channels::window::kResize, engine::Value(edge)); }

void onWindowMessage(const engine::MethodCall& call, engine::MethodResult result) {
  result.success();
  if (call.method != channels::window::kMaximized || !call.arguments.isBool()) return;
  Registration& r = registration();
  if (!r.alive || !r.onMaximized) return;
  auto onMaximized = r.onMaximized;  // the callback may register anew
  onMaximized(call.arguments.asBool());
}

void registerWindowHandler(LifetimeToken alive, std::function<void(bool maximized)> onMaximized) {
  registration() = Registration{std::move(alive), std::move(onMaximized)};
  channel().setMethodCallHandler(onWindowMessage);
}

}  // namespace talvero
