// The chat-backup reader against the demo panel.
#include <gtest/gtest.h>

#include "app/services/chat_backup/chat_backup_view_model.h"
#include "tests/support/panel/demo_panel.h"
#include "tests/support/world/panel_world.h"

namespace talvero {
namespace {

// The same load is run without a session and again after a login, and it must give an error the
// first time and data the second.
TEST(DemoChatBackup, TheDemoAccountReadsItsConversations) {
  testsupport::PanelWorld world("backup_demo");
  testsupport::DemoPanel demo;
  demo.install(world.panel);
  ChatBackupViewModel signedOut(*world.api);
  runUntilComplete(signedOut.loadChatBackup());
  EXPECT_TRUE(signedOut.error());  // no session

  auto login = runUntilComplete(world.api->apiPost("/auth/password-login",
                                                   JsonBody{{"phone", testsupport::DemoPanel::kDemoPhone},
                                                            {"password", "demo1234"},
                                                            {"devicePublicKey", "backup-test-key"}}));
  // The login answer is only parsed here, so the token has to be saved before the next view model
  // loads.
  runUntilComplete(world.settings->saveAccessToken(login["accessToken"].get<std::string>()));

  ChatBackupViewModel vm(*world.api);
  runUntilComplete(vm.loadChatBackup());
  ASSERT_EQ(vm.entitled(), true);
  // Fatal checks, because the lines after them dereference the optional values.
  ASSERT_TRUE(vm.selected());  // the only active subscription
  EXPECT_EQ(vm.selected()->id, "s-1001");
  ASSERT_TRUE(vm.conversations());
  ASSERT_EQ(vm.conversations()->size(), 3u);
  for (const auto& c : *vm.conversations()) {
    SCOPED_TRACE(c.title);
    ChatConversationViewModel conversation(c.conversationId, "s-1001", *world.api);
    runUntilComplete(conversation.loadChatConversation());
    ASSERT_TRUE(conversation.messages());
    // The count in the list must match the messages the conversation really loads; the cast makes
    // the unsigned size signed for the comparison.
    EXPECT_EQ(static_cast<std::int64_t>(conversation.messages()->size()), c.messageCount);
  }
  ChatConversationViewModel unknown("a/../../wallet", "s-1001", *world.api);
  runUntilComplete(unknown.loadChatConversation());
  EXPECT_TRUE(unknown.error());
  // Slashes in an id are sent as %2F, so the id stays one path segment and cannot climb to another
  // endpoint.
  EXPECT_EQ(world.panel.requests().back().path, "/api/app/chat-backup/a%2F..%2F..%2Fwallet");
}

}  // namespace
}  // namespace talvero
