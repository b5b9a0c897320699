// The chat-backup reader's requests and logic against the fake panel.
#include "app/services/chat_backup/chat_backup_view_model.h"

#include <gtest/gtest.h>

#include "tests/support/text/without_zwnj.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

using namespace std::chrono_literals;
using testsupport::Answer;
using testsupport::waitFor;
using testsupport::withoutZwnj;

// Checks without widgets how the panel's answers become chat-backup state: first the repository's
// paths and parsing, then the order in which the view models ask for status, subscriptions and
// conversations. A test registers answers on a fake panel, runs a load to its end with
// runUntilComplete, then reads the model and the requests the panel recorded. Where timing
// matters, the load is spawned through tracked() and an answer is delayed, so the test can act
// while the request is out. The models work on a world's api, so the world has to outlive them.
Answer body(const std::string& text) { return Answer::raw(200, text, "application/json"); }

const char* kEntitled = R"({"entitled": true})";
// Only A and B may be offered: F is a feature and X is not active.
const char* kTwoSubscriptions = R"([
  {"id": "A", "product": {"id": "p1", "name": "دستیار"}, "isActive": true, "daysRemaining": 10},
  {"id": "B", "product": {"id": "p1", "name": "دستیار"}, "isActive": true, "daysRemaining": 20, "title": "تیم"},
  {"id": "F", "product": {"id": "p2", "name": "پشتیبان", "isFeature": true}, "isActive": true},
  {"id": "X", "product": {"id": "p1", "name": "دستیار"}, "isActive": false, "status": "expired"}])";

// A list not loaded and an empty one both give an empty vector, so tests that care about the
// difference must ask conversations() itself.
std::vector<std::string> titles(const ChatBackupViewModel& vm) {
  std::vector<std::string> out;
  if (vm.conversations()) {
    for (const auto& c : *vm.conversations()) out.push_back(c.title);
  }
  return out;
}

// Runs a load and notes its end, whatever it ends with.
Task<void> tracked(Task<void> load, bool& ended) {
  // A failure is swallowed so that the flag is set either way; otherwise a test waiting on it
  // would run into its timeout. The flag is a reference and must outlive the load.
  try {
    co_await std::move(load);
  } catch (...) {
  }
  ended = true;
}

TEST(ChatBackupRepository, TheConversationIdIsOneEscapedPathSegment) {
  testsupport::PanelWorld world("backup_repo_segment");
  // Each "/" of the id becomes %2F and the dots stay, so "a/../../wallet" remains one segment and
  // cannot climb to another path.
  world.panel.onApi("GET", "/chat-backup/a%2F..%2F..%2Fwallet", body(R"({"messages": [{"role": "user", "text": "x"}]})"));
  ChatBackupRepository repository(*world.api);
  auto messages = runUntilComplete(repository.fetchChatBackup("a/../../wallet", "s 1&x=2"));
  ASSERT_EQ(messages.size(), 1u);
  const auto request = world.panel.requests().back();
  EXPECT_EQ(request.path, "/api/app/chat-backup/a%2F..%2F..%2Fwallet");
  EXPECT_EQ(request.query.at("subscriptionId"), "s 1&x=2");
  // Sent unescaped, "s 1&x=2" would split at the "&" into a subscriptionId and a second parameter
  // x; one entry shows that it did not.
  EXPECT_EQ(request.query.size(), 1u);
  // A bare dot segment or an empty id is never sent: it would name another path.
  for (const char* id : {"..", ".", ""}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(runUntilComplete(repository.fetchChatBackup(id, "s1")), std::invalid_argument);
  }
  // Still the one request from the first fetch: the three refused ids threw before anything was
  // sent.
  EXPECT_EQ(world.panel.requestCount(), 1u);
}

