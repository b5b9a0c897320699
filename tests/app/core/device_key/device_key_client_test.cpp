/*
 * Plays the runner's side of the talvero/seal channel on an in-process messenger and checks what
 * getDevicePublicKey makes of each reply. A text answer comes back as it is; the errors, other
 * value types and missing answers tried here become nullopt. Replies may be given inside the
 * handler or later from a timer, so the tests run the main loop until the tasks end.
 */
#include "app/core/device_key/device_key_client.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "engine/method_channel.h"

using talvero::getDevicePublicKey;
using talvero::runUntilComplete;
using talvero::engine::BinaryMessenger;
using talvero::engine::MethodCall;
using talvero::engine::MethodChannel;
using talvero::engine::MethodResult;
using talvero::engine::Value;

namespace {

// Answers from a timer, as the runner does after its worker finishes.
void answerLater(MethodResult result, std::string text) {
  struct Held {
    MethodResult result;
    std::string text;
  };
  // The full variant takes a destroy notify, so GLib frees Held when the source goes away; the
  // callback itself must not delete it.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, 20,
      [](gpointer p) -> gboolean {
        auto* held = static_cast<Held*>(p);
        held->result.success(Value(held->text));
        return G_SOURCE_REMOVE;
      },
      new Held{std::move(result), std::move(text)}, [](gpointer p) { delete static_cast<Held*>(p); });
}

struct SealCase {
  const char* name;
  // Installs the runner's side on the channel; empty: no handler.
  std::function<void(const MethodCall&, MethodResult)> handler;
  // nullopt means that the caller gets no key, whatever the reason was.
  std::optional<std::string> expected;
};

TEST(DevicePublicKey, AnswersTheRunnersTextAndNothingElse) {
  const std::vector<SealCase> cases = {
      {"text answer", [](const MethodCall&, MethodResult r) { r.success(Value("MFkwEwYHKoZI")); }, "MFkwEwYHKoZI"},
      {"answer given later", [](const MethodCall&, MethodResult r) { answerLater(std::move(r), "late"); }, "late"},
      {"no handler", nullptr, std::nullopt},
      {"platform error", [](const MethodCall&, MethodResult r) { r.error("keyring", "no key"); }, std::nullopt},
      {"null answer", [](const MethodCall&, MethodResult r) { r.success(Value()); }, std::nullopt},
      {"number answer", [](const MethodCall&, MethodResult r) { r.success(Value(42)); }, std::nullopt},
      {"bytes answer", [](const MethodCall&, MethodResult r) { r.success(Value(talvero::engine::Bytes{1, 2})); },
       std::nullopt},
      {"not implemented", [](const MethodCall&, MethodResult r) { r.notImplemented(); }, std::nullopt},
      {"dropped unanswered", [](const MethodCall&, MethodResult) {}, std::nullopt},
  };
  // Each case has to finish, even the one whose handler drops the result unanswered; a task left
  // waiting would hang the run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh messenger for each case keeps an earlier handler from answering the case that has
    // none.
    BinaryMessenger messenger;
    MethodChannel runnerSide(messenger, "talvero/seal");
    if (c.handler) runnerSide.setMethodCallHandler(c.handler);
    EXPECT_EQ(runUntilComplete(getDevicePublicKey(messenger)), c.expected);
  }
}

TEST(DevicePublicKey, CallsPublicKeyWithoutArgumentsAndEachCallGetsItsOwnAnswer) {
  BinaryMessenger messenger;
  MethodChannel runnerSide(messenger, "talvero/seal");
  std::vector<MethodCall> calls;
  runnerSide.setMethodCallHandler([&](const MethodCall& call, MethodResult r) {
    calls.push_back(call);
    // The running count goes into the reply, so each answer can be traced to its call: the first
    // gives key-1, the second key-2.
    r.success(Value("key-" + std::to_string(calls.size())));
  });
  auto first = getDevicePublicKey(messenger);
  auto second = getDevicePublicKey(messenger);
  // Start both before either answer arrives.
  using Answers = std::vector<std::optional<std::string>>;
  Answers answers;
  // Takes the task by value, so the frame of the detached coroutine owns it while it waits. Only
  // answers is held by reference, and the loop below runs until both entries are in.
  auto collect = [](talvero::Task<std::optional<std::string>> t, Answers& out) -> talvero::Task<void> {
    out.push_back(co_await std::move(t));
  };
  talvero::spawn(collect(std::move(first), answers));
  talvero::spawn(collect(std::move(second), answers));
  while (answers.size() < 2) g_main_context_iteration(nullptr, TRUE);

  ASSERT_EQ(calls.size(), 2u);
  for (const auto& call : calls) {
    EXPECT_EQ(call.method, "publicKey");
    EXPECT_TRUE(call.arguments.isNull());
  }
  EXPECT_EQ(answers, (Answers{"key-1", "key-2"}));
}

}  // namespace
