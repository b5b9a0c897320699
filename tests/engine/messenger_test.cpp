/*
 * Sends raw messages and method calls through messengers within one process and checks how they
 * are answered. Handlers and replies run while the default GLib main context is iterated, so a
 * test starts a call, then spins that context until a callback has filled a local variable. The
 * cases cover a handler that is absent, drops its result, answers twice or answers late, two
 * messengers paired with each other, and bytes that are no method call.
 */
#include "engine/messenger.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <functional>

#include "engine/method_channel.h"

namespace talvero::engine {
namespace {

// Giving up after five seconds is silent, so callers must check their condition again afterwards.
void spinUntil(const std::function<bool()>& done) {
  const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

// Turns the asynchronous call into a blocking one. On a timeout it records a failure naming the
// method and returns a default response, so the calling test goes on.
MethodResponse call(MethodChannel& channel, const std::string& method, Value args = {}) {
  std::optional<MethodResponse> response;
  channel.invokeMethod(method, std::move(args), [&](MethodResponse r) { response = std::move(r); });
  spinUntil([&] { return response.has_value(); });
  EXPECT_TRUE(response.has_value()) << method;
  return response.value_or(MethodResponse{});
}

TEST(Messenger, DeliversLaterAndAsCopies) {
  BinaryMessenger m;
  bool delivered = false;
  Bytes seen;
  m.setMessageHandler("c", [&](Bytes message, BinaryMessenger::Responder r) {
    delivered = true;
    seen = message;
    r.respond(Bytes{42});
  });
  Bytes message{1, 2, 3};
  std::optional<Bytes> reply;
  bool replied = false;
  m.send("c", message, [&](std::optional<Bytes> b) {
    replied = true;
    reply = b;
  });
  // Changing the sender's buffer before the loop runs shows that send took a copy: the handler
  // must still see 1, 2, 3.
  message[0] = 9;
  EXPECT_FALSE(delivered);  // never inside send
  spinUntil([&] { return replied; });
  EXPECT_EQ(seen, (Bytes{1, 2, 3}));
  EXPECT_EQ(reply, (Bytes{42}));
}

TEST(Messenger, NoHandlerAndForgottenResponderGiveTheEmptyReply) {
  BinaryMessenger m;
  MethodChannel channel(m, "c");
  EXPECT_EQ(call(channel, "x").kind, MethodResponse::Kind::notImplemented);

  // A result destroyed unanswered must still produce a reply, or the caller would wait forever.
  channel.setMethodCallHandler([](const MethodCall&, MethodResult) {});  // drops the result
  EXPECT_EQ(call(channel, "x").kind, MethodResponse::Kind::notImplemented);

  channel.setMethodCallHandler([](const MethodCall& c, MethodResult r) {
    r.success(c.arguments);
    r.error("late", "ignored");  // a second answer is ignored
  });
  auto r = call(channel, "x", Value::map({{"n", 4}}));
  EXPECT_EQ(r.kind, MethodResponse::Kind::success);
  EXPECT_EQ(r.value, Value::map({{"n", 4}}));

  channel.setMethodCallHandler({});
  EXPECT_EQ(call(channel, "x").kind, MethodResponse::Kind::notImplemented);
}

TEST(Messenger, AHandlerMayAnswerLater) {
  BinaryMessenger m;
  MethodChannel channel(m, "c");
  // Moving the result out of the handler keeps the call open after the handler has returned.
  std::optional<MethodResult> kept;
  channel.setMethodCallHandler([&](const MethodCall&, MethodResult r) { kept = std::move(r); });
  std::optional<MethodResponse> response;
  channel.invokeMethod("slow", {}, [&](MethodResponse r) { response = std::move(r); });
  spinUntil([&] { return kept.has_value(); });
  ASSERT_TRUE(kept);
  EXPECT_FALSE(response);
  kept->error("E", "failed", Value(1));
  spinUntil([&] { return response.has_value(); });
  ASSERT_TRUE(response);
  EXPECT_EQ(response->kind, MethodResponse::Kind::error);
  EXPECT_EQ(response->errorCode, "E");
}

// One channel name carries calls both ways between two paired ends.
TEST(Messenger, PairedEndsReachEachOther) {
  BinaryMessenger app, platform;
  BinaryMessenger::pair(app, platform);
  MethodChannel appSide(app, "talvero/window"), platformSide(platform, "talvero/window");
  // The prefix in the reply tells which end's handler ran: "toggle" called on appSide comes back
  // as "platform:toggle".
  appSide.setMethodCallHandler([](const MethodCall& c, MethodResult r) { r.success("app:" + c.method); });
  platformSide.setMethodCallHandler(
      [](const MethodCall& c, MethodResult r) { r.success("platform:" + c.method); });
  EXPECT_EQ(call(appSide, "toggle").value, Value("platform:toggle"));
  EXPECT_EQ(call(platformSide, "maximized").value, Value("app:maximized"));
  // Without a handler on the peer, this end's own handler answers.
  platformSide.setMethodCallHandler({});
  EXPECT_EQ(call(appSide, "toggle").value, Value("app:toggle"));
}

TEST(Messenger, MalformedCallIsAnsweredWithAnError) {
  BinaryMessenger m;
  MethodChannel channel(m, "c");
  bool called = false;
  channel.setMethodCallHandler([&](const MethodCall&, MethodResult r) {
    called = true;
    r.success();
  });
  std::optional<Bytes> reply;
  bool replied = false;
  // Sent past the channel, because invokeMethod would encode a well-formed call. The channel
  // answers these bytes itself, without running the handler.
  m.send("c", Bytes{6, 9}, [&](std::optional<Bytes> b) {
    replied = true;
    reply = b;
  });
  spinUntil([&] { return replied; });
  EXPECT_FALSE(called);
  EXPECT_EQ(decodeResponse(reply).errorCode, "malformed");
}

}  // namespace
}  // namespace talvero::engine