TEST(ChatBackupRepository, AnswersAndTheirShapes) {
  testsupport::PanelWorld world("backup_repo_shapes");
  ChatBackupRepository repository(*world.api);
  struct StatusCase {
    const char* body;
    std::optional<bool> entitled;  // none: a failure
  };
  // Only a real true counts as entitled: the string "true" and a missing field both read as false,
  // while an answer that is not an object is a failure, not a "no".
  for (const auto& c : {StatusCase{kEntitled, true}, StatusCase{R"({"entitled": "true"})", false},
                        StatusCase{R"({})", false}, StatusCase{R"([true])", std::nullopt}}) {
    SCOPED_TRACE(c.body);
    world.panel.onApi("GET", "/chat-backup/status", body(c.body));
    if (c.entitled) {
      EXPECT_EQ(runUntilComplete(repository.fetchChatBackupStatus()), *c.entitled);
    } else {
      EXPECT_ANY_THROW(runUntilComplete(repository.fetchChatBackupStatus()));
    }
  }

  // The numeric id 42 must come back as the text "42", with the default title and a count of 0 for
  // its missing fields.
  world.panel.onApi("GET", "/chat-backup/me", body(R"([{"conversationId": 42}, {"conversationId": "c2", "title": "سفر",
                                                        "messageCount": 7}])"));
  auto list = runUntilComplete(repository.fetchChatBackupList("A"));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].conversationId, "42");
  EXPECT_EQ(withoutZwnj(list[0].title), "گفتگو");
  EXPECT_EQ(list[0].messageCount, 0);
  EXPECT_EQ(list[1].messageCount, 7);
  EXPECT_EQ(world.lastTo("/chat-backup/me").query.at("subscriptionId"), "A");
  // One entry that is not an object fails the whole list, even though the entry before it is
  // valid.
  world.panel.onApi("GET", "/chat-backup/me", body(R"([{"conversationId": "c1"}, 5])"));
  EXPECT_ANY_THROW(runUntilComplete(repository.fetchChatBackupList("A")));

  // Roles, missing texts, and a message of 200 KB that arrives whole.
  const std::string big(200 * 1024, 'x');
  nlohmann::json conversation = {{"messages", {{{"role", "user"}, {"text", "<b>سلام</b>"}},
                                               {{"role", "assistant"}},
                                               {{"text", big}}}}};
  world.panel.onApi("GET", "/chat-backup/c1", Answer::json(200, conversation));
  auto messages = runUntilComplete(repository.fetchChatBackup("c1", "A"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_TRUE(messages[0].fromUser);
  EXPECT_EQ(messages[0].text, "<b>سلام</b>");
  EXPECT_FALSE(messages[1].fromUser);
  EXPECT_EQ(messages[1].text, "");
  EXPECT_FALSE(messages[2].fromUser);
  EXPECT_EQ(messages[2].text, big);
}

// The world is declared before the model because members are built in this order and destroyed in
// reverse: the model needs the api from its first line to its last.
struct Reader {
  testsupport::PanelWorld world;
  ChatBackupViewModel vm;
  explicit Reader(const std::string& name) : world(name), vm(*world.api) {}
};

// A reader closed while a request is out is never touched by its answer or
// its failure (a use after free the sanitizer run reports).
TEST(ChatBackupViewModel, AnAnswerAfterTheReaderClosedTouchesNothing) {
  struct Case {
    const char* name;
    const char* slowPath;  // answered late
    Answer late;
    bool conversation;     // the conversation's reader, not the list's
  };
  // The 200 ms leave time to close the reader between the request's arrival and its answer.
  const Case cases[] = {
      {"subscriptions", "/subscriptions/me", body(kTwoSubscriptions).after(200ms), false},
      {"a failed status", "/chat-backup/status", Answer::json(500, {{"error", "x"}}).after(200ms), false},
      {"the list", "/chat-backup/me", body(R"([{"conversationId": "c1"}])").after(200ms), false},
      {"a conversation", "/chat-backup/c1", body(R"({"messages": []})").after(200ms), true},
      {"a failed conversation", "/chat-backup/c1", Answer::json(500, {{"error", "x"}}).after(200ms), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The pointer difference is the case's index, so each case gets a world name of its own; "the
    // list" gets backup_vm_closed_2.
    testsupport::PanelWorld world(std::string("backup_vm_closed_") + std::to_string(&c - cases));
    world.panel.onApi("GET", "/chat-backup/status", body(kEntitled));
    // A single subscription is chosen by the load itself, which is how loadChatBackup() gets as
    // far as the list request without a tap.
    world.panel.onApi("GET", "/subscriptions/me", body(R"([{"id": "A", "product": {"id": "p1", "name": "دستیار"},
                                                        "isActive": true, "daysRemaining": 10}])"));
    world.panel.onApi("GET", "/chat-backup/me", body(R"([{"conversationId": "c1"}])"));
    // Registered last to replace the quick answer for the same path; the other paths stay quick,
    // so the load reaches the slow one.
    world.panel.onApi("GET", c.slowPath, c.late);
    std::unique_ptr<ScreenModel> reader;
    bool ended = false;
    if (c.conversation) {
      auto conversation = std::make_unique<ChatConversationViewModel>("c1", "A", *world.api);
      // Started before the pointer is moved into reader; the move hands over ownership only, and
      // the model stays at the address the load is using.
      spawn(tracked(conversation->loadChatConversation(), ended));
      reader = std::move(conversation);
    } else {
      auto list = std::make_unique<ChatBackupViewModel>(*world.api);
      spawn(tracked(list->loadChatBackup(), ended));
      reader = std::move(list);
    }
    // Closing any earlier could end the reader before its request was out, and the case would
    // prove nothing.
    ASSERT_TRUE(waitFor([&] { return world.callsTo(c.slowPath) == 1; }));
    reader.reset();
    // The load meets the late answer and ends.
    ASSERT_TRUE(waitFor([&] { return ended; }));
  }
}

TEST(ChatBackupViewModel, NotEntitledStopsAfterTheStatus) {
  Reader reader("backup_vm_not_entitled");
  reader.world.panel.onApi("GET", "/chat-backup/status", body(R"({"entitled": false})"));
  runUntilComplete(reader.vm.loadChatBackup());
  EXPECT_EQ(reader.vm.entitled(), false);
  EXPECT_FALSE(reader.vm.error());
  EXPECT_EQ(reader.world.callsTo("/subscriptions/me"), 0u);
  EXPECT_EQ(reader.world.callsTo("/chat-backup/me"), 0u);
}

TEST(ChatBackupViewModel, OnlyActiveServiceSubscriptionsAndTheOnlyOneLoadsAtOnce) {
  Reader reader("backup_vm_one");
  reader.world.panel.onApi("GET", "/chat-backup/status", body(kEntitled));
  reader.world.panel.onApi("GET", "/subscriptions/me", body(R"([
    {"id": "A", "product": {"id": "p1", "name": "دستیار"}, "isActive": true, "daysRemaining": 10},
    {"id": "F", "product": {"id": "p2", "name": "پشتیبان", "isFeature": true}, "isActive": true}])"));
  reader.world.panel.onApi("GET", "/chat-backup/me", body(R"([{"conversationId": "c1", "title": "سفر"}])"));
  runUntilComplete(reader.vm.loadChatBackup());
  ASSERT_EQ(reader.vm.subscriptions().size(), 1u);
  ASSERT_TRUE(reader.vm.selected());
  // With one subscription there is no other to change to, so the choice is made for the user and
  // the change action stays off.
  EXPECT_FALSE(reader.vm.canChangeSubscription());
  EXPECT_EQ(titles(reader.vm), std::vector<std::string>{"سفر"});

  // Features only: nothing to read from.
  Reader features("backup_vm_features");
  features.world.panel.onApi("GET", "/chat-backup/status", body(kEntitled));
  features.world.panel.onApi("GET", "/subscriptions/me", body(R"([
    {"id": "F", "product": {"id": "p2", "name": "پشتیبان", "isFeature": true}, "isActive": true}])"));
  runUntilComplete(features.vm.loadChatBackup());
  // Being entitled and having something to read are separate: the status stays true while the
  // chooser is empty.
  EXPECT_EQ(features.vm.entitled(), true);
  EXPECT_TRUE(features.vm.subscriptions().empty());
  EXPECT_FALSE(features.vm.selected());
}

TEST(ChatBackupViewModel, AListOfASubscriptionNoLongerChosenIsDropped) {
  struct Case {
    const char* name;
    Answer slowA;
  };
  // 300 ms put A's answer after B's immediate one, once as a list and once as an error, since
  // either could overwrite B's state.
  const Case cases[] = {
      {"list", body(R"([{"conversationId": "a1", "title": "از A"}])").after(300ms)},
      {"error", Answer::json(500, {{"error", "خطای A"}}).after(300ms)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reader reader(std::string("backup_vm_race_") + std::to_string(&c - cases));
    reader.world.panel.onApi("GET", "/chat-backup/status", body(kEntitled));
    reader.world.panel.onApi("GET", "/subscriptions/me", body(kTwoSubscriptions));
    // Queued answers go out in order of arrival: the first list request gets A's slow one, the
    // second gets B's.
    reader.world.panel.queueApi("GET", "/chat-backup/me", c.slowA);
    reader.world.panel.queueApi("GET", "/chat-backup/me", body(R"([{"conversationId": "b1", "title": "از B"}])"));
    runUntilComplete(reader.vm.loadChatBackup());
    ASSERT_EQ(reader.vm.subscriptions().size(), 2u);  // the feature and the expired one are left out
    EXPECT_FALSE(reader.vm.selected());
    // Copies, so they stay valid whatever the model does to its own list during the loads below.
    const Subscription a = reader.vm.subscriptions()[0], b = reader.vm.subscriptions()[1];

    bool firstEnded = false;
    spawn(tracked(reader.vm.selectSubscription(a), firstEnded));
    // A's request must reach the panel before B is chosen, or B would take the slow answer from
    // the queue.
    ASSERT_TRUE(waitFor([&] { return reader.world.callsTo("/chat-backup/me") == 1; }));
    reader.vm.clearSelection();
    runUntilComplete(reader.vm.selectSubscription(b));
    EXPECT_EQ(titles(reader.vm), std::vector<std::string>{"از B"});
    EXPECT_TRUE(reader.vm.canChangeSubscription());
    ASSERT_TRUE(waitFor([&] { return firstEnded; }));  // A has answered
    // The same checks as before A answered, repeated now that its late list or error has arrived:
    // B's state must not have moved.
    EXPECT_EQ(reader.vm.selected()->id, "B");
    EXPECT_EQ(titles(reader.vm), std::vector<std::string>{"از B"});
    EXPECT_FALSE(reader.vm.error());
    // Confirms that the delayed first request really was A's.
    EXPECT_EQ(reader.world.panel.requestsTo("/api/app/chat-backup/me")[0].query.at("subscriptionId"), "A");
  }
}

TEST(ChatBackupViewModel, FailuresShowThePanelsMessageOrTheReadersOwn) {
  Reader reader("backup_vm_failures");
  reader.world.panel.onApi("GET", "/chat-backup/status", Answer::json(403, {{"error", "دسترسی ندارید"}}));
  runUntilComplete(reader.vm.loadChatBackup());
  ASSERT_TRUE(reader.vm.error());
  EXPECT_EQ(*reader.vm.error(), "دسترسی ندارید");
  // A failed status leaves the entitlement unknown rather than false, so a failure is not mistaken
  // for a refusal.
  EXPECT_FALSE(reader.vm.entitled());

  reader.world.panel.onApi("GET", "/chat-backup/status", body(kEntitled));
  // An object where a list is expected fails in parsing and carries no panel message, so the
  // reader's own text must appear. It also replaces the earlier 403 message on the same model.
  reader.world.panel.onApi("GET", "/subscriptions/me", body("{}"));
  runUntilComplete(reader.vm.loadChatBackup());
  ASSERT_TRUE(reader.vm.error());
  EXPECT_EQ(withoutZwnj(*reader.vm.error()), "خطا در دریافت بکآپها");

  testsupport::PanelWorld world("backup_vm_conversation");
  // The same for one conversation: a list instead of the object with "messages" gives the reader's
  // own error and leaves messages() empty.
  world.panel.onApi("GET", "/chat-backup/c1", body("[]"));
  ChatConversationViewModel conversation("c1", "A", *world.api);
  runUntilComplete(conversation.loadChatConversation());
  ASSERT_TRUE(conversation.error());
  EXPECT_EQ(withoutZwnj(*conversation.error()), "خطا در بارگذاری گفتگو");
  EXPECT_FALSE(conversation.messages());
}

}  // namespace
}  // namespace talvero
