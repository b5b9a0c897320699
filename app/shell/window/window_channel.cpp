/*
 * Sends window commands to the runner as method calls without waiting for answers, and routes the
 * runner's maximized reports to one callback. The callback and its lifetime token sit in a shared
 * registration owned by the installed handler, not by the channel object.
 */
#include "app/shell/window/window_channel.h"

#include "engine/messenger.h"

namespace talvero {

namespace {

struct Registration {
  LifetimeToken alive;
  std::function<void(bool)> onMaximized;
};

void onWindowMessage(const Registration& r, const engine::MethodCall& call, engine::MethodResult result) {
  // Answered before any check, so unknown methods and wrong argument types get a reply too.
  result.success();
  if (call.method != channels::window::kMaximized || !call.arguments.isBool()) return;
  if (!r.alive || !r.onMaximized) return;
  auto onMaximized = r.onMaximized;
  onMaximized(call.arguments.asBool());
}

}  // namespace

WindowChannel::WindowChannel(engine::BinaryMessenger& messenger) : channel_(messenger, kWindowChannel) {}

void WindowChannel::command(const std::string& name) { channel_.invokeMethod(name); }

void WindowChannel::resize(int edge) { channel_.invokeMethod(channels::window::kResize, engine::Value(edge)); }

void WindowChannel::setHandler(LifetimeToken alive, std::function<void(bool maximized)> onMaximized) {
  auto registration = std::make_shared<const Registration>(Registration{std::move(alive), std::move(onMaximized)});
  channel_.setMethodCallHandler([registration](const engine::MethodCall& call, engine::MethodResult result) {
    // Replacing the handler destroys this lambda and its captured pointer mid-call; the local copy
    // keeps the registration alive until the call returns.
    auto keep = registration;  // the callback may replace this handler
    onWindowMessage(*keep, call, std::move(result));
  });
}

}  // namespace talvero
